#include "tests/simulator/DomeDevice.h"

#include <chrono>

namespace astrovane::sim {
namespace {
long long SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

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

void DomeDevice::StartMove(std::size_t part, int movingState, int endState) {
  state_.parts[part].state = movingState;
  endState_[part] = endState;
  moveEndMs_[part] = SteadyMs() + state_.moveDurationMs;
}

void DomeDevice::Advance() {
  for (std::size_t p = 0; p < 2; ++p) {
    if (endState_[p] >= 0 && SteadyMs() >= moveEndMs_[p]) {
      state_.parts[p].state = endState_[p];
      endState_[p] = -1;
    }
  }
}

std::optional<std::string> DomeDevice::HandleCommand(const std::string& command) {
  const int type = IdentityLocked().domeType;
  if (command == ":FW3#") return state_.firmware;
  const bool rotating = type == 1 || type == 2 || type == 5;
  const bool shutter = type == 3 || type == 4 || type == 6;
  // Rotation of the dome (part 1: the second part of a type 2 dome).
  if (rotating && (command == ":DW#" || command == ":DE#" || command == ":DD1#" || command == ":DC1#")) {
    StartMove(command.size() == 5 ? 1 : 0, 2, 1);
    return "1";
  }
  if (command == ":DQ#" || command == ":DQ1#") {
    const std::size_t p = command == ":DQ1#" ? 1 : 0;
    endState_[p] = -1;
    state_.parts[p].state = rotating ? 1 : 4;
    return "1";
  }
  if (command == ":DS1#" || command == ":DS0#") {
    state_.parts[0].slaved = command == ":DS1#";
    return "1";
  }
  if (command == ":DY#") return "1";
  // The shutter: open, close, stop (part 1 of a type 6 dome: ":DD#" opens and ":DC#" closes it).
  if (shutter && (command == ":DO1#" || command == ":DD#")) {
    StartMove(command == ":DD#" ? 1 : 0, 2, 0);
    return "1";
  }
  if (shutter && (command == ":DO0#" || command == ":DC#")) {
    StartMove(command == ":DC#" ? 1 : 0, 3, 1);
    return "1";
  }
  if (shutter && command == ":DO2#") {
    endState_[0] = -1;
    state_.parts[0].state = 4;
    return "1";
  }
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
