#include "tests/simulator/FilterWheelDevice.h"

namespace astrovane::sim {

FilterWheelDevice::FilterWheelDevice(int slots) : SimulatedDevice(Identity{0, 0, slots == 8 ? 98 : 99, 100}) {}

FilterWheelState FilterWheelDevice::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FilterWheelDevice::SetState(const FilterWheelState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

std::optional<std::string> FilterWheelDevice::HandleCommand(const std::string& command) {
  if (command == ":FW1#") return state_.firmware;
  if (command == ":WP#") return state_.moving ? std::string("-1#") : Digits(state_.slot, 2) + "#";
  return std::nullopt;
}

}  // namespace astrovane::sim
