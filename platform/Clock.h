#pragma once
#include <cstdint>
#include <functional>

namespace astrovane {

// 100-ns ticks since 0001-01-01 00:00 UTC (proleptic Gregorian) of the current time.
std::int64_t CurrentUtcTicks();

// The program clock: UTC milliseconds of the Julian date (Julian date x 86400000).
std::int64_t CurrentJulianMilliseconds();

// Ticks since 0001-01-01 to Julian milliseconds, and the offset between the two epochs.
inline constexpr std::int64_t kJulianMillisecondsAtTickOrigin = 148731163200000LL;
inline constexpr std::int64_t TicksToJulianMilliseconds(std::int64_t ticks) {
  return ticks / 10000 + kJulianMillisecondsAtTickOrigin;
}
// Unix time (ms since 1970-01-01) to ticks since 0001-01-01.
inline constexpr std::int64_t kTicksAtUnixEpoch = 621355968000000000LL;

// Milliseconds of a clock that never steps (its origin means nothing): intervals, time-outs and guard
// times inside the process. The program clock above is for times that are stored, sent or shown.
std::int64_t SteadyMilliseconds();

namespace platform {
// Tests replace the clock; an empty function restores the system clock. Returns UTC ticks.
void SetUtcTicksSourceForTesting(std::function<std::int64_t()> source);
// Tests drive the steady clock too; an empty function restores the system's.
void SetSteadyMillisecondsSourceForTesting(std::function<std::int64_t()> source);
}  // namespace platform

}  // namespace astrovane
