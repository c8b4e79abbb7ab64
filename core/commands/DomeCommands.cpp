/*
 * Builds the dome's command texts and holds the test for commands that go to the dome. Opening,
 * closing and stopping the shutter depend on the dome type, which the caller passes each time. The
 * encoders do not check that a command suits the dome type or that a value fits its digits.
 */
#include "core/commands/DomeCommands.h"

#include <fmt/format.h>

#include "core/commands/DeviceCommands.h"

namespace astrovane::domecmd {
namespace {

bool MovesShutterByParts(int domeType) { return domeType == 2 || domeType == 4 || domeType == 6; }

}  // namespace

std::string OpenShutter(int domeType) { return MovesShutterByParts(domeType) ? ":DD#" : ":DO1#"; }
std::string CloseShutter(int domeType) { return MovesShutterByParts(domeType) ? ":DC#" : ":DO0#"; }
std::string StopShutter(int domeType) { return MovesShutterByParts(domeType) ? ":DQ#" : ":DO2#"; }

std::string RotateWest() { return ":DW#"; }
std::string RotateEast() { return ":DE#"; }
// The same text that StopShutter returns for types 2, 4 and 6.
std::string StopRotation() { return ":DQ#"; }
std::string Sync() { return ":DY#"; }
std::string SlewToAzimuth(int arcseconds) { return fmt::format(":DZ{:07}#", arcseconds); }
std::string SetSlaved(bool on) { return on ? ":DS1#" : ":DS0#"; }

std::string OpenSecondShutter() { return ":DD1#"; }
std::string CloseSecondShutter() { return ":DC1#"; }
std::string StopSecondShutter() { return ":DQ1#"; }
// The sign is passed apart from the size, so arcseconds must not be negative: part 2, negative,
// 3600 gives ":DA1-003600#".
std::string SlewShutterToAltitude(int part, bool negative, int arcseconds) {
  return fmt::format("{}{}{:06}#", part == 2 ? ":DA1" : ":DA", negative ? '-' : '+', arcseconds);
}

std::string CollapseCurtain() { return ":DO3#"; }
std::string ExpandCurtain() { return ":DO4#"; }
std::string StopCurtain() { return ":DO5#"; }

std::string GetStatus(int part) { return part == 0 ? ":DB#" : fmt::format(":DB{}#", part); }
std::string GetShutterState() { return ":DX#"; }
std::string GetFirmware() { return ":FW3#"; }

bool IsDomeCommand(std::string_view command) {
  // The identification query also begins with ":D", but other devices answer it too.
  if (command.empty() || command == devicecmd::GetDeviceInfo()) return false;
  // Matched by its whole text, because it lacks the ":D" start tested below.
  if (command == GetFirmware()) return true;
  return command.size() > 2 && command[0] == ':' && command[1] == 'D' &&
         std::string_view("ODCQYWESBX").find(command[2]) != std::string_view::npos;
}

}  // namespace astrovane::domecmd
