#pragma once
#include <cstdint>
#include <string>

// The number forms of the telescope's mount commands.
namespace astrovane::alpaca::telescope {

// value to the nearest integer, halves to even, as a 32-bit integer; outside that range (or not a
// number) std::overflow_error, which the pipeline answers as an unexpected error.
std::int32_t ToInt32Checked(double value);
// Degrees to whole hundredths of an arcsecond (x 360000), checked as ToInt32Checked.
std::int32_t ToCentiArcseconds(double degrees);
// At least width digits, zero-padded; a "-" before them for a negative value ("d9", "d8", "d13").
std::string FormatDigits(std::int64_t value, int width);
// Always a sign, then at least eight digits ("+00000000;-00000000").
std::string FormatSigned8(std::int64_t value);

}  // namespace astrovane::alpaca::telescope
