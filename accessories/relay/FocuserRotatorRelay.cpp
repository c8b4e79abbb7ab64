/*
 * Drives the focuser and rotator, which share one device link, on top of the pass sequence of
 * AccessoryRelay. Panel commands enter the queue and go out one per pass; idle passes poll both
 * status replies, copy them into the relay's values and the focuser store, and then call the
 * panel's display hooks. The firmware check decides whether the link is kept and whether the
 * rotator is polled. A false from a poll means the relay ended inside a hook, so callers must
 * return without touching it.
 */
#include "accessories/relay/FocuserRotatorRelay.h"

#include <string_view>

#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/commands/AccessoryReplies.h"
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
// No calendar date equals this bound: 241231 still counts as outdated, and 250101 is the first
// date of 2025 that passes.
constexpr std::int32_t kLastOutdatedRotatorFirmware = 250100;

// A stored text that is no number gives false, the same as an expiry still running. The comparison
// is strict: with an expiry of 5000, a pass at 5000 is too early and one at 5001 is past it.
bool ExpiryPassed(const std::string& key, std::int64_t passTime) {
  const auto expire = num::ParseInt64(GetFocuserSetting(key));
  return expire && passTime > *expire;
}

}  // namespace

FocuserRotatorRelay::FocuserRotatorRelay(FocuserRotatorRelayHooks hooks)
    : AccessoryRelay({Device::Focuser, kFocuserCommandQueueName, "focuser/rotator relay",
                      [](const std::string& key) { return GetFocuserSetting(key); },
                      [](const std::string& key, const std::string& value) { SetFocuserSetting(key, value); }, true},
                     hooks.closePanel),
      hooks_(std::move(hooks)) {
  // Runs in this body because it asks DeviceConnected, which is still pure virtual while the base
  // is being constructed.
  FinishStart();
}

// Stops the relay while the overrides and hooks_ still exist, since a running tick may use both.
FocuserRotatorRelay::~FocuserRotatorRelay() { EndOfLife(); }

void FocuserRotatorRelay::SendFocuserPanelCommand(const std::string& command, int replyLength) {
  // The queue writes what the command will do to the motion keys.
  if (queue_->Enqueue(command, replyLength)) queue_->Signal();
}

bool FocuserRotatorRelay::DeviceConnected() const { return Fundamentals::FocuserConnected.load(); }

// The focuser goes first, and the rotator is skipped when the focuser's hook ended the relay. The
// wait for the next poll counts from the end of both exchanges, as the link is set up with the
// poll time taken afterwards.
bool FocuserRotatorRelay::Poll() {
  if (Fundamentals::FocuserConnected.load() && !PollFocuserInfo()) return false;
  if (Fundamentals::RotatorPresent.load() && !PollRotatorInfo()) return false;
  return true;
}

bool FocuserRotatorRelay::CheckFirmware(const std::string& reply) {
  // Only six digits are stored as a date and judged as the reply decoded it; a field that holds
  // anything else fails its check and leaves the date of an earlier reply in place. A reply of another
  // length changes neither date, and the rotator is then judged by the date an earlier reply left.
  const auto dates = accessorycmd::ParseFirmware(reply);
  // Depends on the focuser's date alone: 230419 is refused, 230420 accepted. A refusal makes the
  // pass drop the connection and close the panel, unless the link is recovering.
  bool accepted = false;
  std::optional<std::int32_t> rotatorDate;
  if (dates) {
    if (dates->first) {
      Fundamentals::FocuserFirmwareDate.Set(dates->first->text);
      accepted = !IsOutdatedFirmware(dates->first->value, kLastOutdatedFocuserFirmware);
    }
    if (dates->second) {
      Fundamentals::RotatorFirmwareDate.Set(dates->second->text);
      rotatorDate = dates->second->value;
    }
  } else {
    rotatorDate = accessorycmd::ParseFirmwareDate(Fundamentals::RotatorFirmwareDate.Get());
  }
  // An outdated rotator only loses the rotator.
  if (!rotatorDate || IsOutdatedFirmware(*rotatorDate, kLastOutdatedRotatorFirmware))
    Fundamentals::RotatorPresent.store(false);
  return accepted;
}

bool FocuserRotatorRelay::PollFocuserInfo() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Focuser, focusercmd::GetFocuserStatus(),
                                                                 focusercmd::kFocuserStatusReplyLength);
  const auto status = focusercmd::ParseFocuserStatus(reply);
  // An unusable reply keeps the last values and calls no hook; true only says that the relay still
  // exists.
  if (!status) return true;
  focuserPosition_.store(status->position);
  SetFocuserSetting("FocuserPosition", num::FormatInt(status->position));
  Fundamentals::WriteUnlessClaimed(Fundamentals::FocuserStore(), "FocuserInMotion", num::FormatInt(status->inMotion),
                                   PassTime());
  // Hundredths of a kelvin to degrees Celsius: 29315 becomes 293.15 and then 20.0.
  const double temperature = status->centiKelvin / 100.0 - 273.15;
  focuserTemperature_.store(temperature);
  SetFocuserSetting("FocuserTemperature", num::FormatDouble(temperature));
  focuserReversed_.store(status->reversed);
  // Comes last, so the panel finds the new values in place and nothing here touches the relay
  // after the hook.
  return CallHook(hooks_.refreshFocuserDisplay);
}

bool FocuserRotatorRelay::PollRotatorInfo() {
  const std::string reply = Fundamentals::SendCommandAndReceive(Device::Focuser, focusercmd::GetRotatorStatus(),
                                                                 focusercmd::kRotatorStatusReplyLength);
  const auto status = focusercmd::ParseRotatorStatus(reply);
  if (!status) return true;
  rotatorDeltaPosition_.store(status->deltaPosition);
  SetFocuserSetting("RotatorDeltaPosition", num::FormatInt(status->deltaPosition));
  Fundamentals::WriteUnlessClaimed(Fundamentals::FocuserStore(), "RotatorInMotion", num::FormatInt(status->inMotion),
                                   PassTime());
  rotatorPosition_.store(status->position);
  SetFocuserSetting("RotatorPosition", num::FormatInt(status->position));
  // Until the expiry stored for a reverse command has passed, the direction in the reply is
  // ignored and the value already held stays.
  if (ExpiryPassed("RotatorReversedCommandExpireTime", PassTime())) rotatorReversed_.store(status->reversed);
  rotatorSize_.store(status->size);
  return CallHook(hooks_.refreshRotatorDisplay);
}

}  // namespace astrovane::accessories
