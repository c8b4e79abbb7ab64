/*
 * Simulates a filter wheel whose moves take time: a move command stores only the target and an end
 * time, and Advance puts the wheel on the target once that time has passed.
 */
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

void FilterWheelDevice::Advance() {
  if (state_.moving && std::chrono::steady_clock::now() >= moveEnd_) {
    state_.moving = false;
    state_.slot = state_.target;
  }
}

std::optional<std::string> FilterWheelDevice::HandleCommand(const std::string& command) {
  if (command.size() == 6 && command.rfind(":WM", 0) == 0 && command[5] == '#') {
    const char a = command[3], b = command[4];
    const int slots = IdentityLocked().accessoryCode == 98 ? 8 : 5;
    // Slots count from 0, so with 5 slots ":WM04#" is accepted and ":WM05#" refused. A refusal
    // leaves a running move untouched.
    if (a < '0' || a > '9' || b < '0' || b > '9' || (a - '0') * 10 + (b - '0') >= slots) return std::string("0");
    state_.target = (a - '0') * 10 + (b - '0');
    state_.moving = true;
    moveEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(state_.moveMs);
    return std::string("1");
  }
  if (command == ":FW1#") return state_.firmware;
  // slot still holds the old position during a move, so -1 is told instead.
  if (command == ":WP#") return state_.moving ? std::string("-1#") : Digits(state_.slot, 2) + "#";
  return std::nullopt;
}

}  // namespace astrovane::sim
