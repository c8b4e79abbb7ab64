#include "accessories/DomeAutoClose.h"

#include <ctime>

#include "astronomy/Astronomy.h"
#include "platform/Numbers.h"

namespace astrovane::accessories {
namespace {

// The program clock's value at 1970-01-01 00:00 UTC.
constexpr std::int64_t kJulianMillisecondsAtUnixEpoch = 210866760000000LL;

std::optional<int> Group(const QString& text, int from) { return num::ParseInt32(text.mid(from, 2).toStdString()); }

}  // namespace

std::optional<std::pair<int, int>> ParseAlarmTime(const QString& text) {
  if (text.size() != 5) return std::nullopt;
  const auto hours = Group(text, 0);
  const auto minutes = Group(text, 3);
  if (!hours || !minutes || *hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59) return std::nullopt;
  return std::make_pair(*hours, *minutes);
}

double NextAutoCloseTime(std::int64_t nowJulianMs, int hours, int minutes) {
  // The C library's local time: it follows the zone rules of this moment (TZ included), and mktime
  // takes a time the clock skips with the offset in force before the change, where QDateTime gives up.
  tzset();
  const auto unixMs = nowJulianMs - kJulianMillisecondsAtUnixEpoch;
  const std::time_t nowSeconds = static_cast<std::time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
  std::tm local{};
  localtime_r(&nowSeconds, &local);
  const auto at = [&](int dayOffset) {
    std::tm moment = local;
    moment.tm_mday += dayOffset;
    moment.tm_hour = hours;
    moment.tm_min = minutes;
    moment.tm_sec = 0;
    moment.tm_isdst = -1;
    return std::mktime(&moment);
  };
  std::time_t close = at(0);
  // Past (or just at) today's moment: the same wall-clock time tomorrow.
  if (unixMs >= static_cast<std::int64_t>(close) * 1000) close = at(1);
  std::tm utc{};
  gmtime_r(&close, &utc);
  const double day = utc.tm_mday + utc.tm_hour / 24.0 + utc.tm_min / 1440.0;
  return Fundamentals::ToJulianDate(utc.tm_year + 1900, utc.tm_mon + 1, day) * 86400000.0;
}

}  // namespace astrovane::accessories
