#include "accessories/relay/FocuserRotatorRelay.h"

#include <string_view>

#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/link/Links.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::accessories {
namespace {

using Device = CommunicationDevice;
using Fundamentals::GetFocuserSetting;
using Fundamentals::SetFocuserSetting;

// The last firmware dates (yymmdd) that need an update.
constexpr std::int32_t kLastOutdatedFocuserFirmware = 230419;
constexpr std::int32_t kLastOutdatedRotatorFirmware = 250100;

bool ExpiryPassed(const std::string& key, std::int64_t passTime) {
  const auto expire = num::ParseInt64(GetFocuserSetting(key));
  return expire && passTime > *expire;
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

FocuserRotatorRelay::FocuserRotatorRelay(FocuserRotatorRelayHooks hooks)
    : AccessoryRelay({Device::Focuser, kFocuserCommandQueueName, "focuser/rotator relay",
                      [](const std::string& key) { return GetFocuserSetting(key); },
                      [](const std::string& key, const std::string& value) { SetFocuserSetting(key, value); }, true},
                     hooks.closePanel),
      hooks_(std::move(hooks)) {
  FinishStart();
}

FocuserRotatorRelay::~FocuserRotatorRelay() { EndOfLife(); }

void FocuserRotatorRelay::SendFocuserPanelCommand(const std::string& command, int replyLength) {
  if (!queue_->Enqueue(command, replyLength)) return;
  if (command == focusercmd::HaltRotator())
    Fundamentals::SetRotatorInMotion(false);
  else if (command == focusercmd::SetRotatorReversed(true))
    Fundamentals::SetRotatorReversed(true);
  else if (command == focusercmd::SetRotatorReversed(false))
    Fundamentals::SetRotatorReversed(false);
  if (focusercmd::IsFocuserMove(command)) Fundamentals::SetFocuserInMotion(true);
  queue_->Signal();
  if (focusercmd::IsRotatorMove(command)) Fundamentals::SetRotatorInMotion(true);
}

bool FocuserRotatorRelay::DeviceConnected() const { return Fundamentals::FocuserConnected.load(); }

bool FocuserRotatorRelay::Poll() {
  if (Fundamentals::FocuserConnected.load() && !PollFocuserInfo()) return false;
  if (Fundamentals::RotatorPresent.load() && !PollRotatorInfo()) return false;
  return true;
}

bool FocuserRotatorRelay::CheckFirmware(const std::string& reply) {
  // Only six digits are stored as a date; a field that holds anything else fails its check and leaves
  // the date of an earlier reply in place.
  bool accepted = true;
  bool rotatorUsable = true;
  if (reply.size() == 13) {
    if (IsFirmwareDate(std::string_view(reply).substr(0, 6)))
      Fundamentals::FocuserFirmwareDate.Set(reply.substr(0, 6));
    else
      accepted = false;
    if (IsFirmwareDate(std::string_view(reply).substr(6, 6)))
      Fundamentals::RotatorFirmwareDate.Set(reply.substr(6, 6));
    else
      rotatorUsable = false;
  } else {
    accepted = false;
  }
  const auto focuserDate = num::ParseInt32(Fundamentals::FocuserFirmwareDate.Get());
  if (!focuserDate || IsOutdatedFirmware(*focuserDate, kLastOutdatedFocuserFirmware))
    accepted = false;
  // An outdated rotator only loses the rotator.
  const auto rotatorDate = num::ParseInt32(Fundamentals::RotatorFirmwareDate.Get());
  if (!rotatorUsable || !rotatorDate || IsOutdatedFirmware(*rotatorDate, kLastOutdatedRotatorFirmware))
    Fundamentals::RotatorPresent.store(false);
  return accepted;
}

bool FocuserRotatorRelay::PollFocuserInfo() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Focuser, focusercmd::GetFocuserStatus(),
                                                                 focusercmd::kFocuserStatusReplyLength);
  if (!IsWellFormedStatusReply(reply, focusercmd::kFocuserStatusReplyLength)) return true;
  const auto position = num::ParseInt32(std::string_view(reply).substr(0, 7));
  if (!position) return true;
  focuserPosition_.store(*position);
  SetFocuserSetting("FocuserPosition", num::FormatInt(*position));
  if (ExpiryPassed("FocuserInMotionCommandExpireTime", PassTime()))
    SetFocuserSetting("FocuserInMotion", reply.substr(7, 1));
  const auto centiKelvin = num::ParseInt32(std::string_view(reply).substr(8, 5));
  if (!centiKelvin) return true;
  const double temperature = *centiKelvin / 100.0 - 273.15;
  focuserTemperature_.store(temperature);
  SetFocuserSetting("FocuserTemperature", num::FormatDouble(temperature));
  focuserReversed_.store(reply[13] == '0');
  return CallHook(hooks_.refreshFocuserDisplay);
}

bool FocuserRotatorRelay::PollRotatorInfo() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Focuser, focusercmd::GetRotatorStatus(),
                                                                 focusercmd::kRotatorStatusReplyLength);
  if (!IsWellFormedStatusReply(reply, focusercmd::kRotatorStatusReplyLength)) return true;
  const auto delta = num::ParseInt32(std::string_view(reply).substr(0, 10));
  if (!delta) return true;
  rotatorDeltaPosition_.store(*delta);
  SetFocuserSetting("RotatorDeltaPosition", num::FormatInt(*delta));
  if (ExpiryPassed("RotatorInMotionCommandExpireTime", PassTime()))
    SetFocuserSetting("RotatorInMotion", reply.substr(10, 1));
  const auto position = num::ParseInt32(std::string_view(reply).substr(11, 9));
  if (!position) return true;
  rotatorPosition_.store(*position);
  SetFocuserSetting("RotatorPosition", num::FormatInt(*position));
  if (ExpiryPassed("RotatorReversedCommandExpireTime", PassTime())) rotatorReversed_.store(reply[20] == '0');
  const auto size = num::ParseInt32(std::string_view(reply).substr(21, 2));
  if (!size) return true;
  rotatorSize_.store(*size);
  return CallHook(hooks_.refreshRotatorDisplay);
}

}  // namespace astrovane::accessories
