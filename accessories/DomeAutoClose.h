#pragma once
// The dome's auto-close alarm: reading the entered time and finding the moment it next comes.
#include <cstdint>
#include <optional>
#include <utility>

#include <QString>

namespace astrovane::accessories {

// Values of the alarm's state (MountStatus::DomeAutoCloseState).
inline constexpr int kAutoCloseIdle = 0;
inline constexpr int kAutoCloseArmed = 1;
inline constexpr int kAutoCloseClosing = 2;
// A close command could not be given to the dome: the alarm stays shown as failed until the user clears it.
inline constexpr int kAutoCloseFailed = 3;

// The time entry "HH:mm": five characters, hours 0-23 from the first two, minutes 0-59 from the last
// two (the third is not looked at); nothing when refused.
std::optional<std::pair<int, int>> ParseAlarmTime(const QString& text);

// The next moment, after nowJulianMs (program clock), at which the local clock reads hours:minutes:00,
// on the program clock's scale (UTC Julian milliseconds). A local time that the clock skips on that
// day (daylight saving starts) is taken as the same instant the clock shows an hour later.
double NextAutoCloseTime(std::int64_t nowJulianMs, int hours, int minutes);

}  // namespace astrovane::accessories
