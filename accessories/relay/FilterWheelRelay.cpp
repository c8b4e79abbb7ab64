#include "accessories/relay/FilterWheelRelay.h"

#include <string_view>

#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/commands/AccessoryReplies.h"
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

constexpr std::int32_t kLastOutdatedFirmware = 230419;

bool Connected() { return Fundamentals::IsConnected(Device::FilterWheel); }

void ShowOutdatedFirmware() {
  const bool chinese = IsChinese();
  Fundamentals::ShowMessage(
      ErrorMessageCaption(chinese),
      ByLanguage(chinese,
                 "Supported Velsant filter wheel detected, but the firmware is outdated. Please update to the latest "
                 "firmware first.",
                 "已检测到可支持的维岚(Velsant)滤镜轮, 但是固件已过时。请先更新固件。"));
}

}  // namespace

FilterWheelRelay::FilterWheelRelay(FilterWheelRelayHooks hooks)
    : AccessoryRelay({Device::FilterWheel, kFilterWheelCommandQueueName, "filter-wheel relay",
                      [](const std::string& key) { return GetFilterWheelSetting(key); },
                      [](const std::string& key, const std::string& value) { SetFilterWheelSetting(key, value); },
                      false},
                     hooks.closePanel),
      hooks_(std::move(hooks)) {
  const auto stored = num::ParseInt32(GetFilterWheelSetting("FilterWheelPosition"));
  currentPosition_.store(stored && *stored >= 0 ? *stored : 0);
  FinishStart();
}

FilterWheelRelay::~FilterWheelRelay() { EndOfLife(); }

void FilterWheelRelay::MarkMoving(std::int64_t now) {
  // The expiry is stored and shared with the Alpaca side: the program clock. The stored time is the only
  // one; the poll reads it in the step that writes.
  Fundamentals::WriteLiveStatus(Fundamentals::FilterWheelStore(), "FilterWheelInMotion", "1",
                                now + RelayDurations().commandExpireMs.load());
}

void FilterWheelRelay::QueueFilterWheelCommand(const std::string& command, int replyLength) {
  if (!queue_->Enqueue(command, replyLength)) return;
  if (filterwheelcmd::IsMove(command)) MarkMoving(CurrentJulianMilliseconds());
  queue_->Signal();
}

bool FilterWheelRelay::DeviceConnected() const { return Connected(); }

bool FilterWheelRelay::Poll() { return !Connected() || PollFilterWheelPosition(); }

void FilterWheelRelay::AfterCommand(const std::string& command) {
  if (Connected() && filterwheelcmd::IsMove(command)) MarkMoving(PassTime());
}

void FilterWheelRelay::AfterPass() {
  if (firmwareOutdatedPending_.exchange(false)) ShowOutdatedFirmware();
}

bool FilterWheelRelay::CheckFirmware(const std::string& reply) {
  // Only six digits are stored as a date and judged as the reply decoded it; anything else fails the
  // check like a reply of the wrong length, the date of an earlier reply stays, and that date alone
  // decides whether the outdated firmware is reported.
  const auto dates = accessorycmd::ParseFirmware(reply);
  const bool passed = dates && dates->first;
  std::optional<std::int32_t> date;
  if (passed) {
    Fundamentals::FilterWheelFirmwareDate.Set(dates->first->text);
    date = dates->first->value;
  } else {
    date = accessorycmd::ParseFirmwareDate(Fundamentals::FilterWheelFirmwareDate.Get());
  }
  if (!date) return false;
  if (IsOutdatedFirmware(*date, kLastOutdatedFirmware)) {
    firmwareOutdatedPending_.store(true);
    return false;
  }
  return passed;
}

bool FilterWheelRelay::PollFilterWheelPosition() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::FilterWheel, filterwheelcmd::GetPosition(),
                                                                 filterwheelcmd::kPositionReplyLength);
  const auto position = filterwheelcmd::ParsePosition(reply);
  if (!position) return true;
  const std::int32_t slot = *position;
  if (slot != -1) {
    currentPosition_.store(slot);
    SetFilterWheelSetting("FilterWheelPosition", num::FormatInt(slot));
  }
  // A time that is no number was never written for a move: the wheel's word counts.
  Fundamentals::WriteUnlessClaimed(Fundamentals::FilterWheelStore(), "FilterWheelInMotion", slot == -1 ? "1" : "0",
                                   CurrentJulianMilliseconds(), Fundamentals::CompanionWithoutTime::Lapsed);
  return CallHook(hooks_.updateFilterWheelStatus);
}

}  // namespace astrovane::accessories
