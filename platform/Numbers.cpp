/*
 * Reads and writes numbers the same way whatever locale is set. The parsers trim blanks, take one
 * optional sign themselves, hand the rest to std::from_chars and give no value unless the whole
 * text was used. Floating-point output starts from the shortest scientific digits, which
 * GeneralForm rearranges into plain or exponent notation. The padding functions write sign and
 * magnitude apart, so the width counts digits and not the sign.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace astrovane::num {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Refuses a second sign, inner blanks and separators: "--5" and "1,000" give no value.
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse the magnitude unsigned so that the most negative value still fits.
  std::uint64_t magnitude = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  using U = std::make_unsigned_t<T>;
  const std::uint64_t maxPositive = static_cast<U>(std::numeric_limits<T>::max());
  if (negative) {
    if (magnitude > maxPositive + 1) return std::nullopt;
    // For int32, 2147483648 has no positive counterpart, so "-2147483648" returns the minimum
    // directly instead of negating.
    if (magnitude == maxPositive + 1) return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<T>(magnitude));
  }
  if (magnitude > maxPositive) return std::nullopt;
  return static_cast<T>(magnitude);
}

// Turns shortest scientific digits into the general form: plain for decimal exponents -4..14.
std::string GeneralForm(const char* first, const char* last) {
  std::string_view sci(first, static_cast<std::size_t>(last - first));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  std::string_view mant = sci.substr(0, e);
  int exp = 0;
  // Relies on an exponent being present, as scientific to_chars output has for a finite value.
  // from_chars does not accept a leading plus, so the next line skips it.
  const char* expText = sci.data() + e + 1;
  if (*expText == '+') ++expText;
  std::from_chars(expText, sci.data() + sci.size(), exp);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  // 1.5e+20 becomes 1.5E+20 and 1e-05 becomes 1E-05, with at least two exponent digits.
  if (exp >= 15 || exp < -4) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out.push_back(exp < 0 ? '-' : '+');
    int a = exp < 0 ? -exp : exp;
    if (a < 10) out.push_back('0');
    out += std::to_string(a);
  } else if (exp < 0) {
    // 5e-03 has exponent -3, so two zeros follow the point: 0.005.
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else {
    // 1.2345e+02 has 3 integer digits and gives 123.45; 1.2e+03 has 4 and is filled to 1200.
    auto intDigits = static_cast<std::size_t>(exp + 1);
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out.push_back('.');
      out.append(digits, intDigits, std::string::npos);
    }
  }
  return out;
}

template <typename F>
std::string FormatFloating(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same F, so a
  // float 0.1 prints as 0.1. They fit easily in 64 characters, which is why the error code is
  // ignored.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  return GeneralForm(buf, p);
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

std::optional<double> ParseDouble(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "Infinity" || s == "\xE2\x88\x9E") return negative ? -HUGE_VAL : HUGE_VAL;
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  // Integer part with optional thousands separators, then fraction and exponent.
  std::string clean;
  std::size_t i = 0;
  bool digits = false;
  // Commas after the first digit are dropped without checking their spacing: "1,234.5" reads as
  // 1234.5, and "1,5" as 15.
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == ',' && digits))) {
    if (s[i] != ',') {
      clean.push_back(s[i]);
      digits = true;
    }
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    clean.push_back('.');
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      clean.push_back(s[i++]);
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean.push_back(s[i++]);
    bool expDigits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      clean.push_back(s[i++]);
      expDigits = true;
    }
    if (!expDigits) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (p != clean.data() + clean.size()) return std::nullopt;
  // from_chars leaves v untouched when the value is out of range, so the result is chosen here:
  // 1e400 gives infinity, 1e-400 zero.
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero.
    bool tiny = clean.find("e-") != std::string::npos;
    v = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // Negating last keeps the sign of zero: "-0" gives -0.0, which FormatDouble writes as "-0"
  // again.
  return negative ? -v : v;
}

std::optional<double> ParseFiniteDouble(std::string_view text) {
  auto v = ParseDouble(text);
  // Also refuses text such as 1e400 that overflowed, while 1e-400 passes as 0.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::string FormatDouble(double value) { return FormatFloating(value); }
std::string FormatFloat(float value) { return FormatFloating(value); }

std::string FormatInt(std::int64_t value) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, p);
}

namespace {
std::uint64_t Magnitude(std::int64_t value) {
  // Negating the minimum would overflow, so 1 is added first and given back unsigned: -5 becomes 4
  // + 1.
  return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}
}  // namespace

std::string PadDecimal(std::int64_t value, int width) {
  // -5 with width 2 gives "-05", three characters long.
  return fmt::format("{}{:0{}}", value < 0 ? "-" : "", Magnitude(value), width);
}

std::string SignedPadDecimal(std::int64_t value, int width) { return SignedPadDecimal(value < 0, Magnitude(value), width); }

// The sign comes separately so that zero can be negative: true, 0 and width 2 give "-00", which a
// single integer could not express.
std::string SignedPadDecimal(bool negative, std::uint64_t magnitude, int width) {
  return fmt::format("{}{:0{}}", negative ? '-' : '+', magnitude, width);
}

}  // namespace astrovane::num
