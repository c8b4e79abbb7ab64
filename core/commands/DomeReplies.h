#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The dome's replies read into values. Each decoder checks the layout only; the caller judges the
// values and refuses what it cannot show.
namespace astrovane::domecmd {

// ":DB#" / ":DB1#" of dome types 1, 2, 4 and 5, 17 characters: the shutter's altitude (sign + 6 digits)
// and the azimuth (7 digits), both in arcseconds, the state digit, the slaved digit (1 slaved), "#".
struct StatusReply {
  std::int32_t altitude = 0;
  std::int32_t azimuth = 0;
  int state = 0;
  int slaved = 0;
};
std::optional<StatusReply> ParseStatus(std::string_view reply);

// ":DX#" of type 3 and ":DB#" / ":DB1#" of type 6: one state digit and "#".
std::optional<int> ParseShutterState(std::string_view reply);

// ":FW3#", 7 characters: a six-character date field and "#". The field is kept as sent; its number is
// empty when it does not parse.
struct FirmwareReply {
  std::string dateText;
  std::optional<std::int32_t> date;
};
std::optional<FirmwareReply> ParseFirmware(std::string_view reply);

}  // namespace astrovane::domecmd
