#pragma once
#include <cstdint>
#include <string>

// The checked number conversions of the telescope's mount commands (the texts are built in
// core/commands), and what their replies mean.
namespace astrovane::alpaca::telescope {

// value to the nearest integer, halves to even, as a 32-bit integer; outside that range (or not a
// number) std::overflow_error, which the pipeline answers as an unexpected error.
std::int32_t ToInt32Checked(double value);
// Degrees to whole hundredths of an arcsecond (x 360000), checked as ToInt32Checked.
std::int32_t ToCentiArcseconds(double degrees);

// The mount answers "1" to a command it takes and "0" to one it refuses.
inline bool Accepted(const std::string& reply) { return reply == "1"; }

}  // namespace astrovane::alpaca::telescope
