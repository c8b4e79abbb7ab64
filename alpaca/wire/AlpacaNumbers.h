#pragma once
#include <cstdint>
#include <string>

// Number texts of the Alpaca replies. Clients parse these, so the form is fixed: the shortest digits
// that read back to the same value in the value's own precision (a float is never widened), plain
// notation while the leading digit's power of ten k is in -4 .. max(digits, 17) - 1 (9 for a float),
// else "d.dddE+XX" with at least two exponent digits; "-0" for negative zero.
namespace astrovane::alpaca {

// Append the number; NaN and the infinities have no JSON form and raise std::invalid_argument
// before anything is appended.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, float value);

void AppendJsonInteger(std::string& out, std::int64_t value);
void AppendJsonInteger(std::string& out, std::uint64_t value);

// The same as text (tests, logs).
std::string FormatJsonNumber(double value);
std::string FormatJsonNumber(float value);

}  // namespace astrovane::alpaca
