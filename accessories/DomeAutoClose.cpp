#include "accessories/DomeAutoClose.h"

#include <QDateTime>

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
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowJulianMs - kJulianMillisecondsAtUnixEpoch, Qt::LocalTime);
  const QTime at(hours, minutes);
  QDateTime close(now.date(), at, Qt::LocalTime);
  // Past (or just at) today's moment: the same wall-clock time tomorrow.
  if (now >= close) close = QDateTime(now.date().addDays(1), at, Qt::LocalTime);
  const QDateTime utc = close.toUTC();
  const double day = utc.date().day() + utc.time().hour() / 24.0 + utc.time().minute() / 1440.0;
  return Fundamentals::ToJulianDate(utc.date().year(), utc.date().month(), day) * 86400000.0;
}

}  // namespace astrovane::accessories
