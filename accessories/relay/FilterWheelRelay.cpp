#include "accessories/relay/FilterWheelRelay.h"

#include <string_view>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/ui/UiBridge.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::accessories {
namespace {

using Device = CommunicationDevice;
using Fundamentals::GetFilterWheelSetting;
using Fundamentals::SetFilterWheelSetting;

constexpr std::int32_t kFirstFirmwareDate = 140102;
constexpr std::int32_t kLastOutdatedFirmware = 230419;

bool IsMove(const std::string& command) { return command.size() == 6 && command.rfind(":WM", 0) == 0; }
bool Connected() { return Fundamentals::IsConnected(Device::FilterWheel); }
bool Recovering() { return Fundamentals::GetChannel(Device::FilterWheel).Recovering.load(); }

// A firmware date is a yymmdd number; blanks, signs or letters in its place are no date at all.
bool IsSixDigits(std::string_view text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

void ShowOutdatedFirmware() {
  const bool chinese = Fundamentals::LanguageIndex.load() == 1;
  Fundamentals::ShowMessage(
      chinese ? "错误信息" : "Error Message",
      chinese ? "已检测到可支持的维岚(Velsant)滤镜轮, 但是固件已过时。请先更新固件。"
              : "Supported Velsant filter wheel detected, but the firmware is outdated. Please update to the latest "
                "firmware first.");
}

}  // namespace

FilterWheelRelay::FilterWheelRelay(FilterWheelRelayHooks hooks) : hooks_(std::move(hooks)) {
  relayReady_.store(true);
  const auto stored = num::ParseInt32(GetFilterWheelSetting("FilterWheelPosition"));
  currentPosition_.store(stored && *stored >= 0 ? *stored : 0);
  queue_ = std::make_shared<IpcCommandQueue>(kFilterWheelCommandQueueName);
  loop_ = std::make_unique<RelayLoop>(queue_->Semaphore(), [this](bool rearm) { return OnRelayTimerElapsed(rearm); });
  lastPollTime_.store(CurrentJulianMilliseconds());
  if (Connected()) {
    QueueFilterWheelCommand(":FW1#", 13);
    // The first idle pass after the firmware check polls at once.
    lastPollTime_.store(0);
  }
  SetFilterWheelSetting("ServerReady", "1");
  // When another program launched us, that program is already a client: count it.
  if (GetFilterWheelSetting("ExternalLaunched") == "1") {
    SetFilterWheelSetting("ASCOMConnections", "1");
    SetFilterWheelSetting("ExternalLaunched", "0");
  }
}

FilterWheelRelay::~FilterWheelRelay() {
  Close();
  loop_.reset();
}

void FilterWheelRelay::Start() { loop_->Start(); }

void FilterWheelRelay::Close() {
  CloseWithoutJoin();
  try {
    loop_->Stop();
  } catch (...) {
  }
}

void FilterWheelRelay::CloseWithoutJoin() {
  {
    std::lock_guard lock(closeMutex_);
    if (closed_.exchange(true)) return;
  }
  relayReady_.store(false);
  try {
    SetFilterWheelSetting("ServerReady", "0");
  } catch (...) {
  }
  try {
    loop_->RequestStop();
    queue_->Dispose();
  } catch (...) {
  }
}

void FilterWheelRelay::MarkMoving(std::int64_t now) {
  const std::int64_t expire = now + RelayDurations().commandExpireMs.load();
  SetFilterWheelSetting("FilterWheelInMotion", "1");
  inMotionExpireTime_.store(expire);
  SetFilterWheelSetting("FilterWheelInMotionCommandExpireTime", num::FormatInt(expire));
}

void FilterWheelRelay::QueueFilterWheelCommand(const std::string& command, int replyLength) {
  if (!queue_->Enqueue(command, replyLength)) return;
  if (IsMove(command)) MarkMoving(CurrentJulianMilliseconds());
  queue_->Signal();
}

bool FilterWheelRelay::OnRelayTimerElapsed(bool rearm) {
  std::lock_guard lock(relayLock_);
  if (closed_.load() || !relayReady_.load()) return false;
  if (!Connected() && !Recovering()) {
    ClosePanel();
    return false;
  }
  try {
    RelayFilterWheelCommand();
    if (firmwareOutdatedPending_.exchange(false)) ShowOutdatedFirmware();
  } catch (...) {
    // A failed pass is dropped; the next one starts afresh.
  }
  if (!relayReady_.load() || (!Connected() && !Recovering())) {
    ClosePanel();
    return false;
  }
  return rearm;
}

bool FilterWheelRelay::CheckFirmware(const std::string& reply) {
  bool passed = true;
  // Only six digits are stored as a date; anything else fails the check like a reply of the wrong
  // length, and the date of an earlier reply stays.
  if (reply.size() == 13 && IsSixDigits(std::string_view(reply).substr(0, 6)))
    Fundamentals::FilterWheelFirmwareDate.Set(reply.substr(0, 6));
  else
    passed = false;
  const auto date = num::ParseInt32(Fundamentals::FilterWheelFirmwareDate.Get());
  if (!date) return false;
  if (*date >= kFirstFirmwareDate && *date <= kLastOutdatedFirmware) {
    firmwareOutdatedPending_.store(true);
    return false;
  }
  return passed;
}

void FilterWheelRelay::RelayFilterWheelCommand() {
  const std::int64_t now = CurrentJulianMilliseconds();
  lastPassTime_.store(now);
  std::string command;
  std::int32_t id = 0, replyLength = 0;
  if (!queue_->TryDequeue(command, id, replyLength)) {
    if (now - lastPollTime_.load() >= RelayDurations().pollIntervalMs.load() + 1) {
      if (Connected()) PollFilterWheelPosition();
      lastPollTime_.store(now);
    }
    return;
  }
  const std::string reply =
      command.empty() ? std::string() : Fundamentals::SendCommandAndReceive(Device::FilterWheel, command, replyLength);
  bool firmwarePassed = true;
  if (command == ":DeviceInfo#") {
    Fundamentals::ParseDeviceInfo(Device::FilterWheel);
    if (Connected()) QueueFilterWheelCommand(":FW1#", 13);
  } else if (command == ":FW1#") {
    firmwarePassed = CheckFirmware(reply);
  }
  if (Connected() && IsMove(command)) MarkMoving(now);
  queue_->InProcessQueue()->Complete(id, reply);
  if (!firmwarePassed && !Recovering()) {
    if (Fundamentals::ClearConnected(Device::FilterWheel))
      Fundamentals::RaiseConnectionStateChanged(Device::FilterWheel, false);
    ClosePanel();
  }
}

void FilterWheelRelay::PollFilterWheelPosition() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::FilterWheel, ":WP#", 3);
  const bool digits = reply.size() == 3 && reply[0] >= '0' && reply[0] <= '9' && reply[1] >= '0' && reply[1] <= '9' &&
                      reply[2] == '#';
  if (!digits && reply != "-1#") return;
  const std::int32_t slot = digits ? (reply[0] - '0') * 10 + (reply[1] - '0') : -1;
  if (slot != -1) {
    currentPosition_.store(slot);
    SetFilterWheelSetting("FilterWheelPosition", num::FormatInt(slot));
  }
  if (CurrentJulianMilliseconds() > inMotionExpireTime_.load())
    SetFilterWheelSetting("FilterWheelInMotion", slot == -1 ? "1" : "0");
  if (hooks_.updateFilterWheelStatus) hooks_.updateFilterWheelStatus();
}

void FilterWheelRelay::ClosePanel() {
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
