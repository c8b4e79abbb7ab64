#pragma once
#include <string>

// The command every device of the line answers the same way: the identification that names the model,
// the dome type or the accessory and the program version it needs.
namespace astrovane::devicecmd {

std::string GetDeviceInfo();  // ":DeviceInfo#"
inline constexpr int kDeviceInfoReplyLength = 13;

}  // namespace astrovane::devicecmd
