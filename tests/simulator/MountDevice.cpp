#include "tests/simulator/MountDevice.h"

#include <chrono>

namespace astrovane::sim {
namespace {
// Milliseconds since 2000-01-01 12:00 UTC.
long long MillisecondsSinceJ2000() {
  using namespace std::chrono;
  const long long unixMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return unixMs - 946728000000LL;
}
}  // namespace

MountDevice::MountDevice(int modelCode) : SimulatedDevice(Identity{modelCode, 0, 0, 100}) {}

MountState MountDevice::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void MountDevice::SetState(const MountState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

std::optional<std::string> MountDevice::HandleCommand(const std::string& command) {
  const MountState& s = state_;
  if (command == ":FW1#") return s.firmware1;
  if (command == ":FW2#") return s.firmware2;
  if (command == ":GLS#")
    return Digits(s.longitude, 8, true) + Digits(s.latitude + 32400000, 8) + Digits(s.gps, 1) +
           Digits(s.systemStatus, 1) + Digits(s.trackingRate, 1) + Digits(s.centeringRate, 1) + "0" +
           (s.northernHemisphere ? "1" : "0") + "#";
  if (command == ":GUT#")
    return Digits(s.utcOffsetMinutes, 3, true) + (s.daylightSaving ? "1" : "0") +
           Digits(MillisecondsSinceJ2000() + s.clockOffsetMs, 13) + "#";
  if (command == ":GEP#")
    return Digits(s.declination, 8, true) + Digits(s.rightAscension, 9) + Digits(s.pierSide, 1) +
           Digits(s.pointingState, 1) + "#";
  if (command == ":GAC#") return Digits(s.altitude, 8, true) + Digits(s.azimuth, 9) + "#";
  return std::nullopt;
}

}  // namespace astrovane::sim
