/*
 * Serves focuser requests from stored text settings and turns halts and moves into relay commands.
 * Numbers that cannot be read raise an invalid value error instead of falling back to a default. A
 * move passes the range check, then the readiness check, then the gate it shares with the rotator;
 * inside the gate the command goes out before the new position is stored.
 */
#include "alpaca/devices/AlpacaFocuser.h"

#include <cmath>

#include <fmt/format.h>

#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

// A stored number that a reply can carry: NaN and infinities count as unreadable.
double ReadFinite(AlpacaDeviceCommon& common, const std::string& key, const char* member) {
  const auto value = num::ParseFiniteDouble(common.ReadSetting(key));
  if (!value) throw AlpacaException::InvalidValue(std::string("Invalid value has been get in ") + member);
  return *value;
}

}  // namespace

AlpacaFocuser::AlpacaFocuser(std::stop_token stopping)
    : AlpacaCommonMembers(FocuserDeviceProfile(), nullptr),
      stopping_(std::move(stopping)) {}

std::string AlpacaFocuser::Action(const std::string& name, const std::string&) {
  ThrowActionNotSupported(name, "is not supported by this focuser.");
}

bool AlpacaFocuser::IsMoving() { return common_.ReadFlag("FocuserInMotion"); }

std::int32_t AlpacaFocuser::MaxStep() {
  const auto value = num::ParseInt32(common_.ReadSetting("FocuserMaxSteps"));
  if (!value) throw AlpacaException::InvalidValue("Invalid value has been get in MaxStep");
  return *value;
}

std::int32_t AlpacaFocuser::Position() {
  const auto value = num::ParseInt32(common_.ReadSetting("FocuserPosition"));
  if (!value) throw AlpacaException::InvalidValue("Invalid value has been get in Position");
  return *value;
}

double AlpacaFocuser::StepSize() { return ReadFinite(common_, "FocuserStepSize", "StepSize"); }
double AlpacaFocuser::Temperature() { return ReadFinite(common_, "FocuserTemperature", "Temperature"); }

void AlpacaFocuser::SetTempComp(bool value) {
  if (value) throw AlpacaException::NotImplemented("TempCompis not supported by this focuser.");
}

// Does not go through the move gate, so a halt never waits behind a move that holds it.
void AlpacaFocuser::Halt() { common_.SendCommand(focusercmd::HaltFocuser(), focusercmd::kAcceptedReplyLength); }

void AlpacaFocuser::Move(std::int32_t position) {
  const std::int32_t maxStep = MaxStep();
  // Both ends are allowed: with a maximum of 50000, 50000 passes and 50001 is refused. A negative
  // stored maximum refuses every position.
  if (position < 0 || position > maxStep)
    throw AlpacaException::InvalidValue(fmt::format("Position value {} is outside 0 to {}.", position, maxStep));
  common_.EnsureServerReady("Move");
  const auto result = Fundamentals::RunExclusiveMove(true, [&] {
    std::string reply;
    // Without the focuser/rotator relay nobody executes the move: no position is predicted then.
    if (!common_.TrySendCommand(focusercmd::MoveFocuser(position), focusercmd::kAcceptedReplyLength, reply))
      throw AlpacaException::InvalidOperation("Move failed: the focuser is not available.");
    // Reached only when the relay took the command, so a failed move leaves the stored position
    // alone. From here Position() answers the target until the key is written again; whether the
    // focuser is still travelling is told by IsMoving().
    common_.SetSettingConfirmed("FocuserPosition", num::FormatInt(position));
  }, stopping_);
  // Tested before the general check below, which would also match Stopped and blame the previous
  // move instead.
  if (result == Fundamentals::MoveGateResult::Stopped)
    throw AlpacaException::InvalidOperation("Move failed: the Alpaca server is stopping.");
  if (result != Fundamentals::MoveGateResult::Ran)
    throw AlpacaException::InvalidOperation("Move failed: the previous focuser or rotator move has not ended.");
}

std::vector<AlpacaStateValue> AlpacaFocuser::DeviceState() {
  AlpacaDeviceStateBuilder builder;
  AddStateEntry(builder, "IsMoving", [this] { return IsMoving(); });
  AddStateEntry(builder, "Position", [this] { return Position(); });
  AddStateEntry(builder, "Temperature", [this] { return Temperature(); });
  return builder.Build();
}

}  // namespace astrovane::alpaca
