#pragma once
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <string_view>
#include <type_traits>
#include <vector>

#include "alpaca/server/AlpacaDeviceState.h"
#include "alpaca/server/AlpacaErrors.h"
#include "core/ProfileSettingsStore.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"

// What the Alpaca adapters would otherwise each write again: connecting against the client count all
// programs share ("ASCOMConnections"), the readiness test, confirmed setting writes, sending commands
// through the device's queue and the descriptive members. Each adapter holds one AlpacaDeviceCommon
// and forwards to it.
namespace astrovane::alpaca {

// What differs between the adapters' common members.
struct AlpacaDeviceProfile {
  std::string StoreProfile;      // "VelsantMount", "VelsantFocuser", "VelsantFilterWheel"
  std::string QueueName;         // the device's command queue
  std::string ReadinessKey;      // "AstrovaneReady" or "ServerReady"
  bool ReadinessWaits = false;   // the focuser waits up to DeviceDurations().readinessWaitMs
  std::string NotConnectedText;  // "Mount are disconnected when invoking " (the member name follows)
  std::string Name;              // Name and Description
  std::string DriverInfoPrefix;  // "... Driver V" (the driver version follows)
  std::int16_t InterfaceVersion = 4;
  CommandSender Sender = CommandSender::Unnamed;  // whose state the queue predicts for its commands
};

const AlpacaDeviceProfile& TelescopeDeviceProfile();
const AlpacaDeviceProfile& RotatorDeviceProfile();
const AlpacaDeviceProfile& FocuserDeviceProfile();
const AlpacaDeviceProfile& FilterWheelDeviceProfile();

// Waits of the adapters; tests shorten them.
struct AlpacaDeviceDurations {
  std::atomic<int> readinessWaitMs{3000};  // the focuser's readiness check
};
AlpacaDeviceDurations& DeviceDurations();

// The driver version text: major "." then minor and build run together (10.0.0.0 gives "10.00").
std::string GetDriverVersion();

class AlpacaDeviceCommon {
 public:
  using OnQueued = InProcessCommandQueue::OnQueued;

  // Opens the device store and the general store; onQueued (may be empty) runs right after each
  // command of this adapter has been queued, before the queue writes the command's predicted effect.
  AlpacaDeviceCommon(AlpacaDeviceProfile profile, OnQueued onQueued);
  AlpacaDeviceCommon(const AlpacaDeviceCommon&) = delete;
  AlpacaDeviceCommon& operator=(const AlpacaDeviceCommon&) = delete;

  const AlpacaDeviceProfile& Profile() const { return profile_; }
  const CommonASCOMIPCCommandQueue& Queue() const { return queue_; }
  // Taken by Connected, SetConnected, Connect, Disconnect and Dispose; an adapter may guard flags of
  // its own with it (never while a command waits).
  std::recursive_mutex& ConnectionLock() { return connectionLock_; }

  // ---- connection ----
  // False while no client has connected this adapter; otherwise refreshes the cached readiness flag and
  // answers true, whatever the readiness key says.
  bool Connected();
  // A change of the answer runs beforeChange (under the lock), then adds or removes this adapter's one
  // client in "ASCOMConnections" (never below 0). Setting the current answer changes nothing.
  void SetConnected(bool value, const std::function<void()>& beforeChange = {});
  void Connect(const std::function<void()>& beforeChange = {}) { SetConnected(true, beforeChange); }
  void Disconnect(const std::function<void()>& beforeChange = {}) { SetConnected(false, beforeChange); }
  bool Connecting() const { return false; }
  // Connected becomes false (the client leaves the count).
  void Dispose(const std::function<void()>& beforeChange = {});

  // ---- readiness ----
  // Returns when the cached readiness flag is set or the key reads "1" (the focuser keeps looking up to
  // its wait); otherwise throws NotConnected (1031) with the device's text and the member name.
  void EnsureServerReady(std::string_view member);
  bool ReadinessCached() const { return ready_.load(); }

  // ---- commands ----
  // Queues one command (reply length 0: no wait) with the adapter's callback; the reply, or "" for an
  // empty command, a time-out or no queue under the name.
  std::string SendCommand(const std::string& command, std::int32_t replyLength);
  // The same; false when nothing was queued (no queue registered under the name, or an empty command).
  bool TrySendCommand(const std::string& command, std::int32_t replyLength, std::string& reply);

  // ---- stores ----
  // The device store's value ("" when missing; a failing read also gives "").
  std::string ReadSetting(const std::string& key);
  std::string ReadGeneralSetting(const std::string& key);
  // The value is exactly "1".
  bool ReadFlag(const std::string& key) { return ReadSetting(key) == "1"; }
  // Writes the key and polls it back each millisecond until it holds the value or the confirm time is
  // over; reports nothing either way.
  void SetSettingConfirmed(const std::string& key, const std::string& value);
  void SetGeneralSettingConfirmed(const std::string& key, const std::string& value);

  // ---- raw commands ----
  // The readiness check, then the command's checks: empty is 1035 "<member> failed."; anything but one
  // command of printable ASCII (raw: one frame ":...#") of at most 64 characters is 1025. Answers the
  // text to queue: the command as given when raw, else ":" + command + "#".
  std::string RawCommandText(std::string_view member, const std::string& command, bool raw);
  void CommandBlind(const std::string& command, bool raw);
  bool CommandBool(const std::string& command, bool raw);
  std::string CommandString(const std::string& command, bool raw);

  // ---- descriptive members ----
  std::string Name() const { return profile_.Name; }
  std::string Description() const { return profile_.Name; }
  std::string DriverInfo() const { return profile_.DriverInfoPrefix + GetDriverVersion(); }
  std::string DriverVersion() const { return GetDriverVersion(); }
  std::int16_t InterfaceVersion() const { return profile_.InterfaceVersion; }

 private:
  bool ConnectedLocked();
  bool RefreshReadiness();
  void WriteConfirmed(ProfileSettingsStore& store, const std::string& key, const std::string& value);

  const AlpacaDeviceProfile profile_;
  const OnQueued onQueued_;
  CommonASCOMIPCCommandQueue queue_;
  ProfileSettingsStore* deviceStore_;
  ProfileSettingsStore* generalStore_;
  std::recursive_mutex connectionLock_;
  bool clientDisconnected_ = true;  // guarded by connectionLock_
  std::atomic<bool> ready_{false};
  // The readiness wait: one waiter reads the key at a time, the others wait for its word.
  std::mutex readinessMutex_;
  std::condition_variable_any readinessChanged_;
  bool readinessReader_ = false;  // under readinessMutex_
};

// The refusal of every Action of the rotator, focuser and filter wheel: 1024 "Action " + name + suffix
// (the suffix starts with "is", no blank before it).
[[noreturn]] void ThrowActionNotSupported(const std::string& actionName, std::string_view suffix);

// A device-state entry whose value must be a finite number: a NaN or an infinity counts as a value the
// device cannot report, so the entry is left out.
template <typename Read>
void AddStateEntry(AlpacaDeviceStateBuilder& builder, std::string name, Read&& read) {
  builder.Add(name, [&]() {
    auto value = read();
    if constexpr (std::is_floating_point_v<decltype(value)>) {
      if (!std::isfinite(value)) throw AlpacaException::InvalidValue("Invalid value has been get in " + name);
    }
    return value;
  });
}

// The common members an accessory adapter answers exactly as its AlpacaDeviceCommon does; the adapter
// adds Action, SupportedActions, DeviceState and its own device members.
class AlpacaCommonMembers {
 public:
  void Dispose() { common_.Dispose(); }
  bool Connected() { return common_.Connected(); }
  void SetConnected(bool value) { common_.SetConnected(value); }
  void Connect() { common_.Connect(); }
  void Disconnect() { common_.Disconnect(); }
  bool Connecting() const { return common_.Connecting(); }
  void CommandBlind(const std::string& command, bool raw) { common_.CommandBlind(command, raw); }
  bool CommandBool(const std::string& command, bool raw) { return common_.CommandBool(command, raw); }
  std::string CommandString(const std::string& command, bool raw) { return common_.CommandString(command, raw); }
  std::string Name() const { return common_.Name(); }
  std::string Description() const { return common_.Description(); }
  std::string DriverInfo() const { return common_.DriverInfo(); }
  std::string DriverVersion() const { return common_.DriverVersion(); }
  std::int16_t InterfaceVersion() const { return common_.InterfaceVersion(); }
  AlpacaDeviceCommon& Common() { return common_; }

 protected:
  AlpacaCommonMembers(AlpacaDeviceProfile profile, AlpacaDeviceCommon::OnQueued onQueued)
      : common_(std::move(profile), std::move(onQueued)) {}

  AlpacaDeviceCommon common_;
};

}  // namespace astrovane::alpaca
