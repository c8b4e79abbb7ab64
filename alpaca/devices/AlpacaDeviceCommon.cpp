/*
 * Carries the connection, readiness, settings and command work that the device adapters have in
 * common, steered by one AlpacaDeviceProfile each. Client commands pass RawCommandText, which
 * checks readiness and form, then SendCommand, which puts them on the queue named by the profile.
 * Readiness is a key in the device store, cached in ready_, which is shared by the request
 * threads. Connection changes run under connectionLock_ and also adjust a client count in the
 * store; the wait for readiness has its own mutex, so it does not hold up connection calls.
 */
#include "alpaca/devices/AlpacaDeviceCommon.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "alpaca/devices/AlpacaCommandText.h"
#include "core/FailureLog.h"
#include "core/LongWait.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"

namespace astrovane::alpaca {
namespace {

// A client's raw command: a blind one waits for no reply; the others read one character.
constexpr std::int32_t kBlindReplyLength = 0;
constexpr std::int32_t kRawReplyLength = 1;

constexpr const char* kProgramFolderName = "Velsant Astrovane Nex";
constexpr const char* kMountName =
    "Velsant Torvel110,64,36,22, Quarlo, Ostrel, Dravin, Ketril series and Nocturo Mount";

// Without a default base folder the program folder's name alone is used, which is a path relative
// to the working directory.
ProfileSettingsStore& OpenDeviceStore(const std::string& profile) {
  const std::string base = ProfileSettingsStore::GetDefaultBaseFolder();
  const std::string folder = base.empty() ? std::string(kProgramFolderName) : platform::JoinPath(base, kProgramFolderName);
  return ProfileSettingsStore::Open(folder, profile);
}

// A null store, a missing key and a failed read all come back as "", so callers cannot tell them
// apart; a failure shows only in the log. A later good read clears the failure noted for that
// file.
std::string Read(ProfileSettingsStore* store, const std::string& key) {
  // Each device reads its own file: the place names the file, so one device's failure does not hide another's.
  const std::string place = "Alpaca settings read " + (store ? std::filesystem::path(store->JsonPath()).filename().string() : std::string());
  try {
    std::string value = store ? store->Get(key) : std::string();
    Fundamentals::ClearFailure(place);
    return value;
  } catch (...) {
    Fundamentals::LogFailure(place);
    return std::string();
  }
}

}  // namespace

const AlpacaDeviceProfile& TelescopeDeviceProfile() {
  static const AlpacaDeviceProfile profile{"VelsantMount", kMountCommandQueueName, "AstrovaneReady", false,
                                           "Mount are disconnected when invoking ", kMountName,
                                           std::string(kMountName) + " Driver V", 4, CommandSender::Telescope};
  return profile;
}

// Shares the store, queue and readiness key with the focuser, and therefore also the client count.
// The two differ in Sender, in their texts and in ReadinessWaits.
const AlpacaDeviceProfile& RotatorDeviceProfile() {
  static const AlpacaDeviceProfile profile{"VelsantFocuser", kFocuserCommandQueueName, "ServerReady", false,
                                           "Rotator are disconnected when invoking ", "Velsant Rotator",
                                           "Velsant Rotator Driver V", 4, CommandSender::Rotator};
  return profile;
}

const AlpacaDeviceProfile& FocuserDeviceProfile() {
  static const AlpacaDeviceProfile profile{"VelsantFocuser", kFocuserCommandQueueName, "ServerReady", true,
                                           "Focuser are disconnected when invoking ", "Velsant Focuser",
                                           "Velsant Focuser Driver V", 4, CommandSender::Focuser};
  return profile;
}

// No Sender is given, so it stays CommandSender::Unnamed.
const AlpacaDeviceProfile& FilterWheelDeviceProfile() {
  static const AlpacaDeviceProfile profile{"VelsantFilterWheel", kFilterWheelCommandQueueName, "ServerReady", false,
                                           "Filter wheel are disconnected when invoking ", "Velsant Filter Wheel",
                                           "Velsant Filter Wheel Driver V", 3};
  return profile;
}

AlpacaDeviceDurations& DeviceDurations() {
  static AlpacaDeviceDurations durations;
  return durations;
}

std::string GetDriverVersion() {
  return num::FormatInt(Fundamentals::kVersionMajor) + "." + num::FormatInt(Fundamentals::kVersionMinor) +
         num::FormatInt(Fundamentals::kVersionBuild);
}

// Members are initialised in declaration order, so profile_ must stay declared ahead of queue_ and
// deviceStore_: their initialisers read the member, as the parameter has been moved from by then.
AlpacaDeviceCommon::AlpacaDeviceCommon(AlpacaDeviceProfile profile, OnQueued onQueued)
    : profile_(std::move(profile)),
      onQueued_(std::move(onQueued)),
      queue_(profile_.QueueName),
      deviceStore_(&OpenDeviceStore(profile_.StoreProfile)),
      generalStore_(&ProfileSettingsStore::OpenDefault("Velsant")) {}

// ---- connection ----

bool AlpacaDeviceCommon::RefreshReadiness() {
  // Works in both directions: any text other than "1", including the "" of a failed read, clears
  // the cached flag again.
  const bool ready = ReadSetting(profile_.ReadinessKey) == "1";
  ready_.store(ready);
  return ready;
}

// The caller holds connectionLock_, which guards clientDisconnected_.
bool AlpacaDeviceCommon::ConnectedLocked() {
  if (clientDisconnected_) return false;
  RefreshReadiness();
  return true;
}

bool AlpacaDeviceCommon::Connected() {
  std::lock_guard lock(connectionLock_);
  return ConnectedLocked();
}

void AlpacaDeviceCommon::SetConnected(bool value, const std::function<void()>& beforeChange) {
  std::lock_guard lock(connectionLock_);
  // Every Connected write looks at the readiness key, also from the disconnected state.
  RefreshReadiness();
  // A repeated value ends here, so one adapter counts at most once: starting from a count of 2,
  // the writes true, true, false give 3, 3, 2.
  if (ConnectedLocked() == value) return;
  // Runs while the old answer still holds; if it throws, neither the flag nor the count has
  // changed. It may call Connected() itself, since the lock is recursive.
  if (beforeChange) beforeChange();
  clientDisconnected_ = !value;
  // The count is shared with the adapter next to this one and with other processes: read, changed and
  // written under the store's file lock in one step. Nothing to confirm by reading back: another
  // client's change that follows at once is a count as right as ours.
  deviceStore_->Update([value](ProfileSettingsStore::Editor& values) {
    values.Set("ASCOMConnections", Fundamentals::NextConnectionCount(values.Get("ASCOMConnections"), value));
  });
}

void AlpacaDeviceCommon::Dispose(const std::function<void()>& beforeChange) {
  // SetConnected takes the same lock again on this thread, which only a recursive mutex allows.
  std::lock_guard lock(connectionLock_);
  SetConnected(false, beforeChange);
}

// ---- readiness ----

void AlpacaDeviceCommon::EnsureServerReady(std::string_view member) {
  // A set flag is trusted without reading the store. A readiness key that is cleared later is
  // noticed at the next Connected or SetConnected, which read it again.
  if (ready_.load()) return;
  // Taken before the first read, so a slow read counts against the waiting time.
  const auto start = std::chrono::steady_clock::now();
  if (RefreshReadiness()) return;
  // For the rotator and CommandBlind this reads "Rotator are disconnected when invoking
  // CommandBlind".
  auto refuse = [&] { throw AlpacaException::NotConnected(profile_.NotConnectedText + std::string(member)); };
  if (!profile_.ReadinessWaits) refuse();
  // Up to seconds: a long wait, which the server's stop ends.
  const std::stop_token stop = BeginLongWait();
  const auto deadline = start + std::chrono::milliseconds(DeviceDurations().readinessWaitMs.load());
  // One waiter reads the key each millisecond for all of them; the others sleep until it finds the key
  // set or leaves, so many waiting requests cost no more reads than one.
  std::unique_lock lock(readinessMutex_);
  bool reading = false;
  // Declared after lock and so destroyed before it, while the mutex is still held. On a return or
  // a throw it gives up the reader's role and wakes the others, one of which takes over if the key
  // is still not set.
  struct LeaveReading {
    AlpacaDeviceCommon& self;
    bool& reading;
    ~LeaveReading() {
      if (!reading) return;
      self.readinessReader_ = false;
      self.readinessChanged_.notify_all();
    }
  } leave{*this, reading};
  for (;;) {
    // Tested before the deadline, so a flag that was set at the last moment still counts.
    if (ready_.load()) return;
    if (std::chrono::steady_clock::now() > deadline) refuse();
    if (stop.stop_requested()) ThrowLongWaitStopped();
    if (!reading && readinessReader_) {
      // The extra millisecond makes the deadline test above succeed after a time-out; waking
      // exactly at the deadline would not yet be past it. A stop request also ends this wait, and
      // the loop then tests each reason again.
      readinessChanged_.wait_until(lock, stop, deadline + std::chrono::milliseconds(1),
                                   [&] { return ready_.load() || !readinessReader_; });
      continue;
    }
    // The role is taken under the mutex and kept over the turns of the loop. The mutex is let go
    // for the sleep and the file read, so other requests can enter and go to sleep meanwhile.
    reading = readinessReader_ = true;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool ready = RefreshReadiness();
    lock.lock();
    if (ready) return;
  }
}

// ---- commands ----

bool AlpacaDeviceCommon::TrySendCommand(const std::string& command, std::int32_t replyLength, std::string& reply) {
  // Cleared first, so that SendCommand can ignore the result and still return "" when nothing was
  // queued.
  reply.clear();
  if (command.empty()) return false;
  // Only brings the cached flag up to date; the command is queued whatever the key says. Refusing
  // a device that is not ready is the work of EnsureServerReady.
  if (!ready_.load()) RefreshReadiness();
  return queue_.TrySend(command, replyLength, reply, onQueued_, profile_.Sender);
}

std::string AlpacaDeviceCommon::SendCommand(const std::string& command, std::int32_t replyLength) {
  std::string reply;
  TrySendCommand(command, replyLength, reply);
  return reply;
}

// ---- stores ----

std::string AlpacaDeviceCommon::ReadSetting(const std::string& key) { return Read(deviceStore_, key); }
std::string AlpacaDeviceCommon::ReadGeneralSetting(const std::string& key) { return Read(generalStore_, key); }

void AlpacaDeviceCommon::WriteConfirmed(ProfileSettingsStore& store, const std::string& key, const std::string& value) {
  store.Set(key, value);
  const auto start = std::chrono::steady_clock::now();
  // The usual case ends here, before a long wait is announced.
  if (Read(&store, key) == value) return;
  // Another writer got in between: keep reading up to the confirm time, unless the server stops.
  const std::stop_token stop = BeginLongWait();
  for (;;) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(Fundamentals::Durations().confirmMs.load()))
      return;
    // Returns quietly, where EnsureServerReady throws: the value has already been written, and
    // only its confirmation is given up.
    if (stop.stop_requested()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Read(&store, key) == value) return;
  }
}

void AlpacaDeviceCommon::SetSettingConfirmed(const std::string& key, const std::string& value) {
  WriteConfirmed(*deviceStore_, key, value);
}

void AlpacaDeviceCommon::SetGeneralSettingConfirmed(const std::string& key, const std::string& value) {
  WriteConfirmed(*generalStore_, key, value);
}

// ---- raw commands ----

std::string AlpacaDeviceCommon::RawCommandText(std::string_view member, const std::string& command, bool raw) {
  EnsureServerReady(member);
  if (command.empty()) throw AlpacaException::InvalidOperation(std::string(member) + " failed.");
  // The limit of 64 counts the ":" and "#" of a raw frame but not those added below, so a plain
  // body of 64 characters is queued as 66.
  if (raw ? !IsSingleCommandFrame(command) : !IsCommandBody(command))
    throw AlpacaException::InvalidValue(
        std::string(member) + " refused: the command must be one device command of at most 64 printable ASCII characters" +
        (raw ? " framed as \":...#\"." : " without \":\" or \"#\"."));
  return raw ? command : ":" + command + "#";
}

void AlpacaDeviceCommon::CommandBlind(const std::string& command, bool raw) {
  SendCommand(RawCommandText("CommandBlind", command, raw), kBlindReplyLength);
}

bool AlpacaDeviceCommon::CommandBool(const std::string& command, bool raw) {
  // The comparison is exact, so an empty reply after a time-out gives false.
  return SendCommand(RawCommandText("CommandBool", command, raw), kRawReplyLength) == "1";
}

std::string AlpacaDeviceCommon::CommandString(const std::string& command, bool raw) {
  return SendCommand(RawCommandText("CommandString", command, raw), kRawReplyLength);
}

void ThrowActionNotSupported(const std::string& actionName, std::string_view suffix) {
  throw AlpacaException::NotImplemented("Action " + actionName + std::string(suffix));
}

}  // namespace astrovane::alpaca
