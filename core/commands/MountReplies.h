#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The mount's replies read into values, beside the commands that ask for them. Each decoder gives
// nothing for a reply it cannot read, and the caller keeps what it had.
namespace astrovane::mountcmd {

// Exactly endIndex + 1 characters, "#" at endIndex, digits before it; with isSigned, character 0 must be
// "+" or "-" instead.
bool IsValidReply(std::string_view reply, int endIndex, bool isSigned);
// A reply that the exchange itself judged invalid comes back as blanks.
bool IsBlankReply(std::string_view reply);

// The reply to ":GMMnn#": the index echoed in two digits and the value in 0.01" in seven characters.
// The term in arcseconds when the echo matches index and the value is a plain number.
std::optional<double> ParsePointingModelTerm(int index, std::string_view reply);

// The reply to ":AG#": both rates 50 unless it is four digits and "#" with a right-ascension rate of
// 1..90 and a declination rate of 10..99.
struct GuidingRates {
  int rightAscension = 50;
  int declination = 50;
};
GuidingRates ParseGuidingRates(std::string_view reply);

// The reply to ":GPC#" (18 characters): altitude in eight characters, azimuth in nine, in degrees; each
// part that does not parse stays empty.
struct ParkPosition {
  std::optional<double> altitude;
  std::optional<double> azimuth;
};
ParkPosition ParseParkPosition(std::string_view reply);

std::optional<int> ParseMeridianTreatment(std::string_view reply);   // ":GMT#": three digits and "#"
std::optional<int> ParseCustomTrackingRate(std::string_view reply);  // ":GTR#": five digits and "#"
std::optional<int> ParseAltitudeLimit(std::string_view reply);       // ":GAL#": sign, two digits, "#"
std::optional<int> ParseMaximumSlewRate(std::string_view reply);     // ":GSR#": 7, 8 or 9 first
std::optional<int> ParsePointingCheck(std::string_view reply);       // ":QAP#": 0, 1 or 2 first
// ":GPE#" and ":GPR#": the first character's value as a digit, for any reply the exchange did not
// judge invalid.
std::optional<int> ParseStateDigit(std::string_view reply);
// ":GGF#": "0" off, anything else the exchange did not judge invalid on.
std::optional<int> ParseGuidingFilter(std::string_view reply);

// A target command as the relay saw it go out: ":SRA" + nine characters + "#" or ":Sd" + nine
// characters + "#", read back in degrees (characters that do not parse count as 0).
struct TargetCommand {
  bool rightAscension = false;
  double degrees = 0.0;
};
std::optional<TargetCommand> ParseTargetCommand(std::string_view command);
// The same for an alt-az target: ":Sz" + nine characters + "#" (azimuth) or ":Sa" + nine characters
// (sign and eight digits) + "#" (altitude).
struct HorizontalTargetCommand {
  bool azimuth = false;
  double degrees = 0.0;
};
std::optional<HorizontalTargetCommand> ParseHorizontalTargetCommand(std::string_view command);

// ---- the status replies: each decoder checks the layout and reads the fields as the mount sent them;
// the caller judges the values and says which one it refuses ----

// ":GLS#", 24 characters: longitude (sign + 8 digits, 0.01", east positive), latitude + 90° (8 digits,
// 0.01"), GPS state, system state, tracking rate code, centering rate, one unused digit, hemisphere
// (1 north), "#".
struct LocationAndStatusReply {
  std::int32_t longitude = 0;
  std::int32_t latitudeFromSouthPole = 0;
  int gps = 0;
  int state = 0;
  int trackingRate = 0;
  int centeringRate = 0;
  int hemisphere = 0;
};
std::optional<LocationAndStatusReply> ParseLocationAndStatus(std::string_view reply);

// ":GUT#", 19 characters: the offset from UTC in minutes (sign + 3 digits), daylight saving (1 digit),
// the milliseconds since J2000.0 (13 digits), "#".
struct TimeReply {
  std::string utcOffsetText;  // the four characters as sent, shown as they are
  std::int32_t utcOffsetMinutes = 0;
  int daylightSaving = 0;
  double millisecondsSinceJ2000 = 0.0;
};
std::optional<TimeReply> ParseTime(std::string_view reply);

// ":GEP#", 21 characters: declination (sign + 8 digits, 0.01"), right ascension (9 digits, 0.01"), pier
// side (0 east, 1 west, 2 neither), pointing (1 normal), "#".
struct EquatorialReply {
  std::int32_t declination = 0;
  std::int32_t rightAscension = 0;
  int pierSide = 0;
  int pointing = 0;
};
std::optional<EquatorialReply> ParseEquatorial(std::string_view reply);

// ":GAC#", 19 characters: altitude (sign + 8 digits, 0.01") and azimuth (9 digits, 0.01"), "#".
struct HorizontalReply {
  std::int32_t altitude = 0;
  std::int32_t azimuth = 0;
  bool AltitudeInRange() const { return altitude >= -kMaxAltitude && altitude <= kMaxAltitude; }
  bool AzimuthInRange() const { return azimuth >= 0 && azimuth < kCircle; }
  static constexpr std::int32_t kMaxAltitude = 32400000;  // 90°
  static constexpr std::int32_t kCircle = 129600000;      // 360°
};
std::optional<HorizontalReply> ParseHorizontal(std::string_view reply);

// A date field of a firmware reply: the six characters as sent (they are shown and stored as they
// are) and their yymmdd number, empty when they do not read as one.
struct FirmwareDate {
  std::string text;
  std::optional<std::int32_t> number;
};
// The two dates of a ":FW1#" (main board, hand controller) / ":FW2#" (the two axis boards) reply, 13
// characters.
struct FirmwareDates {
  FirmwareDate first;
  FirmwareDate second;
};
std::optional<FirmwareDates> ParseFirmwareDates(std::string_view reply);

}  // namespace astrovane::mountcmd
