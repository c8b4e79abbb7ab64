#pragma once
#include <optional>
#include <string_view>

// The identification reply that every device of the line gives in the same layout.
namespace astrovane::devicecmd {

// ":DeviceInfo#", 13 characters: the mount model (4 digits), the dome type (2), the accessory code (2:
// focuser 2-5, filter wheel 98 or 99) and the oldest program version the device works with (4). Each
// field is given when it reads as a number; the link's identification judges what it means.
struct DeviceInfoReply {
  std::optional<int> mountModel;
  std::optional<int> domeType;
  std::optional<int> accessoryCode;
  std::optional<int> minimumProgramVersion;
};
// Nothing for a reply of another length.
std::optional<DeviceInfoReply> ParseDeviceInfo(std::string_view reply);

}  // namespace astrovane::devicecmd
