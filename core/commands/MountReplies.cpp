/*
 * Turns fixed-width reply text from the mount, and target commands read back, into values by
 * cutting fields at fixed character offsets. Where IsValidReply has accepted the layout, the
 * fields are known to hold digits and their conversions are dereferenced without another test; the
 * remaining decoders check the length or first character and deal with a failed conversion
 * themselves. Nothing is kept between calls, so the decoders can run in any order.
 */
#include "core/commands/MountReplies.h"

#include "platform/Numbers.h"

namespace astrovane::mountcmd {
namespace {

// The caller must have checked the length first, because substr throws when start lies past the
// end. Nine digits are the widest field read here, and 999999999 still fits in 32 bits.
std::optional<int> Number(std::string_view reply, std::size_t start, std::size_t count) {
  return num::ParseInt32(std::string(reply.substr(start, count)));
}

}  // namespace

bool IsValidReply(std::string_view reply, int endIndex, bool isSigned) {
  // The negative test has to come first: -1 cast to size_t and increased by one wraps to 0, which
  // would match an empty reply and let the next line read outside it.
  if (endIndex < 0 || reply.size() != static_cast<std::size_t>(endIndex) + 1) return false;
  if (reply[static_cast<std::size_t>(endIndex)] != '#') return false;
  for (int i = 0; i < endIndex; ++i) {
    const char c = reply[static_cast<std::size_t>(i)];
    if (i == 0 && isSigned) {
      if (c != '+' && c != '-') return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

bool IsBlankReply(std::string_view reply) {
  return !reply.empty() && reply.find_first_not_of(' ') == std::string_view::npos;
}

std::optional<double> ParsePointingModelTerm(int index, std::string_view reply) {
  if (reply.size() != 10) return std::nullopt;
  // Characters 0 and 1 are the echo and 2 to 8 the value. Comparing the echo with index keeps a
  // late answer for another term from being taken for this one.
  const auto echo = Number(reply, 0, 2);
  const std::string valueText(reply.substr(2, 7));
  if (!echo || *echo != index || valueText.find(',') != std::string::npos) return std::nullopt;
  const auto value = num::ParseFiniteDouble(valueText);
  if (!value) return std::nullopt;
  // The value counts hundredths of an arcsecond, so "0001234" becomes 12.34.
  return *value / 100.0;
}

// Both rates are read as one number and split: "4530#" gives 4530 / 100 = 45 and 4530 % 100 = 30.
// The range tests differ in effect: "0045#" replaces the right-ascension rate alone and yields 50
// and 45, while "3005#" fails on declination 5 and puts both back to 50.
GuidingRates ParseGuidingRates(std::string_view reply) {
  GuidingRates rates;
  if (!IsValidReply(reply, 4, false)) return rates;
  const int v = *Number(reply, 0, 4);
  rates.rightAscension = v / 100;
  if (rates.rightAscension < 1 || rates.rightAscension > 90) rates.rightAscension = 50;
  rates.declination = v % 100;
  if (rates.declination < 10 || rates.declination > 99) rates = GuidingRates{};
  return rates;
}

ParkPosition ParseParkPosition(std::string_view reply) {
  ParkPosition position;
  if (reply.size() != 18) return position;
  // The parts are converted independently, so one can be set while the other stays empty.
  // "16200000" / 360000 gives an altitude of 45 degrees.
  if (const auto alt = Number(reply, 0, 8)) position.altitude = *alt / 360000.0;
  if (const auto az = Number(reply, 8, 9)) position.azimuth = *az / 360000.0;
  return position;
}

std::optional<int> ParseMeridianTreatment(std::string_view reply) {
  if (!IsValidReply(reply, 3, false)) return std::nullopt;
  return Number(reply, 0, 3);
}

std::optional<int> ParseCustomTrackingRate(std::string_view reply) {
  if (!IsValidReply(reply, 5, false)) return std::nullopt;
  return Number(reply, 0, 5);
}

std::optional<int> ParseAltitudeLimit(std::string_view reply) {
  if (!IsValidReply(reply, 3, true)) return std::nullopt;
  return Number(reply, 0, 3);
}

std::optional<int> ParseMaximumSlewRate(std::string_view reply) {
  if (reply.empty() || reply[0] < '7' || reply[0] > '9') return std::nullopt;
  return reply[0] - '0';
}

std::optional<int> ParsePointingCheck(std::string_view reply) {
  if (reply.empty() || reply[0] < '0' || reply[0] > '2') return std::nullopt;
  return reply[0] - '0';
}

std::optional<int> ParseStateDigit(std::string_view reply) {
  if (reply.empty() || IsBlankReply(reply)) return std::nullopt;
  return reply[0] - '0';
}

// The whole reply is compared, not just its first character as in ParseStateDigit.
std::optional<int> ParseGuidingFilter(std::string_view reply) {
  if (reply.empty() || IsBlankReply(reply)) return std::nullopt;
  return reply == "0" ? 0 : 1;
}

// The two prefixes differ in length, so the total length and the start of the number differ too: 4
// + 9 + 1 = 14 for ":SRA" and 3 + 9 + 1 = 13 for ":Sd". ":SRA054000000#" gives 54000000 / 3600 /
// 100 = 150 degrees.
std::optional<TargetCommand> ParseTargetCommand(std::string_view command) {
  const bool ra = command.size() == 14 && command.substr(0, 4) == ":SRA";
  const bool dec = command.size() == 13 && command.substr(0, 3) == ":Sd";
  if (!ra && !dec) return std::nullopt;
  const std::int32_t value = Number(command, ra ? 4 : 3, 9).value_or(0);
  return TargetCommand{ra, value / 3600.0 / 100.0};
}

std::optional<HorizontalTargetCommand> ParseHorizontalTargetCommand(std::string_view command) {
  if (command.size() != 13) return std::nullopt;
  const bool azimuth = command.substr(0, 3) == ":Sz";
  if (!azimuth && command.substr(0, 3) != ":Sa") return std::nullopt;
  // For an altitude the nine characters include the sign: ":Sa-03600000#" reads as -3600000, which
  // is -10 degrees.
  const std::int32_t value = Number(command, 3, 9).value_or(0);
  return HorizontalTargetCommand{azimuth, value / 3600.0 / 100.0};
}

std::optional<LocationAndStatusReply> ParseLocationAndStatus(std::string_view reply) {
  if (!IsValidReply(reply, 23, true)) return std::nullopt;
  LocationAndStatusReply r;
  r.longitude = *Number(reply, 0, 9);
  // This field is shifted by 90 degrees and so needs no sign: 32400000 stands for the equator.
  r.latitudeFromSouthPole = *Number(reply, 9, 8);
  r.gps = reply[17] - '0';
  r.state = reply[18] - '0';
  r.trackingRate = reply[19] - '0';
  r.centeringRate = reply[20] - '0';
  r.hemisphere = reply[22] - '0';
  return r;
}

std::optional<TimeReply> ParseTime(std::string_view reply) {
  if (!IsValidReply(reply, 18, true)) return std::nullopt;
  TimeReply r;
  r.utcOffsetText = std::string(reply.substr(0, 4));
  r.utcOffsetMinutes = *Number(reply, 0, 4);
  r.daylightSaving = reply[4] - '0';
  // Thirteen digits do not fit in 32 bits. A double holds whole numbers exactly up to 2^53, about
  // 9.0e15, so no millisecond is lost.
  r.millisecondsSinceJ2000 = *num::ParseFiniteDouble(std::string(reply.substr(5, 13)));
  return r;
}

std::optional<EquatorialReply> ParseEquatorial(std::string_view reply) {
  if (!IsValidReply(reply, 20, true)) return std::nullopt;
  EquatorialReply r;
  r.declination = *Number(reply, 0, 9);
  r.rightAscension = *Number(reply, 9, 9);
  r.pierSide = reply[18] - '0';
  r.pointing = reply[19] - '0';
  return r;
}

std::optional<HorizontalReply> ParseHorizontal(std::string_view reply) {
  if (!IsValidReply(reply, 18, true)) return std::nullopt;
  HorizontalReply r;
  r.altitude = *Number(reply, 0, 9);
  r.azimuth = *Number(reply, 9, 9);
  return r;
}

std::optional<FirmwareDates> ParseFirmwareDates(std::string_view reply) {
  if (reply.size() != 13) return std::nullopt;
  // The text is kept even when its number does not parse, so a date can still be shown as sent.
  auto date = [&](std::size_t start) {
    return FirmwareDate{std::string(reply.substr(start, 6)), Number(reply, start, 6)};
  };
  return FirmwareDates{date(0), date(6)};
}

}  // namespace astrovane::mountcmd
