#include "tests/simulator/DomeDevice.h"

#include <chrono>

namespace astrovane::sim {
namespace {
long long SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// Digits with an optional sign in front; nothing for anything else.
std::optional<long long> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    value = value * 10 + (text[k] - '0');
  }
  return text[0] == '-' ? -value : value;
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
    // A type 4 shutter tells open or closed only; it keeps what it told.
    if (type != 4) state_.parts[p].state = rotating ? 1 : 4;
    return "1";
  }
  if (command == ":DS1#" || command == ":DS0#") {
    state_.parts[0].slaved = command == ":DS1#";
    return "1";
  }
  if (command == ":DY#") return "1";
  // The shutter: open, close, stop. A type 6 dome has two: the plain commands move the first, the
  // commands ending in 1 the second. A type 4 shutter tells open or closed only, so it keeps its old
  // state until its travel ends.
  const bool opens = command == ":DO1#" || command == ":DD#" || (type == 6 && command == ":DD1#");
  const bool closes = command == ":DO0#" || command == ":DC#" || (type == 6 && command == ":DC1#");
  if (shutter && (opens || closes)) {
    const std::size_t p = command == ":DD1#" || command == ":DC1#" ? 1 : 0;
    const int moving = type == 4 ? state_.parts[p].state : (opens ? 2 : 3);
    StartMove(p, moving, opens ? 0 : 1);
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
  // Targets of the slew dialog: the dome's azimuth, or a shutter part's altitude.
  if (command.size() == 11 && command.rfind(":DZ", 0) == 0) {
    if (auto azimuth = Number(command.substr(3, 7))) state_.parts[0].azimuth = *azimuth;
    return "1";
  }
  if (command.rfind(":DA", 0) == 0 && (command.size() == 11 || command.size() == 12)) {
    const std::size_t p = command.size() == 12 ? 1 : 0;
    if (auto altitude = Number(command.substr(command.size() - 8, 7))) state_.parts[p].altitude = *altitude;
    return "1";
  }
  // The rest of the panel's commands (shutters of the other types, curtain, sync) are only taken.
  static const char* const kTaken[] = {":DO0#", ":DO1#", ":DO2#", ":DO3#", ":DO4#", ":DO5#", ":DD#", ":DC#"};
  for (const char* taken : kTaken)
    if (command == taken) return "1";
  return std::nullopt;
}

}  // namespace astrovane::sim
