/*
 * Turns the mount's integers, sidereal angles and Julian dates into display text, and judges
 * firmware dates against limits per model. The angle formats share one splitter that drops the
 * sign, which the signed formats put back. Splitting is done in integers where the input is an
 * integer, so no rounding carries from one unit into the next. The firmware tests share one table
 * of model codes and differ in which of its two limits they compare with.
 */
#include "core/relay/RelayText.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace astrovane::relay {

namespace {
// Degrees, minutes and seconds (hundredths) of |value|.
std::string Dms(std::int64_t value, const char* degreeFormat) {
  // Example: 4530512 gives 12 degrees, leaving 210512; that gives 35 minutes, leaving 512, shown
  // as 05.12 seconds.
  const std::int64_t v = value < 0 ? -value : value;
  const std::int64_t degrees = v / 360000;
  const std::int64_t minutes = (v % 360000) / 6000;
  const std::int64_t rest = v % 6000;
  return fmt::format(fmt::runtime(degreeFormat), degrees) +
         fmt::format("°{:02}’{:02}.{:02}”", minutes, rest / 100, rest % 100);
}
}  // namespace

// The sign comes from the whole value, not from the degrees, so -180000 keeps its minus as
// -00°30’00.00”.
std::string FormatSignedDegrees(std::int64_t value) { return (value < 0 ? "-" : "+") + Dms(value, "{:02}"); }
std::string FormatLongitude(std::int64_t value) { return (value < 0 ? "-" : "+") + Dms(value, "{:03}"); }
std::string FormatAzimuth(std::int64_t value) { return Dms(value, "{:03}"); }

std::string FormatRightAscension(std::int64_t value) {
  const std::int64_t v = value < 0 ? -value : value;
  const std::int64_t hours = v / 5400000;
  const std::int64_t minutes = (v % 5400000) / 90000;
  const std::int64_t rest = v % 90000;  // 1500 per second
  // The largest rest, 89999, gives 59999, so the seconds stop at 59.999 and never show 60.
  const std::int64_t thousandths = (2 * rest + 1) / 3;  // rest / 1.5, to the nearest (never a tie)
  return fmt::format("{:02}h{:02}m{:02}.{:03}s", hours, minutes, thousandths / 1000, thousandths % 1000);
}

std::string FormatSiderealTime(double degrees) {
  // Each unit is the floor of what the larger one leaves: 187.5 degrees is 12.5 hours, so 12 hours
  // and 30 minutes.
  const double h = degrees / 15.0;
  const double hours = std::floor(h);
  const double m = (h - hours) * 60.0;
  const double minutes = std::floor(m);
  double seconds = (m - minutes) * 60.0;
  // Tenths to the nearest, halves away from zero, as the "00.0" format rounds.
  seconds = std::floor(seconds * 10.0 + 0.5) / 10.0;
  return fmt::format("{:02}:{:02}:{:04.1f}", static_cast<long long>(hours), static_cast<long long>(minutes), seconds);
}

void FormatJulianDate(double julianDate, std::string& date, std::string& time) {
  // Ticks (100 ns) since 0001-01-01, then the civil date of the day count.
  const double days = julianDate - 1721425.5;
  const std::int64_t ticks = static_cast<std::int64_t>(days * 864000000000.0);
  std::int64_t day = ticks / 864000000000LL;
  std::int64_t tickOfDay = ticks % 864000000000LL;
  // Division truncates towards zero, so a moment before year 1 leaves a negative remainder;
  // borrowing a day turns tick -1 into the last tick of day -1.
  if (tickOfDay < 0) {
    tickOfDay += 864000000000LL;
    --day;
  }
  // Days since 1970-01-01, then the proleptic Gregorian date (H. Hinnant's algorithm).
  std::int64_t z = day - 719162 + 719468;
  // z counts from 1 March of year 0, which puts the leap day at the end of a year. The shift by
  // 146096 makes the division round down for negative z.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. JD 2451545.0 arrives here with y 1999 and doy 306, giving mp 10,
  // d 1 and m 1; January and February belong to the next civil year, so the date is 2000-01-01.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  const std::int64_t seconds = tickOfDay / 10000000;
  date = fmt::format("{:04}-{:02}-{:02}", y, m, d);
  time = fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

namespace {
struct FirmwareLimits {
  int mainboard;
  int axisBoards;
};

// Leaves limits untouched when it returns false, so callers must test the result before comparing.
bool LimitsFor(int code, FirmwareLimits& limits) {
  auto in = [code](int lo, int hi) { return code >= lo && code <= hi; };
  if (in(10, 16) || code == 22 || code == 25 || in(30, 35) || code == 42 || in(45, 52) || in(62, 65) ||
      code == 73 || in(123, 126)) {
    limits = {210100, 210100};
  } else if (in(17, 20) || in(36, 39) || in(53, 60) || in(66, 69)) {
    limits = {230420, 210100};
  } else if (in(26, 29) || in(70, 72) || in(120, 122)) {
    limits = {210104, 210104};
  } else if (code == 40 || code == 41 || code == 43 || code == 44) {
    limits = {210105, 210104};
  } else {
    return false;
  }
  return true;
}

constexpr int kLowestCheckedDate = 140102;
}  // namespace

bool MainboardFirmwareOutdated(int modelCode, int date, bool& unsupported) {
  FirmwareLimits limits{};
  unsupported = !LimitsFor(modelCode, limits);
  // The limit itself still counts as outdated: for code 17, 230420 is and 230421 is not. An
  // unsupported model also returns false, so read the flag before trusting that answer.
  return !unsupported && date >= kLowestCheckedDate && date <= limits.mainboard;
}

bool AxisBoardFirmwareOutdated(int modelCode, int date, bool& unsupported) {
  FirmwareLimits limits{};
  unsupported = !LimitsFor(modelCode, limits);
  return !unsupported && date >= kLowestCheckedDate && date <= limits.axisBoards;
}

bool DomeFirmwareOutdated(int date) { return date >= kLowestCheckedDate && date <= 150700; }

}  // namespace astrovane::relay
