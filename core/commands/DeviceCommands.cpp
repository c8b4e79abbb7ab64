/*
 * Returns the fixed text of the identification query that devices share.
 */
#include "core/commands/DeviceCommands.h"

namespace astrovane::devicecmd {

std::string GetDeviceInfo() { return ":DeviceInfo#"; }

}  // namespace astrovane::devicecmd
