#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace astrovane {

// The four device kinds; the focuser and its optional rotator share the Focuser link.
enum class CommunicationDevice : std::int32_t { Mount = 0, Dome = 1, Focuser = 2, FilterWheel = 3 };

inline constexpr std::array<CommunicationDevice, 4> kAllDevices = {
    CommunicationDevice::Mount, CommunicationDevice::Dome, CommunicationDevice::Focuser,
    CommunicationDevice::FilterWheel};

// The member name as written into log lines: "Mount", "Dome", "Focuser", "FilterWheel".
inline const char* DeviceName(CommunicationDevice device) {
  switch (device) {
    case CommunicationDevice::Dome: return "Dome";
    case CommunicationDevice::Focuser: return "Focuser";
    case CommunicationDevice::FilterWheel: return "FilterWheel";
    default: return "Mount";
  }
}

// The failure-log place of one link's step, "Mount device connection": the four links share the code,
// and one link's failure must not silence another's.
inline std::string DevicePlace(CommunicationDevice device, const char* step) {
  return std::string(DeviceName(device)) + " " + step;
}

inline int DeviceIndex(CommunicationDevice device) {
  const int i = static_cast<int>(device);
  return (i >= 0 && i <= 3) ? i : 0;
}

}  // namespace astrovane
