/*
 * Converts between the degrees of requests and the whole hundredths of an arcsecond used by the
 * store and the device, and sends the rotator's commands. Requested angles pass through
 * Normalize(), which brings them into one turn and records the target. The sync offset separates
 * sky angles from mechanical ones: Position() adds it, MoveAbsolute() and Move() subtract it
 * again, and Sync() computes it. All three moves end in RunMove(), which sends the command and
 * stores the predicted mechanical position inside the move gate.
 */
#include "alpaca/devices/AlpacaRotator.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

[[noreturn]] void ThrowOverflow() { throw std::overflow_error("Arithmetic operation resulted in an overflow."); }

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) ThrowOverflow();
  return r;
}

std::int32_t CheckedSubtract(std::int32_t a, std::int32_t b) {
  std::int32_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) ThrowOverflow();
  return r;
}

// A float converted to int32 with truncation; out of range is an overflow.
std::int32_t CheckedTruncate(double value) {
  // The bounds lie one outside the int32 range because truncation goes towards zero, so
  // 2147483647.9 still fits. The negated form also catches NaN, which fails both comparisons.
  if (!(value > -2147483649.0 && value < 2147483648.0)) ThrowOverflow();
  return static_cast<std::int32_t>(value);
}

// Wraps before dividing, so a stored -360000 becomes 129240000 and gives 359 degrees.
float UnitsToDegrees(std::int32_t units) {
  return static_cast<float>(WrapCentiArcseconds(units)) / static_cast<float>(kCentiArcsecondsPerDegree);
}

}  // namespace

std::int32_t WrapCentiArcseconds(std::int32_t units) {
  std::int32_t r = units % kCentiArcsecondsPerTurn;
  // The remainder takes the sign of the dividend: -1 stays -1 and becomes 129599999 here.
  if (r < 0) r += kCentiArcsecondsPerTurn;
  return r;
}

AlpacaRotator::AlpacaRotator(std::stop_token stopping)
    : AlpacaCommonMembers(RotatorDeviceProfile(), nullptr),
      stopping_(std::move(stopping)) {}

std::string AlpacaRotator::Action(const std::string& name, const std::string&) {
  ThrowActionNotSupported(name, "is not supported by this Rotator.");
}

bool AlpacaRotator::IsMoving() { return common_.ReadFlag("RotatorInMotion"); }

float AlpacaRotator::MechanicalPosition() {
  const auto m = num::ParseInt32(common_.ReadSetting("RotatorPosition"));
  if (!m) throw AlpacaException::InvalidValue("Invalid value has been get in MechanicalPosition");
  return UnitsToDegrees(*m);
}

float AlpacaRotator::Position() {
  const auto m = num::ParseInt32(common_.ReadSetting("RotatorPosition"));
  if (!m) throw AlpacaException::InvalidValue("Invalid value has been get in Position");
  const auto d = num::ParseInt32(common_.ReadSetting("RotatorDeltaPosition"));
  // The stored values need not be wrapped, hence the checked sum. Mechanical 126000000 (350
  // degrees) plus offset 7200000 (20 degrees) is 133200000, which wraps to 3600000, or 10 degrees.
  const std::int32_t v = d ? WrapCentiArcseconds(CheckedAdd(*m, *d)) : *m;
  return UnitsToDegrees(v);
}

bool AlpacaRotator::Reverse() { return common_.ReadFlag("RotatorReversed"); }

void AlpacaRotator::SetReverse(bool value) {
  // Compares with the stored flag, so a repeated request sends nothing.
  if (value == Reverse()) return;
  common_.SendCommand(focusercmd::SetRotatorReversed(value), focusercmd::kAcceptedReplyLength);
}

float AlpacaRotator::StepSize() {
  const auto size = num::ParseDouble(common_.ReadSetting("RotatorStepSize"));
  if (!size) return 5.0f;
  const float value = static_cast<float>(*size);
  // A value no reply can carry counts as unreadable.
  return std::isfinite(value) ? value : 5.0f;
}

std::int32_t AlpacaRotator::Normalize(float degrees) {
  if (!std::isfinite(degrees))
    throw AlpacaException::InvalidValue("Position value " + num::FormatFloat(degrees) + " is not a finite number.");
  // Rounding down, not towards zero, brings negative angles into range: -90 gives -1 turn, so -360
  // is subtracted below and 270 degrees, or 97200000 units, remains.
  const double turns = std::floor(static_cast<double>(degrees) / 360.0);
  const std::int32_t k = CheckedTruncate(turns);
  std::int32_t whole = 0;
  if (__builtin_mul_overflow(k, 360, &whole)) ThrowOverflow();
  const float inRange = degrees - static_cast<float>(whole);
  const float product = inRange * static_cast<float>(kCentiArcsecondsPerDegree);
  // Rounding to float can lift a tiny negative angle to a full turn; the wrap turns that 129600000
  // into 0.
  const std::int32_t units = WrapCentiArcseconds(CheckedTruncate(static_cast<double>(product)));
  // Set after the checks that can throw, so a refused angle keeps the earlier target. It precedes
  // the device command, so a move that fails later has already changed it.
  targetPosition_.store(inRange);
  return units;
}

// Takes mechanical units; callers working with sky angles remove the sync offset first. The member
// name serves only the error texts.
void AlpacaRotator::RunMove(std::string_view member, std::int32_t units) {
  const auto result = Fundamentals::RunExclusiveMove(false, [&] {
    std::string reply;
    // Without the focuser/rotator relay nobody executes the move: no position is predicted then.
    if (!common_.TrySendCommand(focusercmd::MoveRotator(units), focusercmd::kAcceptedReplyLength, reply))
      throw AlpacaException::InvalidOperation(std::string(member) + " failed: the rotator is not available.");
    common_.SetSettingConfirmed("RotatorPosition", num::FormatInt(units));
  }, stopping_);
  if (result == Fundamentals::MoveGateResult::Stopped)
    throw AlpacaException::InvalidOperation(std::string(member) + " failed: the Alpaca server is stopping.");
  if (result != Fundamentals::MoveGateResult::Ran)
    throw AlpacaException::InvalidOperation(std::string(member) +
                                            " failed: the previous focuser or rotator move has not ended.");
}

void AlpacaRotator::MoveAbsolute(float position) {
  std::int32_t units = Normalize(position);
  // Undoes the sum made in Position(): sky 10 degrees with an offset of 20 is 3600000 - 7200000 =
  // -3600000, which wraps to 126000000, or mechanical 350. An unreadable offset counts as none.
  if (const auto d = num::ParseInt32(common_.ReadSetting("RotatorDeltaPosition")))
    units = WrapCentiArcseconds(CheckedSubtract(units, *d));
  RunMove("MoveAbsolute", units);
}

void AlpacaRotator::Move(float offset) {
  if (!std::isfinite(offset))
    throw AlpacaException::InvalidValue("Position value " + num::FormatFloat(offset) + " is not a finite number.");
  // The offset is relative to the sky angle, and the sum may leave the turn: 350 + 20 = 370, which
  // Normalize() brings to 10.
  const float sum = Position() + offset;
  std::int32_t units = Normalize(sum);
  if (const auto d = num::ParseInt32(common_.ReadSetting("RotatorDeltaPosition")))
    units = WrapCentiArcseconds(CheckedSubtract(units, *d));
  RunMove("Move", units);
}

void AlpacaRotator::MoveMechanical(float position) { RunMove("MoveMechanical", Normalize(position)); }

void AlpacaRotator::Sync(float position) {
  const std::int32_t units = Normalize(position);
  const auto m = num::ParseInt32(common_.ReadSetting("RotatorPosition"));
  // Both operands lie within one turn, so the difference cannot overflow. Syncing to 10 degrees at
  // mechanical 350 gives 3600000 - 126000000 = -122400000, which wraps to 7200000, an offset of 20
  // degrees.
  const std::int32_t offset = m ? WrapCentiArcseconds(units - WrapCentiArcseconds(*m)) : 0;
  std::string reply;
  // Without the relay the device never learns the new position: store no offset for it.
  if (!common_.TrySendCommand(focusercmd::SyncRotator(units), focusercmd::kAcceptedReplyLength, reply))
    throw AlpacaException::InvalidOperation("Sync failed: the rotator is not available.");
  // Without a readable mechanical position there is nothing to measure the offset from, so the
  // stored one stays as it was.
  if (m) common_.SetSettingConfirmed("RotatorDeltaPosition", num::FormatInt(offset));
}

void AlpacaRotator::Halt() { common_.SendCommand(focusercmd::HaltRotator(), focusercmd::kAcceptedReplyLength); }

std::vector<AlpacaStateValue> AlpacaRotator::DeviceState() {
  AlpacaDeviceStateBuilder builder;
  AddStateEntry(builder, "IsMoving", [this] { return IsMoving(); });
  AddStateEntry(builder, "MechanicalPosition", [this] { return MechanicalPosition(); });
  AddStateEntry(builder, "Position", [this] { return Position(); });
  return builder.Build();
}

}  // namespace astrovane::alpaca
