#include "accessories/relay/FocuserRotatorRelay.h"

#include <string_view>

#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::accessories {
namespace {

using Device = CommunicationDevice;
using Fundamentals::GetFocuserSetting;
using Fundamentals::SetFocuserSetting;

// Firmware dates (yymmdd) from the first one known to the last one that needs an update.
constexpr std::int32_t kFirstFirmwareDate = 140102;
constexpr std::int32_t kLastOutdatedFocuserFirmware = 230419;
constexpr std::int32_t kLastOutdatedRotatorFirmware = 250100;

bool ExpiryPassed(const std::string& key, std::int64_t passTime) {
  const auto expire = num::ParseInt64(GetFocuserSetting(key));
  return expire && passTime > *expire;
}

bool Recovering() { return Fundamentals::GetChannel(Device::Focuser).Recovering.load(); }

// A firmware date is a yymmdd number; blanks, signs or letters in its place are no date at all.
bool IsSixDigits(std::string_view text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool IsWellFormedStatusReply(const std::string& reply, std::size_t length) {
  if (reply.size() != length || length < 2) return false;
  if (reply.front() != '+' && reply.front() != '-') return false;
  if (reply.back() != '#') return false;
  for (std::size_t i = 1; i + 1 < reply.size(); ++i)
    if (reply[i] < '0' || reply[i] > '9') return false;
  return true;
}

FocuserRotatorRelay::FocuserRotatorRelay(FocuserRotatorRelayHooks hooks) : hooks_(std::move(hooks)) {
  relayReady_.store(true);
  queue_ = std::make_shared<IpcCommandQueue>(kFocuserCommandQueueName);
  loop_ = std::make_unique<RelayLoop>(queue_->Semaphore(), [this](bool rearm) { return OnRelayTimerElapsed(rearm); });
  // The firmware check is the first command the relay executes.
  if (Fundamentals::FocuserConnected.load()) SendFocuserPanelCommand(":FW1#", 13);
  SetFocuserSetting("ServerReady", "1");
  // When another program launched us, that program is already a client: count it.
  if (GetFocuserSetting("ExternalLaunched") == "1") {
    SetFocuserSetting("ASCOMConnections", "1");
    SetFocuserSetting("ExternalLaunched", "0");
  }
}

FocuserRotatorRelay::~FocuserRotatorRelay() {
  Close();
  loop_.reset();
}

void FocuserRotatorRelay::Start() { loop_->Start(); }

void FocuserRotatorRelay::Close() {
  CloseWithoutJoin();
  try {
    loop_->Stop();
  } catch (...) {
  }
}

void FocuserRotatorRelay::CloseWithoutJoin() {
  {
    std::lock_guard lock(closeMutex_);
    if (closed_.exchange(true)) return;
  }
  relayReady_.store(false);
  try {
    SetFocuserSetting("ServerReady", "0");
  } catch (...) {
  }
  try {
    loop_->RequestStop();
    // Requests still queued get no reply; their senders' time-outs apply.
    queue_->Dispose();
  } catch (...) {
  }
}

void FocuserRotatorRelay::SendFocuserPanelCommand(const std::string& command, int replyLength) {
  if (!queue_->Enqueue(command, replyLength)) return;
  if (command == ":RQ#")
    Fundamentals::SetRotatorInMotion(false);
  else if (command == ":RR0#")
    Fundamentals::SetRotatorReversed(true);
  else if (command == ":RR1#")
    Fundamentals::SetRotatorReversed(false);
  if (command.size() == 11 && command.rfind(":FM", 0) == 0) Fundamentals::SetFocuserInMotion(true);
  queue_->Signal();
  if (command.size() == 13 && command.rfind(":RM", 0) == 0) Fundamentals::SetRotatorInMotion(true);
}

bool FocuserRotatorRelay::OnRelayTimerElapsed(bool rearmTimer) {
  std::lock_guard lock(relayLock_);
  if (closed_.load() || !relayReady_.load()) return false;
  if (Fundamentals::IsConnected(Device::Focuser) || Recovering()) {
    try {
      RelayFocuserCommand();
    } catch (...) {
      // A failed pass is dropped; the next one starts afresh.
    }
    return rearmTimer && relayReady_.load();
  }
  ClosePanel();
  return false;
}

void FocuserRotatorRelay::RelayFocuserCommand() {
  lastPassTime_.store(CurrentJulianMilliseconds());
  std::string command;
  std::int32_t id = 0, replyLength = 0;
  if (!queue_->TryDequeue(command, id, replyLength)) {
    if (lastPassTime_.load() - lastPollTime_.load() <= RelayDurations().pollIntervalMs.load()) return;
    if (Fundamentals::FocuserConnected.load()) PollFocuserInfo();
    if (Fundamentals::RotatorPresent.load()) PollRotatorInfo();
    lastPollTime_.store(CurrentJulianMilliseconds());
    return;
  }

  const std::string reply =
      command.empty() ? std::string() : Fundamentals::SendCommandAndReceive(Device::Focuser, command, replyLength);
  bool outdated = false;
  if (command == ":DeviceInfo#") {
    Fundamentals::ParseDeviceInfo(Device::Focuser);
    if (Fundamentals::FocuserConnected.load()) SendFocuserPanelCommand(":FW1#", 13);
  } else if (command == ":FW1#") {
    // Only six digits are stored as a date; a field that holds anything else fails its check and
    // leaves the date of an earlier reply in place.
    bool rotatorUsable = true;
    if (reply.size() == 13) {
      if (IsSixDigits(std::string_view(reply).substr(0, 6)))
        Fundamentals::FocuserFirmwareDate.Set(reply.substr(0, 6));
      else
        outdated = true;
      if (IsSixDigits(std::string_view(reply).substr(6, 6)))
        Fundamentals::RotatorFirmwareDate.Set(reply.substr(6, 6));
      else
        rotatorUsable = false;
    } else {
      outdated = true;
    }
    const auto focuserDate = num::ParseInt32(Fundamentals::FocuserFirmwareDate.Get());
    if (!focuserDate || (*focuserDate >= kFirstFirmwareDate && *focuserDate <= kLastOutdatedFocuserFirmware))
      outdated = true;
    const auto rotatorDate = num::ParseInt32(Fundamentals::RotatorFirmwareDate.Get());
    if (!rotatorUsable || !rotatorDate ||
        (*rotatorDate >= kFirstFirmwareDate && *rotatorDate <= kLastOutdatedRotatorFirmware))
      Fundamentals::RotatorPresent.store(false);
  }
  queue_->InProcessQueue()->Complete(id, reply);
  if (!outdated && Fundamentals::FocuserConnected.load()) return;
  if (Recovering()) return;
  if (Fundamentals::ClearConnected(Device::Focuser)) Fundamentals::RaiseConnectionStateChanged(Device::Focuser, false);
  ClosePanel();
}

void FocuserRotatorRelay::PollFocuserInfo() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Focuser, ":FI#", 15);
  if (!IsWellFormedStatusReply(reply, 15)) return;
  const auto position = num::ParseInt32(std::string_view(reply).substr(0, 7));
  if (!position) return;
  focuserPosition_.store(*position);
  SetFocuserSetting("FocuserPosition", num::FormatInt(*position));
  if (ExpiryPassed("FocuserInMotionCommandExpireTime", lastPassTime_.load()))
    SetFocuserSetting("FocuserInMotion", reply.substr(7, 1));
  const auto centiKelvin = num::ParseInt32(std::string_view(reply).substr(8, 5));
  if (!centiKelvin) return;
  const double temperature = *centiKelvin / 100.0 - 273.15;
  focuserTemperature_.store(temperature);
  SetFocuserSetting("FocuserTemperature", num::FormatDouble(temperature));
  focuserReversed_.store(reply[13] == '0');
  if (hooks_.refreshFocuserDisplay) hooks_.refreshFocuserDisplay();
}

void FocuserRotatorRelay::PollRotatorInfo() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Focuser, ":RI#", 24);
  if (!IsWellFormedStatusReply(reply, 24)) return;
  const auto delta = num::ParseInt32(std::string_view(reply).substr(0, 10));
  if (!delta) return;
  rotatorDeltaPosition_.store(*delta);
  SetFocuserSetting("RotatorDeltaPosition", num::FormatInt(*delta));
  if (ExpiryPassed("RotatorInMotionCommandExpireTime", lastPassTime_.load()))
    SetFocuserSetting("RotatorInMotion", reply.substr(10, 1));
  const auto position = num::ParseInt32(std::string_view(reply).substr(11, 9));
  if (!position) return;
  rotatorPosition_.store(*position);
  SetFocuserSetting("RotatorPosition", num::FormatInt(*position));
  if (ExpiryPassed("RotatorReversedCommandExpireTime", lastPassTime_.load())) rotatorReversed_.store(reply[20] == '0');
  const auto size = num::ParseInt32(std::string_view(reply).substr(21, 2));
  if (!size) return;
  rotatorSize_.store(*size);
  if (hooks_.refreshRotatorDisplay) hooks_.refreshRotatorDisplay();
}

void FocuserRotatorRelay::ClosePanel() {
  try {
    if (closed_.load()) return;
    if (hooks_.closePanel)
      hooks_.closePanel();
    else
      CloseWithoutJoin();
  } catch (...) {
  }
}

}  // namespace astrovane::accessories
