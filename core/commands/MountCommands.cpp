/*
 * Formats mount commands as text: a colon, a code, any digits in fixed width, and a hash sign.
 * Angles travel as whole hundredths of an arcsecond, which CentiArcseconds makes from degrees;
 * right ascension and azimuth are wrapped into one circle before they are written, while the
 * signed angles are written as given. The functions keep no state. Many of these texts also serve
 * as keys of the mount's command table, so changing one here changes its key too.
 */
#include "core/commands/MountCommands.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/Numbers.h"

namespace astrovane::mountcmd {
namespace {

// Adding 1 before the negation avoids overflow for the smallest 64-bit value, whose positive
// counterpart does not fit a signed integer. For -5 the steps give 4, then 5.
std::uint64_t Magnitude(std::int64_t value) {
  return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

std::string Digits(std::int64_t value, int width) { return num::PadDecimal(value, width); }
// The sign comes apart from the magnitude, so even a zero can be given as negative, which a plain
// integer cannot express.
std::string Signed(bool negative, std::uint64_t magnitude, int width) {
  return num::SignedPadDecimal(negative, magnitude, width);
}
std::string Signed(std::int64_t value, int width) { return num::SignedPadDecimal(value, width); }

std::string Frame(std::string_view body) { return fmt::format(":{}#", body); }
std::string OnOff(std::string_view prefix, bool on) { return fmt::format(":{}{}#", prefix, on ? '1' : '0'); }

}  // namespace

std::int64_t CentiArcseconds(double degrees) {
  // Rounds instead of truncating, by the current rounding mode (ties to even by default); 1.5
  // degrees gives 540000. The input must be finite and fit 64 bits after scaling, as the cast is
  // undefined otherwise.
  return static_cast<std::int64_t>(std::nearbyint(degrees * static_cast<double>(kCentiArcsecondsPerDegree)));
}

std::int64_t WrapCircle(std::int64_t centiArcseconds) {
  // The remainder takes the sign of the dividend, so a negative one needs a circle added: -1
  // becomes 129599999. A full circle becomes 0.
  const std::int64_t wrapped = centiArcseconds % kCentiArcsecondsPerCircle;
  return wrapped < 0 ? wrapped + kCentiArcsecondsPerCircle : wrapped;
}

std::string GetLocationAndStatus() { return ":GLS#"; }
std::string GetTime() { return ":GUT#"; }
std::string GetEquatorial() { return ":GEP#"; }
std::string GetHorizontal() { return ":GAC#"; }
std::string GetGuidingRates() { return ":AG#"; }
std::string GetCustomTrackingRate() { return ":GTR#"; }
std::string GetAltitudeLimit() { return ":GAL#"; }
std::string GetMeridianTreatment() { return ":GMT#"; }
std::string GetMaximumSlewRate() { return ":GSR#"; }
std::string GetGuidingFilter() { return ":GGF#"; }
std::string GetPecDataIntegrity() { return ":GPE#"; }
std::string GetPecRecordState() { return ":GPR#"; }
std::string GetParkPosition() { return ":GPC#"; }
std::string GetPointingModelTerm(int index) { return ":GMM" + Digits(index, 2) + "#"; }
std::string GetMainboardFirmware() { return ":FW1#"; }
std::string GetAxisBoardFirmware() { return ":FW2#"; }

std::string Move(Direction direction) {
  switch (direction) {
    case Direction::North: return ":mn#";
    case Direction::South: return ":ms#";
    case Direction::East: return ":me#";
    case Direction::West: return ":mw#";
  }
  // Reached only with a value outside the four directions, and then gives an empty text.
  return {};
}
std::string Stop() { return ":Q#"; }
std::string StopRightAscension() { return ":qR#"; }
std::string StopDeclination() { return ":qD#"; }
std::string SetCenteringRate(int rate) { return ":SR" + Digits(rate, 1) + "#"; }

// Wrapping keeps the value between 0 and 129599999, which fits the nine digits.
std::string SetTargetRightAscension(std::int64_t centiArcseconds) {
  return ":SRA" + Digits(WrapCircle(centiArcseconds), 9) + "#";
}
// Not wrapped, because the sign tells the side of the equator; 90 degrees is 32400000, which fills
// the eight digits.
std::string SetTargetDeclination(std::int64_t centiArcseconds) { return ":Sd" + Signed(centiArcseconds, 8) + "#"; }
std::string SetTargetAzimuth(std::int64_t centiArcseconds) {
  return ":Sz" + Digits(WrapCircle(centiArcseconds), 9) + "#";
}
std::string SetTargetAltitude(std::int64_t centiArcseconds) { return ":Sa" + Signed(centiArcseconds, 8) + "#"; }
std::string SlewToTarget(bool normalPointing) { return normalPointing ? ":MS1#" : ":MS2#"; }
std::string SlewToHorizontalTarget() { return ":MSS#"; }
std::string SyncToTarget() { return ":CM#"; }
std::string CheckTargetPointing() { return ":QAP#"; }

std::string Park() { return ":MP1#"; }
std::string Unpark() { return ":MP0#"; }
std::string SetParkAzimuth(std::int64_t centiArcseconds) {
  return ":SPA" + Digits(WrapCircle(centiArcseconds), 9) + "#";
}
// Has no place for a sign, unlike SetTargetAltitude, so the caller must pass an altitude that is
// not negative.
std::string SetParkAltitude(std::int64_t centiArcseconds) { return ":SPH" + Digits(centiArcseconds, 8) + "#"; }
std::string GotoZeroPosition() { return ":MH#"; }
std::string SearchZeroPosition() { return ":MSH#"; }
std::string SetZeroPosition() { return ":SZP#"; }
std::string ConfirmZeroPositionCorrection() { return ":SZC#"; }
std::string CalibrateRightAscensionEncoder() { return ":ECP1#"; }
std::string CalibrateDeclinationEncoder() { return ":ECP2#"; }

std::string SetTracking(bool on) { return OnOff("ST", on); }
std::string SetTrackingRate(int code) { return ":RT" + Digits(code, 1) + "#"; }
std::string SetCustomTrackingRate(int rate) { return ":RR" + Digits(rate, 5) + "#"; }

// One day after the epoch is 86400000, sent as ":SUT0000086400000#".
std::string SetTime(std::int64_t millisecondsSinceJ2000) { return ":SUT" + Digits(millisecondsSinceJ2000, 13) + "#"; }
std::string SetUtcOffset(int minutes) { return ":SG" + Signed(minutes, 3) + "#"; }
std::string SetDaylightSaving(bool on) { return OnOff("SDS", on); }
// The flag alone decides the sign, and a sign on magnitude is dropped: false with -3600 is written
// as plus 3600.
std::string SetLongitude(bool negative, std::int64_t magnitude) {
  return ":SLO" + Signed(negative, Magnitude(magnitude), 8) + "#";
}
std::string SetLongitude(std::int64_t centiArcseconds) { return ":SLO" + Signed(centiArcseconds, 8) + "#"; }
std::string SetLatitude(bool negative, std::int64_t magnitude) {
  return ":SLA" + Signed(negative, Magnitude(magnitude), 8) + "#";
}
std::string SetLatitude(std::int64_t centiArcseconds) { return ":SLA" + Signed(centiArcseconds, 8) + "#"; }
std::string SetHemisphere(bool northern) { return OnOff("SHE", northern); }

// The two rates stand side by side without a separator, so each must fit two digits: 50 and 5 give
// ":RG5005#".
std::string SetGuidingRates(int rightAscension, int declination) {
  return ":RG" + Digits(rightAscension, 2) + Digits(declination, 2) + "#";
}
std::string SetAltitudeLimit(int degrees) { return ":SAL" + Signed(degrees, 2) + "#"; }
std::string SetMeridianTreatment(int value) { return ":SMT" + Digits(value, 3) + "#"; }
std::string SetMaximumSlewRate(int rate) { return ":MSR" + Digits(rate, 1) + "#"; }
std::string SetGuidingFilter(bool on) { return OnOff("SGF", on); }
std::string ResetAllSettings() { return ":RAS#"; }
std::string SwitchMountMode() { return ":SOM#"; }
std::string ClearPointingModel() { return ":SMM+000000099#"; }

std::string SetPecRecording(bool on) { return OnOff("SPR", on); }
std::string SetPecPlayback(bool on) { return OnOff("SPP", on); }

std::string PulseGuide(std::int32_t durationMs, bool rightAscension) {
  // The sign of the duration picks the letter and is then left out of the digits: for right
  // ascension, 500 gives ":ZS00500#" and -500 gives ":ZQ00500#". Zero takes the same letter as a
  // negative duration.
  const char* prefix = rightAscension ? (durationMs > 0 ? "ZS" : "ZQ") : (durationMs > 0 ? "ZE" : "ZC");
  return Frame(fmt::format("{}{:05}", prefix, Magnitude(durationMs)));
}

std::string CalibrationGuide(Direction direction, std::string_view parameters) {
  // The last letters are those PulseGuide uses. West is the fall-through, so a value outside the
  // four directions would give its prefix too. The parameters are copied unchanged, so the caller
  // must format them.
  const char* prefix = direction == Direction::North   ? "ZGE"
                       : direction == Direction::South ? "ZGC"
                       : direction == Direction::East  ? "ZGS"
                                                       : "ZGQ";
  return Frame(std::string(prefix) + std::string(parameters));
}

}  // namespace astrovane::mountcmd
