#pragma once
#include <string>
#include <string_view>

// Every command the program sends to the dome. Dome types 2, 4 and 6 move their shutter with ":DD#",
// ":DC#" and ":DQ#"; the others with ":DO1#", ":DO0#" and ":DO2#".
namespace astrovane::domecmd {

inline constexpr int kAcceptedReplyLength = 1;
inline constexpr int kStatusReplyLength = 17;
inline constexpr int kShutterStateReplyLength = 2;
inline constexpr int kShutterPartStateReplyLength = 2;  // dome type 6
inline constexpr int kFirmwareReplyLength = 7;

// ---- the shutter, by dome type ----
std::string OpenShutter(int domeType);
std::string CloseShutter(int domeType);
std::string StopShutter(int domeType);

// ---- rotation (types 1 and 5) ----
std::string RotateWest();    // ":DW#"
std::string RotateEast();    // ":DE#"
std::string StopRotation();  // ":DQ#"
std::string Sync();          // ":DY#", type 1
// ":DZ" + the target azimuth in arcseconds, seven digits + "#".
std::string SlewToAzimuth(int arcseconds);
std::string SetSlaved(bool on);  // ":DS1#" / ":DS0#"

// ---- the second shutter part of a two-part dome (types 2 and 6) ----
std::string OpenSecondShutter();   // ":DD1#"
std::string CloseSecondShutter();  // ":DC1#"
std::string StopSecondShutter();   // ":DQ1#"
// ":DA" (part 1) or ":DA1" (part 2) + sign + the target altitude in arcseconds, six digits + "#".
std::string SlewShutterToAltitude(int part, bool negative, int arcseconds);

// ---- the curtain (type 5) ----
std::string CollapseCurtain();  // ":DO3#"
std::string ExpandCurtain();    // ":DO4#"
std::string StopCurtain();      // ":DO5#"

// ---- queries ----
// ":DB#" (part 0) or ":DB1#" (part 1).
std::string GetStatus(int part);
std::string GetShutterState();  // ":DX#", type 3
std::string GetFirmware();      // ":FW3#"

// Whether the mount/dome relay sends a command to the dome rather than to the mount.
bool IsDomeCommand(std::string_view command);

}  // namespace astrovane::domecmd
