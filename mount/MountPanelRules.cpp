/*
 * Holds the Mount tab's rules as functions of their arguments, apart from controls and shared
 * status. A field check cuts the text by position, parses the parts and then tests ranges; on
 * failure it returns a result whose valid is not set. Date and time results feed
 * MountClockCommand, which makes no checks of its own, so callers must pass valid ones. Commands
 * are returned rather than sent, in the order they have to go out.
 */
#include "mount/MountPanelRules.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "astronomy/Astronomy.h"
#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "platform/Numbers.h"

namespace astrovane::mount {
using num::PadDecimal;
using num::SignedPadDecimal;

namespace {

struct ModelCaption {
  int code;
  const char* caption;
};
// Looked up by code from top to bottom, so the rows need no sorting (22 follows 14), but a
// repeated code would show the first row's caption.
constexpr ModelCaption kModelCaptions[] = {
    {10, "Nocturo EQ Mode"},        {11, "Nocturo AA Mode"},          {12, "Dravin12 EQ Mode"},
    {13, "Dravin12 AA Mode"},       {14, "Dravin19 EQ Mode"},         {22, "Dravin19 AA Mode"},
    {15, "Ostrel13"},               {16, "Ostrel13-HR"},              {17, "Dravin25 K/T EQ Mode"},
    {18, "Dravin25 K/T-HR EQ Mode"},{19, "Dravin25 K/T AA Mode"},     {20, "Dravin25 K/T-HR AA Mode"},
    {25, "Ostrel34"},               {30, "Ostrel34-HR"},              {26, "Torvel22"},
    {27, "Torvel22-HR"},            {28, "Quarlo24"},                 {29, "Quarlo24-HR"},
    {31, "Dravin33 EQ Mode"},       {32, "Dravin33-HR EQ Mode"},      {33, "Dravin33 AA Mode"},
    {34, "Dravin33-HR AA Mode"},    {35, "Ketril35"},                 {36, "Dravin33 K/T EQ Mode"},
    {37, "Dravin33 K/T-HR EQ Mode"},{38, "Dravin33 K/T AA Mode"},     {39, "Dravin33 K/T-HR AA Mode"},
    {40, "Torvel36(P)"},            {41, "Torvel36(P)-HR"},           {42, "Ostrel48"},
    {43, "Quarlo52(P)"},            {44, "Quarlo52(P)-HR"},           {45, "Ostrel48-HR"},
    {46, "Ostrel48L"},              {47, "Ostrel48L-HR"},             {48, "Dravin41 EQ Mode"},
    {49, "Dravin41-HR EQ Mode"},    {50, "Dravin41 AA Mode"},         {51, "Dravin41-HR AA Mode"},
    {52, "Ketril49"},               {53, "Dravin41 K/T EQ Mode"},     {54, "Dravin41 K/T-HR EQ Mode"},
    {55, "Dravin41 K/T AA Mode"},   {56, "Dravin41 K/T-HR AA Mode"},  {57, "Dravin47 K/T EQ Mode"},
    {58, "Dravin47 K/T-HR EQ Mode"},{59, "Dravin47 K/T AA Mode"},     {60, "Dravin47 K/T-HR AA Mode"},
    {62, "Dravin62 EQ Mode"},       {63, "Dravin62-HR EQ Mode"},      {64, "Dravin62 AA Mode"},
    {65, "Dravin62-HR AA Mode"},    {66, "Dravin62 K/T EQ Mode"},     {67, "Dravin62 K/T-HR EQ Mode"},
    {68, "Dravin62 K/T AA Mode"},   {69, "Dravin62 K/T-HR AA Mode"},  {70, "Torvel64(P)"},
    {71, "Torvel64(P)-HR"},         {72, "Torvel64(P)-HR2"},          {73, "Ketril66"},
    {120, "Torvel110"},             {121, "Torvel110-HR"},            {122, "Torvel110-HR2"},
    {123, "Ketril125"},             {124, "Dravin180 EQ Mode"},       {125, "Dravin180 AA Mode"},
    {126, "Dobsonian"},
};

// A part of a field: the UTF-16 units [from, from + count) as UTF-8 for the number parsers.
std::string Part(const QString& text, int from, int count) { return text.mid(from, count).toStdString(); }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// "00.00": at least two integer digits and two decimals.
std::string SecondsText(double seconds) {
  // Padding works on the magnitude so the zeros land behind the sign: 5.5 gives "05.50" and -5.5
  // gives "-05.50".
  std::string digits = fmt::format("{:.2f}", std::fabs(seconds));
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return (seconds < 0 ? "-" : "") + digits;
}

// The angle fields share one shape: sign, degrees, minutes, seconds with two decimals.
CommandField CheckAngleField(const QString& text, int degreeDigits, int maxDegrees,
                             std::string (*command)(bool negative, std::int64_t magnitude)) {
  CommandField result;
  // Besides the degree digits the text has 11 characters: the sign, three unit marks, two minute
  // digits and five for the seconds. That makes 14 for longitude and 13 for latitude; another
  // length is refused unread.
  const int length = degreeDigits + 11;
  if (text.size() != length) return result;
  const auto degrees = num::ParseInt32(Part(text, 1, degreeDigits));
  const auto minutes = num::ParseInt32(Part(text, degreeDigits + 2, 2));
  const auto seconds = num::ParseFiniteDouble(Part(text, degreeDigits + 5, 5));
  if (!degrees || !minutes || !seconds) return result;
  const char sign = text.at(0) == QLatin1Char('-') ? '-' : '+';
  // Written before the range tests, so a field out of range still comes back in the standard form
  // while valid stays unset.
  result.rewritten = FromUtf8(fmt::format("{}{}°{}’{}”", sign, PadDecimal(*degrees, degreeDigits),
                                          PadDecimal(*minutes, 2), SecondsText(*seconds)));
  // The mask only takes digits, but a part can still carry a sign of its own: never count it.
  if (*degrees < 0 || *minutes < 0 || *seconds < 0) return result;
  // Hundredths of an arcsecond: 116°23’30.50” is 419010.5 arcseconds, so 41901050.
  const double value = (*degrees * 3600.0 + *minutes * 60.0 + *seconds) * 100.0;
  // The small margin admits exactly 180° or 90°; one hundredth of an arcsecond more adds 1 to the
  // value and is refused.
  const double limit = maxDegrees * 360000.0 + 0.000001;
  if (*degrees > maxDegrees || *minutes > 59 || *seconds >= 60.0 || value >= limit) return result;
  result.valid = true;
  // Rounded rather than cut, because 0.29 * 100.0 comes out just under 29 in binary and a bare
  // cast would give 28.
  const auto count = static_cast<std::int64_t>(std::nearbyint(value));
  // The sign travels apart from the magnitude, so -00°30’00.00” keeps it although its degrees are
  // 0.
  result.command = command(sign == '-', count);
  return result;
}

// Sets all four flags; a diagonal raises two, as UpLeft gives north and west.
void FlagsOf(Arrow arrow, bool& north, bool& east, bool& south, bool& west) {
  north = arrow == Arrow::Up || arrow == Arrow::UpRight || arrow == Arrow::UpLeft;
  south = arrow == Arrow::Down || arrow == Arrow::DownRight || arrow == Arrow::DownLeft;
  east = arrow == Arrow::Right || arrow == Arrow::UpRight || arrow == Arrow::DownRight;
  west = arrow == Arrow::Left || arrow == Arrow::UpLeft || arrow == Arrow::DownLeft;
}

}  // namespace

QString MountModelCaption(int modelCode) {
  for (const auto& row : kModelCaptions) {
    if (row.code == modelCode) return QString::fromUtf8(row.caption);
  }
  return QString::fromUtf8(kDefaultModelCaption);
}

// Whole units are split off by integer division and the rest below a second is dropped: 3725999 ms
// gives "01h02m05.0s". The tenth is fixed text.
QString ParkCountdownText(std::int64_t remainingMs) {
  const std::int64_t hours = remainingMs / 3600000;
  const std::int64_t minutes = (remainingMs - hours * 3600000) / 60000;
  const std::int64_t seconds = (remainingMs - hours * 3600000 - minutes * 60000) / 1000;
  return FromUtf8(fmt::format("{}h{}m{}.0s", PadDecimal(hours, 2), PadDecimal(minutes, 2), PadDecimal(seconds, 2)));
}

// The parts are taken by position and the separators are not looked at. 18:30:00 gives a
// dayFraction of 18/24 + 30/1440 = 0.7708; 25:00:00 is rewritten but not valid.
TimeField CheckTimeField(const QString& text) {
  TimeField result;
  if (text.size() != 8) return result;
  const auto hours = num::ParseInt32(Part(text, 0, 2));
  const auto minutes = num::ParseInt32(Part(text, 3, 2));
  const auto seconds = num::ParseInt32(Part(text, 6, 2));
  if (!hours || !minutes || !seconds) return result;
  result.rewritten = FromUtf8(fmt::format("{}:{}:{}", PadDecimal(*hours, 2), PadDecimal(*minutes, 2), PadDecimal(*seconds, 2)));
  if (*hours < 0 || *minutes < 0 || *seconds < 0 || *hours > 23 || *minutes > 59 || *seconds > 59) return result;
  result.valid = true;
  result.dayFraction = *hours / 24.0 + *minutes / 1440.0 + *seconds / 86400.0;
  return result;
}

DateField CheckDateField(const QString& text) {
  DateField result;
  if (text.size() != 10) return result;
  auto year = num::ParseInt32(Part(text, 0, 4));
  const auto month = num::ParseInt32(Part(text, 5, 2));
  const auto day = num::ParseInt32(Part(text, 8, 2));
  if (!year || !month || !day) return result;
  // A short year is completed to 2013 to 2099, the range accepted below: 0025 becomes 2025, while
  // 0012 stays 12 and fails.
  if (*year >= 13 && *year <= 99) *year += 2000;
  result.rewritten = FromUtf8(fmt::format("{}-{}-{}", PadDecimal(*year, 4), PadDecimal(*month, 2), PadDecimal(*day, 2)));
  if (*year < 2013 || *year > 2099 || *month < 1 || *month > 12) return result;
  int monthLength = 31;
  if (*month == 2) {
    // Division by four is enough, as no year from 2013 to 2099 is a century year.
    monthLength = *year % 4 == 0 ? 29 : 28;
  } else if (*month == 4 || *month == 6 || *month == 9 || *month == 11) {
    monthLength = 30;
  }
  if (*day < 1 || *day > monthLength) return result;
  result.valid = true;
  result.year = *year;
  result.month = *month;
  result.day = *day;
  return result;
}

CommandField CheckTimeZoneField(const QString& text) {
  CommandField result;
  if (text.size() <= 4) return result;
  const auto offset = num::ParseInt32(Part(text, 0, 4));
  // Minutes from -12 to +13 hours in quarter-hour steps: "+480min" passes, 485 leaves 5 and fails.
  // Unlike in the other checks, rewritten is filled in only for a valid value.
  if (!offset || *offset < -720 || *offset > 780 || *offset % 15 != 0) return result;
  result.valid = true;
  result.command = mountcmd::SetUtcOffset(*offset);
  result.rewritten = FromUtf8(SignedPadDecimal(*offset, 3) + "min");
  return result;
}

CommandField CheckLongitudeField(const QString& text) { return CheckAngleField(text, 3, 180, mountcmd::SetLongitude); }
CommandField CheckLatitudeField(const QString& text) { return CheckAngleField(text, 2, 90, mountcmd::SetLatitude); }

// Turns local time into UTC by taking off the zone offset, and one more hour under daylight
// saving: 20:00 at +480 with daylight saving is 11:00 UTC. The result is whole milliseconds from
// Julian date 2451545.0, negative before it, with the fraction cut off.
std::string MountClockCommand(const DateField& date, const TimeField& time, int utcOffsetMinutes, bool daylightSaving) {
  const double local = Fundamentals::ToJulianDate(date.year, date.month, date.day + time.dayFraction);
  double utc = local - utcOffsetMinutes / 1440.0;
  if (daylightSaving) utc -= 1.0 / 24.0;
  const auto value = static_cast<std::int64_t>((utc - 2451545.0) * 86400000.0);
  return mountcmd::SetTime(value);
}

QString InvalidFieldsMessage(const std::vector<int>& invalidFieldIndexes, bool chinese) {
  static const char* const kEnglish[] = {"Time", "Date", "TimeZone", "Longitude", "Latitude"};
  static const char* const kChinese[] = {"时间", "日期", "时区", "经度", "纬度"};
  QString names;
  for (std::size_t i = 0; i < invalidFieldIndexes.size(); ++i) {
    const int index = invalidFieldIndexes[i];
    if (index < 0 || index > 4) continue;
    // Tests the collected names, not i, so an index skipped as out of range leaves no stray
    // separator: {7, 1} gives "Invalid Date!".
    if (!names.isEmpty()) names += QString::fromUtf8(ByLanguage(chinese, ", ", " 、"));
    names += QString::fromUtf8(ByLanguage(chinese, kEnglish[index], kChinese[index]));
  }
  return QString::fromUtf8(ByLanguage(chinese, "Invalid ", "非法的")) + names + QString::fromUtf8(ByLanguage(chinese, "!", "！"));
}

std::optional<std::pair<double, double>> ParseSyncTarget(const std::string& rightAscension,
                                                         const std::string& declination) {
  const auto ra = num::ParseFiniteDouble(rightAscension);
  const auto dec = num::ParseFiniteDouble(declination);
  // Right ascension is in degrees here and stops short of 360, which is the same direction as 0;
  // both poles are allowed.
  if (!ra || !dec || *ra < 0.0 || *ra >= 360.0 || *dec < -90.0 || *dec > 90.0) return std::nullopt;
  return std::make_pair(*ra, *dec);
}

QString SyncRightAscensionText(double degrees) {
  // Degrees become seconds of time, 15 degrees to the hour: 83.75 gives 20100 s, shown as
  // "5h35m00.000s". Hours and minutes are not padded.
  double s = degrees * 3600.0 / 15.0;
  const auto h = static_cast<std::int64_t>(std::trunc(s / 3600.0));
  s -= 3600.0 * static_cast<double>(h);
  const auto m = static_cast<std::int64_t>(std::trunc(s / 60.0));
  s -= 60.0 * static_cast<double>(m);
  std::string seconds = fmt::format("{:.3f}", std::fabs(s));
  if (seconds.size() < 6) seconds.insert(0, 6 - seconds.size(), '0');
  return FromUtf8(fmt::format("{}h{}m{}{}s", h, m, s < 0 ? "-" : "", seconds));
}

QString SyncDeclinationText(double degrees) {
  // The sign is taken from the input, not from d, so -0.5 shows as "-0°30’00.00”".
  double a = std::fabs(degrees) * 3600.0;
  const auto d = static_cast<std::int64_t>(std::trunc(a / 3600.0));
  a -= 3600.0 * static_cast<double>(d);
  const auto m = static_cast<std::int64_t>(std::trunc(a / 60.0));
  a -= 60.0 * static_cast<double>(m);
  return FromUtf8(fmt::format("{}{}°{}’{}”", degrees < 0 ? "-" : "+", d, m, SecondsText(a)));
}

std::vector<std::string> SyncCommands(double rightAscension, double declination) {
  // SyncToTarget carries no coordinates, so both targets have to be sent ahead of it.
  return {mountcmd::SetTargetRightAscension(mountcmd::CentiArcseconds(rightAscension)),
          mountcmd::SetTargetDeclination(mountcmd::CentiArcseconds(declination)), mountcmd::SyncToTarget()};
}

bool HasFourXCenteringRate(bool mountConnected, const std::string& mainboard, const std::string& raBoard,
                           const std::string& decBoard, const std::string& handController) {
  if (!mountConnected) return false;
  for (const std::string* board : {&mainboard, &raBoard, &decBoard}) {
    // All three boards must give a number of at least 260101; a single unreadable or lower one
    // rules the "4x" entry out.
    const auto date = num::ParseInt32(*board);
    if (!date || *date < 260101) return false;
  }
  // From here the boards have passed and the hand controller can only veto; a text that is no
  // number does not.
  if (handController == "xxxxxx") return true;
  auto date = num::ParseInt32(handController);
  if (!date) return true;
  // 661231 becomes 261231 and passes; 610101 becomes 210101 and falls in the refused span from
  // 170000 to 260100.
  if (*date > 600000) *date -= 400000;
  return *date < 170000 || *date >= 260101;
}

std::vector<std::string> ArrowPressCommands(Arrow arrow, bool keepMoving, const MovingFlags& moving) {
  bool north = false, east = false, south = false, west = false;
  FlagsOf(arrow, north, east, south, west);
  std::vector<std::string> commands;
  if (!keepMoving) {
    if (north) commands.push_back(mountcmd::Move(mountcmd::Direction::North));
    if (south) commands.push_back(mountcmd::Move(mountcmd::Direction::South));
    if (east) commands.push_back(mountcmd::Move(mountcmd::Direction::East));
    if (west) commands.push_back(mountcmd::Move(mountcmd::Direction::West));
    return commands;
  }
  // An axis is wrong when it moves in a direction this arrow lacks. If the mount moves north and
  // east, UpLeft gives StopRightAscension and then a move west; north runs on and is not sent
  // again.
  const bool wrongDec = (moving.north && !north) || (moving.south && !south);
  const bool wrongRa = (moving.east && !east) || (moving.west && !west);
  if (wrongDec && wrongRa) {
    commands.push_back(mountcmd::Stop());
  } else if (wrongDec) {
    commands.push_back(mountcmd::StopDeclination());
  } else if (wrongRa) {
    commands.push_back(mountcmd::StopRightAscension());
  }
  // Starts follow the stops, as a stop sent later would end the new motion.
  if (north && !moving.north) commands.push_back(mountcmd::Move(mountcmd::Direction::North));
  if (south && !moving.south) commands.push_back(mountcmd::Move(mountcmd::Direction::South));
  if (east && !moving.east) commands.push_back(mountcmd::Move(mountcmd::Direction::East));
  if (west && !moving.west) commands.push_back(mountcmd::Move(mountcmd::Direction::West));
  return commands;
}

PecOrProFeatures PecOrProFeaturesChoice(bool hasPeriodicErrorCorrection, bool hasProFeatures) {
  // Periodic error correction wins when both flags are set.
  if (hasPeriodicErrorCorrection) return PecOrProFeatures::PeriodicErrorCorrection;
  if (hasProFeatures) return PecOrProFeatures::ProFeatures;
  return PecOrProFeatures::None;
}

}  // namespace astrovane::mount
