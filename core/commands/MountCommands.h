#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Every command the program sends to the mount, in one place: the windows, the relay and the Alpaca
// telescope build their texts here, so a number is rounded, wrapped and padded one way only.
// Angles travel as whole hundredths of an arcsecond (360000 per degree); CentiArcseconds gives the
// one rounding rule.
namespace astrovane::mountcmd {

inline constexpr std::int64_t kCentiArcsecondsPerDegree = 360000;
inline constexpr std::int64_t kCentiArcsecondsPerCircle = 360 * kCentiArcsecondsPerDegree;

// Degrees to the nearest 0.01", halves to even. The value must be finite and far inside the range of
// a 64-bit integer; callers check their input first.
std::int64_t CentiArcseconds(double degrees);
// An angle of the circle taken into 0 .. 129599999: a value that rounds to 360° is 0°, not 360°.
std::int64_t WrapCircle(std::int64_t centiArcseconds);

// ---- reply lengths of the queries and of the commands that answer with more than "0"/"1" ----
inline constexpr int kAcceptedReplyLength = 1;  // "1" accepted, "0" refused
inline constexpr int kLocationAndStatusReplyLength = 24;
inline constexpr int kTimeReplyLength = 19;
inline constexpr int kEquatorialReplyLength = 21;
inline constexpr int kHorizontalReplyLength = 19;
inline constexpr int kGuidingRatesReplyLength = 5;
inline constexpr int kCustomTrackingRateReplyLength = 6;
inline constexpr int kAltitudeLimitReplyLength = 4;
inline constexpr int kMeridianTreatmentReplyLength = 4;
inline constexpr int kMaximumSlewRateReplyLength = 2;
inline constexpr int kGuidingFilterReplyLength = 1;
inline constexpr int kPecDataReplyLength = 1;
inline constexpr int kPecRecordStateReplyLength = 1;
inline constexpr int kParkPositionReplyLength = 18;
inline constexpr int kPointingModelTermReplyLength = 10;
inline constexpr int kPointingCheckReplyLength = 2;
inline constexpr int kFirmwareReplyLength = 13;

// ---- status queries ----
std::string GetLocationAndStatus();  // ":GLS#"
std::string GetTime();               // ":GUT#"
std::string GetEquatorial();         // ":GEP#"
std::string GetHorizontal();         // ":GAC#"
std::string GetGuidingRates();       // ":AG#"
std::string GetCustomTrackingRate(); // ":GTR#"
std::string GetAltitudeLimit();      // ":GAL#"
std::string GetMeridianTreatment();  // ":GMT#"
std::string GetMaximumSlewRate();    // ":GSR#"
std::string GetGuidingFilter();      // ":GGF#"
std::string GetPecDataIntegrity();   // ":GPE#"
std::string GetPecRecordState();     // ":GPR#"
std::string GetParkPosition();       // ":GPC#"
// ":GMM" + the term's index in two digits + "#", for the terms 0 to 12.
inline constexpr int kPointingModelTermCount = 13;
std::string GetPointingModelTerm(int index);
// ":FW1#" (main board and hand controller) or ":FW2#" (the two axis boards).
std::string GetMainboardFirmware();
std::string GetAxisBoardFirmware();

// ---- motion ----
enum class Direction { North, South, East, West };
std::string Move(Direction direction);  // ":mn#", ":ms#", ":me#", ":mw#"
std::string Stop();                     // ":Q#", both axes
std::string StopRightAscension();       // ":qR#"
std::string StopDeclination();          // ":qD#"
inline constexpr int kMoveReplyLength = 0;  // the direction commands have no reply
// ":SR" + the centering rate 1..9 + "#".
std::string SetCenteringRate(int rate);

// ---- targets, slews and syncs ----
// ":SRA" + nine digits + "#"; the angle is wrapped into the circle first.
std::string SetTargetRightAscension(std::int64_t centiArcseconds);
// ":Sd" + sign + eight digits + "#".
std::string SetTargetDeclination(std::int64_t centiArcseconds);
// ":Sz" + nine digits + "#"; wrapped into the circle like the right ascension.
std::string SetTargetAzimuth(std::int64_t centiArcseconds);
// ":Sa" + sign + eight digits + "#".
std::string SetTargetAltitude(std::int64_t centiArcseconds);
std::string SlewToTarget(bool normalPointing);  // ":MS1#" normal, ":MS2#" counterweight up
std::string SlewToHorizontalTarget();           // ":MSS#"
std::string SyncToTarget();                     // ":CM#"
std::string CheckTargetPointing();              // ":QAP#"

// ---- park and zero position ----
std::string Park();                       // ":MP1#"
std::string Unpark();                     // ":MP0#"
// ":SPA" + nine digits + "#", wrapped into the circle.
std::string SetParkAzimuth(std::int64_t centiArcseconds);
// ":SPH" + eight digits + "#" (a negative count keeps its "-" before the digits).
std::string SetParkAltitude(std::int64_t centiArcseconds);
std::string GotoZeroPosition();           // ":MH#"
std::string SearchZeroPosition();         // ":MSH#"
std::string SetZeroPosition();            // ":SZP#"
std::string ConfirmZeroPositionCorrection();  // ":SZC#"
std::string CalibrateRightAscensionEncoder(); // ":ECP1#"
std::string CalibrateDeclinationEncoder();    // ":ECP2#"

// ---- tracking ----
std::string SetTracking(bool on);  // ":ST1#" / ":ST0#"
// ":RT" + code + "#": 0 sidereal, 1 lunar, 2 solar, 4 custom, 5 half sidereal.
std::string SetTrackingRate(int code);
// ":RR" + the custom rate in five digits + "#".
std::string SetCustomTrackingRate(int rate);

// ---- time and site ----
// ":SUT" + the UTC milliseconds since J2000.0 in thirteen digits (a "-" before them when negative) + "#".
std::string SetTime(std::int64_t millisecondsSinceJ2000);
// The mount's clock field has thirteen digits and no sign: from J2000.0 (2000-01-01 12:00 UTC) to
// 9,999,999,999,999 ms after it (2316-11-21 05:46:39.999 UTC). A time outside breaks every later
// ":GUT#" reply, so it is never sent.
inline constexpr std::int64_t kMountClockLastMilliseconds = 9'999'999'999'999;
constexpr bool MountClockHolds(std::int64_t millisecondsSinceJ2000) {
  return millisecondsSinceJ2000 >= 0 && millisecondsSinceJ2000 <= kMountClockLastMilliseconds;
}
// ":SG" + sign + the offset from UTC in minutes, three digits + "#".
std::string SetUtcOffset(int minutes);
std::string SetDaylightSaving(bool on);  // ":SDS1#" / ":SDS0#"
// ":SLO" / ":SLA" + sign + eight digits + "#". The sign is given apart from the magnitude, as a
// typed "-00°00’00.00”" keeps its minus.
std::string SetLongitude(bool negative, std::int64_t magnitude);
std::string SetLongitude(std::int64_t centiArcseconds);
std::string SetLatitude(bool negative, std::int64_t magnitude);
std::string SetLatitude(std::int64_t centiArcseconds);
std::string SetHemisphere(bool northern);  // ":SHE1#" north / ":SHE0#" south

// ---- settings ----
// ":RG" + the right-ascension and declination guiding rates in two digits each + "#".
std::string SetGuidingRates(int rightAscension, int declination);
// ":SAL" + sign + the limit in degrees, two digits + "#".
std::string SetAltitudeLimit(int degrees);
// ":SMT" + three digits + "#".
std::string SetMeridianTreatment(int value);
// ":MSR" + the rate + "#".
std::string SetMaximumSlewRate(int rate);
std::string SetGuidingFilter(bool on);  // ":SGF1#" / ":SGF0#"
std::string ResetAllSettings();         // ":RAS#"
std::string SwitchMountMode();          // ":SOM#"
std::string ClearPointingModel();       // ":SMM+000000099#"

// ---- periodic error correction ----
std::string SetPecRecording(bool on);  // ":SPR1#" / ":SPR0#"
std::string SetPecPlayback(bool on);   // ":SPP1#" / ":SPP0#"

// ---- guiding ----
// A guide pulse: ":ZS"/":ZQ" (right ascension, positive/negative), ":ZE"/":ZC" (declination), then
// |durationMs| in five digits and "#".
std::string PulseGuide(std::int32_t durationMs, bool rightAscension);
// A calibration nudge of the guider: ":ZGE" north, ":ZGC" south, ":ZGS" east, ":ZGQ" west, then the
// caller's parameters and "#". The caller checks that the result is one command frame.
std::string CalibrationGuide(Direction direction, std::string_view parameters);

}  // namespace astrovane::mountcmd
