/*
 * Converts between 100-ns ticks and calendar fields and writes a date as ISO 8601 text.
 * AppendIsoDateTime splits the ticks into days and time of day, gets the date from CivilFromDays
 * and appends a suffix by kind; DateTimeTicks goes the other way through DaysFromCivil. Both day
 * functions count from 1970-01-01, so their callers shift by kDaysToUnixEpoch.
 */
#include "alpaca/wire/AlpacaDateTime.h"

#include <ctime>
#include <stdexcept>

namespace astrovane::alpaca {
namespace {

constexpr std::int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kDaysToUnixEpoch = 719162;

// Days since 1970-01-01 to the civil date (H. Hinnant's algorithm).
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // Counts from 0000-03-01 instead, which puts a leap day last in its year. Day 0 becomes 719468:
  // era 4, year 369 of it, day 306, month index 10, which is 1 January 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February belong to the year that began the March before, matching CivilFromDays.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void AppendDigits(std::string& out, std::int64_t value, int width) {
  char buf[8];
  // Fills from the right, so 7 at width 2 gives 07. The value must not be negative and the width
  // at most 8.
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buf, static_cast<std::size_t>(width));
}

// Offset from UTC, in seconds, of the local zone at a local wall time.
long LocalOffsetSeconds(std::int64_t localSecondsSinceUnixEpoch) {
  tzset();
  auto offsetAt = [](std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    return localtime_r(&tt, &tm) ? tm.tm_gmtoff : 0L;
  };
  // The first lookup reads the wall time as if it were UTC; the second uses the instant that
  // offset gives, which matters near a clock change.
  const long first = offsetAt(localSecondsSinceUnixEpoch);
  return offsetAt(localSecondsSinceUnixEpoch - first);
}

}  // namespace

void AppendIsoDateTime(std::string& out, const AlpacaDateTime& value) {
  // Checked before anything is appended, so a refused value leaves out unchanged.
  if (value.Ticks < 0 || value.Ticks > kMaxDateTimeTicks)
    throw std::invalid_argument("The date and time is outside the years 1 to 9999.");
  const std::int64_t days = value.Ticks / kTicksPerDay;
  const std::int64_t inDay = value.Ticks % kTicksPerDay;
  int y = 0, m = 0, d = 0;
  CivilFromDays(days - kDaysToUnixEpoch, y, m, d);
  const std::int64_t seconds = inDay / kTicksPerSecond;
  std::int64_t fraction = inDay % kTicksPerSecond;
  AppendDigits(out, y, 4);
  out.push_back('-');
  AppendDigits(out, m, 2);
  out.push_back('-');
  AppendDigits(out, d, 2);
  out.push_back('T');
  AppendDigits(out, seconds / 3600, 2);
  out.push_back(':');
  AppendDigits(out, seconds / 60 % 60, 2);
  out.push_back(':');
  AppendDigits(out, seconds % 60, 2);
  if (fraction != 0) {
    int width = 7;
    // 500000 ticks lose five zeros and become 5 at width 2, written as .05; the non-zero test
    // above keeps this loop finite.
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
    out.push_back('.');
    AppendDigits(out, fraction, width);
  }
  switch (value.Kind) {
    case AlpacaDateTimeKind::Utc: out.push_back('Z'); break;
    case AlpacaDateTimeKind::Local: {
      const long offset = LocalOffsetSeconds(value.Ticks / kTicksPerSecond - kDaysToUnixEpoch * 86400);
      // The sign is written apart because AppendDigits takes no negatives: -12600 seconds give 210
      // minutes, so -03:30.
      const long minutes = (offset < 0 ? -offset : offset) / 60;
      out.push_back(offset < 0 ? '-' : '+');
      AppendDigits(out, minutes / 60, 2);
      out.push_back(':');
      AppendDigits(out, minutes % 60, 2);
      break;
    }
    case AlpacaDateTimeKind::Unspecified: break;
  }
}

std::string FormatIsoDateTime(const AlpacaDateTime& value) {
  std::string s;
  AppendIsoDateTime(s, value);
  return s;
}

std::int64_t DateTimeTicks(int year, int month, int day, int hour, int minute, int second,
                           std::int64_t fractionTicks) {
  const std::int64_t days = DaysFromCivil(year, month, day) + kDaysToUnixEpoch;
  return (days * 86400 + hour * 3600 + minute * 60 + second) * kTicksPerSecond + fractionTicks;
}

}  // namespace astrovane::alpaca
