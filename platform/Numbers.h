#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Invariant number text: the same digits whatever locale the process (or Qt) has set.
namespace astrovane::num {

// Integers: decimal digits with an optional sign in front, white space allowed around them; a value
// the type cannot hold gives nothing.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);

// Decimals: optional white space around, a leading sign, digits with ',' thousands separators in the
// integer part, a '.' decimal point, an exponent; "Infinity", "-Infinity", "NaN" and the infinity
// sign as .NET's invariant culture accepts them. Overflow gives infinity, as there.
std::optional<double> ParseDouble(std::string_view text);

// Finite-only variant, for range checks that must reject NaN and infinity.
std::optional<double> ParseFiniteDouble(std::string_view text);

// Shortest round-trip text of a double in the general form used in settings and logs:
// plain digits for decimal exponents -4..14, else "d.dddE+XX" / "dE-XX" (at least two exponent
// digits); "NaN", "Infinity", "-Infinity"; negative zero as "-0".
std::string FormatDouble(double value);
// The same for a float's own shortest digits (never widened to double).
std::string FormatFloat(float value);

std::string FormatInt(std::int64_t value);

// .NET's "d<width>": a minus sign for a negative value, then the magnitude padded with zeros to width
// digits (never cut).
std::string PadDecimal(std::int64_t value, int width);
// "+000;-000": always a sign, then the magnitude padded with zeros to width digits. The flag form serves
// values whose sign is kept apart from the magnitude (a negative zero).
std::string SignedPadDecimal(std::int64_t value, int width);
std::string SignedPadDecimal(bool negative, std::uint64_t magnitude, int width);

}  // namespace astrovane::num
