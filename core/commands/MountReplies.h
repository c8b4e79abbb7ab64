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

// ":GMM" + two digits + "#": the term's index, when the command is one.
std::optional<int> PointingModelTermIndex(std::string_view command);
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

// The two six-digit dates of a ":FW1#" / ":FW2#" reply (13 characters).
struct FirmwareDates {
  std::string first;
  std::string second;
};
std::optional<FirmwareDates> ParseFirmwareDates(std::string_view reply);

}  // namespace astrovane::mountcmd
