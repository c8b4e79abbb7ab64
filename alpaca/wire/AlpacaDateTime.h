#pragma once
#include <cstdint>
#include <string>

namespace astrovane::alpaca {

enum class AlpacaDateTimeKind { Unspecified, Utc, Local };

// A date and time as 100-ns ticks since 0001-01-01 00:00 (proleptic Gregorian) and its kind.
// The value-initialised date (tick 0, unspecified) is the zero date of a failed date query.
struct AlpacaDateTime {
  std::int64_t Ticks = 0;
  AlpacaDateTimeKind Kind = AlpacaDateTimeKind::Unspecified;

  static constexpr AlpacaDateTime Utc(std::int64_t ticks) { return {ticks, AlpacaDateTimeKind::Utc}; }
  friend bool operator==(const AlpacaDateTime&, const AlpacaDateTime&) = default;
};

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
// 9999-12-31 23:59:59.9999999, the last tick a date can hold.
inline constexpr std::int64_t kMaxDateTimeTicks = 3'155'378'975'999'999'999LL;

// Appends "yyyy-MM-ddTHH:mm:ss", then "." and the seven-digit fraction with its trailing zeros cut
// (nothing when the fraction is zero), then "Z" (UTC), the zone offset "+hh:mm" (local) or nothing
// (unspecified). No quotes. Ticks outside 0 .. kMaxDateTimeTicks raise std::invalid_argument.
void AppendIsoDateTime(std::string& out, const AlpacaDateTime& value);
std::string FormatIsoDateTime(const AlpacaDateTime& value);

// Builds the ticks of a calendar date and time (tests and callers that hold fields).
std::int64_t DateTimeTicks(int year, int month, int day, int hour, int minute, int second,
                           std::int64_t fractionTicks = 0);

}  // namespace astrovane::alpaca
