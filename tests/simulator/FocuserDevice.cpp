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

std::optional<std::string> FocuserDevice::HandleCommand(const std::string& command) {
  const FocuserState& s = state_;
  if (command == ":FW1#") return s.firmware;
  if (command == ":FI#")
    return Digits(s.position, 6, true) + (s.moving ? "1" : "0") + Digits(s.temperatureCentiKelvin, 5) +
           (s.reversed ? "0" : "1") + "#";
  if (command == ":RI#" && IdentityLocked().accessoryCode == 5)
    return Digits(s.rotatorDelta, 9, true) + (s.rotatorMoving ? "1" : "0") + Digits(s.rotatorPosition, 9) +
           (s.rotatorReversed ? "0" : "1") + Digits(s.rotatorSize, 2) + "#";
  return std::nullopt;
}

}  // namespace astrovane::sim
