/*
 * Simulates a focuser, with a rotator when the accessory code is 5. Move commands store a target
 * and an end time and are answered at once; Advance later turns the target into the position.
 * Focuser and rotator have separate flags and end times, so they can move at the same time.
 */
#include "tests/simulator/FocuserDevice.h"

namespace astrovane::sim {

FocuserDevice::FocuserDevice(bool withRotator) : SimulatedDevice(Identity{0, 0, withRotator ? 5 : 3, 100}) {}

FocuserState FocuserDevice::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FocuserDevice::SetState(const FocuserState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

namespace {
constexpr long long kTurn = 129600000;

// The digits between prefix and "#" as a number, when there are exactly width of them (after an
// optional sign when signed).
std::optional<long long> Field(const std::string& command, const std::string& prefix, std::size_t width, bool sign) {
  // The exact length makes the indexing below valid. width includes the sign, which is required
  // when sign is set: ":FM+001500#" with width 7 has 3 + 7 + 1 characters and gives 1500.
  if (command.size() != prefix.size() + width + 1 || command.rfind(prefix, 0) != 0 || command.back() != '#')
    return std::nullopt;
  std::size_t i = prefix.size();
  bool negative = false;
  if (sign) {
    if (command[i] != '+' && command[i] != '-') return std::nullopt;
    negative = command[i] == '-';
    ++i;
  }
  long long value = 0;
  // Stops one short of the end, where the "#" is.
  for (; i + 1 < command.size(); ++i) {
    if (command[i] < '0' || command[i] > '9') return std::nullopt;
    value = value * 10 + (command[i] - '0');
  }
  return negative ? -value : value;
}
}  // namespace

void FocuserDevice::Advance() {
  const auto now = std::chrono::steady_clock::now();
  if (state_.moving && now >= focuserMoveEnd_) {
    state_.moving = false;
    state_.position = state_.targetPosition;
  }
  if (state_.rotatorMoving && now >= rotatorMoveEnd_) {
    state_.rotatorMoving = false;
    state_.rotatorPosition = state_.rotatorTarget;
  }
}

std::optional<std::string> FocuserDevice::HandleCommand(const std::string& command) {
  FocuserState& s = state_;
  const auto now = std::chrono::steady_clock::now();
  const bool rotator = IdentityLocked().accessoryCode == 5;
  // Matched by prefix, so a malformed move is answered "0" and changes nothing, rather than going
  // unanswered.
  if (command.rfind(":FM", 0) == 0) {
    auto target = Field(command, ":FM", 7, true);
    if (!target) return std::string("0");
    s.targetPosition = *target;
    s.moving = true;
    focuserMoveEnd_ = now + std::chrono::milliseconds(s.moveMs);
    return std::string("1");
  }
  // position changes only when a move ends, so a stopped focuser is back where the move began.
  if (command == ":FQ#") {
    s.moving = false;
    s.targetPosition = s.position;
    return std::string("1");
  }
  if (command == ":FZ#") {
    // The target is zeroed too, so a move still running ends at 0 instead of its old target.
    s.position = s.targetPosition = 0;
    return std::string("1");
  }
  if (command == ":FR#") {
    s.reversed = !s.reversed;
    return std::string("1");
  }
  if (rotator && command.rfind(":RM", 0) == 0) {
    auto target = Field(command, ":RM", 9, false);
    // Nine digits can hold more than a full turn, so the range is checked; without a sign the
    // value cannot be negative.
    if (!target || *target >= kTurn) return std::string("0");
    s.rotatorTarget = *target;
    s.rotatorMoving = true;
    rotatorMoveEnd_ = now + std::chrono::milliseconds(s.moveMs);
    return std::string("1");
  }
  if (rotator && command.rfind(":RY", 0) == 0) {
    auto sky = Field(command, ":RY", 9, false);
    if (!sky || *sky >= kTurn) return std::string("0");
    // Brings the difference into 0 to kTurn - 1, as % keeps the sign of a negative value: sky 40
    // at position 100 gives -60, then 129599940.
    s.rotatorDelta = ((*sky - s.rotatorPosition) % kTurn + kTurn) % kTurn;
    return std::string("1");
  }
  if (rotator && command == ":RQ#") {
    s.rotatorMoving = false;
    s.rotatorTarget = s.rotatorPosition;
    return std::string("1");
  }
  if (rotator && (command == ":RR0#" || command == ":RR1#")) {
    // The digit matches the one in the ":RI#" reply, where 0 means reversed.
    s.rotatorReversed = command == ":RR0#";
    return std::string("1");
  }
  if (rotator && command.rfind(":RS", 0) == 0) {
    auto size = Field(command, ":RS", 2, false);
    if (!size) return std::string("0");
    s.rotatorSize = static_cast<int>(*size);
    return std::string("1");
  }
  if (command == ":FW1#") return s.firmware;
  // The direction is told inverted: "0" when reversed, "1" when not.
  if (command == ":FI#")
    return Digits(s.position, 6, true) + (s.moving ? "1" : "0") + Digits(s.temperatureCentiKelvin, 5) +
           (s.reversed ? "0" : "1") + "#";
  if (command == ":RI#" && IdentityLocked().accessoryCode == 5)
    return Digits(s.rotatorDelta, 9, true) + (s.rotatorMoving ? "1" : "0") + Digits(s.rotatorPosition, 9) +
           (s.rotatorReversed ? "0" : "1") + Digits(s.rotatorSize, 2) + "#";
  return std::nullopt;
}

}  // namespace astrovane::sim
