#include "tests/simulator/DomeDevice.h"

namespace astrovane::sim {

DomeDevice::DomeDevice(int domeType) : SimulatedDevice(Identity{0, domeType, 0, 100}) {
  if (domeType == 3 || domeType == 4 || domeType == 6)
    for (auto& p : state_.parts) p.state = 1;  // shutter closed
}

DomeState DomeDevice::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void DomeDevice::SetState(const DomeState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

std::string DomeDevice::FullStatus(const DomePart& part) const {
  return Digits(part.altitude, 6, true) + Digits(part.azimuth, 7) + Digits(part.state, 1) +
         (part.slaved ? "1" : "0") + "#";
}

std::optional<std::string> DomeDevice::HandleCommand(const std::string& command) {
  const int type = IdentityLocked().domeType;
  if (command == ":FW3#") return state_.firmware;
  const bool twoParts = type == 2 || type == 6;
  int part = -1;
  if (command == ":DB#") part = 0;
  else if (command == ":DB1#" && twoParts) part = 1;
  if (part >= 0) {
    const DomePart& p = state_.parts[static_cast<std::size_t>(part)];
    if (type == 6) return Digits(p.state, 1) + "#";
    if (type == 3) return std::nullopt;  // type 3 answers ":DX#" only
    return FullStatus(p);
  }
  if (command == ":DX#" && type == 3) return Digits(state_.parts[0].state, 1) + "#";
  return std::nullopt;
}

}  // namespace astrovane::sim
