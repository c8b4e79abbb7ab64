/*
 * Pins down the text of JSON numbers with fixed tables, then with 20000 rounds of random values.
 * For those, CheckShortestRoundTrip formats a value, reads the text back with from_chars, and lets
 * Parse split it so that digit count and notation can be checked. Plain notation is expected while
 * the leading digit's power of ten is at least -4 and below 17 for double or 9 for float.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>

#include "alpaca/wire/AlpacaNumbers.h"

namespace astrovane::alpaca {
namespace {

// Rows sit on both sides of each change of notation: 0.0001 and 1e16 stay plain, 0.00001 and 1e17
// take an exponent. 12345678901234567 is not representable as a double, so the neighbour ending in
// 8 is printed.
TEST(AlpacaNumbers, WireFormOfDoubles) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {21.5, "21.5"},
      {271.25, "271.25"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {1.5e-7, "1.5E-07"},
      {1e16, "10000000000000000"},
      {1e17, "1E+17"},
      {123456789012345678.0, "1.2345678901234568E+17"},
      {12345678901234567.0, "12345678901234568"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {5e-324, "5E-324"},
      {1e100, "1E+100"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-2.5, "-2.5"},
      {-0.00012, "-0.00012"},
      {1.0 / 240, "0.004166666666666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatJsonNumber(c.value), c.text) << c.text;
}

// Widening to double first would turn 0.1f into 0.10000000149011612. 123456789.0f is held as
// 123456792; its shortest digits are 12345679, and a zero fills the units place.
TEST(AlpacaNumbers, WireFormOfFloatsUsesTheFloatsOwnDigits) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},         {271.25f, "271.25"}, {1e8f, "100000000"}, {1e9f, "1E+09"},
      {123456789.0f, "123456790"}, {1.5e-5f, "1.5E-05"}, {-0.0f, "-0"}, {3.4028235e38f, "3.4028235E+38"},
      {1e-45f, "1E-45"},     {0.3f, "0.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatJsonNumber(c.value), c.text) << c.text;
}

TEST(AlpacaNumbers, NonFiniteValuesAreRefusedBeforeWriting) {
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    std::string out = "x";
    EXPECT_THROW(AppendJsonNumber(out, v), std::invalid_argument);
    EXPECT_THROW(AppendJsonNumber(out, static_cast<float>(v)), std::invalid_argument);
    EXPECT_EQ(out, "x");
  }
}

// Splits a wire text into its significant digits and the power of ten of the leading digit, checking
// its syntax on the way.
struct Parsed {
  std::string digits;
  // Power of ten of the leading digit: 2 for 271.25, -4 for 0.0001.
  int k = 0;
  bool exponent = false;
};

Parsed Parse(const std::string& text) {
  static const std::regex plain(R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)");
  static const std::regex expo(R"(-?[1-9](\.[0-9]*[1-9])?E[+-][0-9]{2,3})");
  Parsed p;
  if (std::regex_match(text, expo)) {
    p.exponent = true;
    const auto e = text.find('E');
    for (char c : text.substr(0, e))
      if (c >= '0' && c <= '9') p.digits.push_back(c);
    p.k = std::stoi(text.substr(e + 1));
    return p;
  }
  // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
  EXPECT_TRUE(std::regex_match(text, plain)) << text;
  std::string all;
  int point = -1;
  for (char c : text) {
    if (c == '.') point = static_cast<int>(all.size());
    if (c >= '0' && c <= '9') all.push_back(c);
  }
  if (point < 0) point = static_cast<int>(all.size());
  const auto first = all.find_first_not_of('0');
  // For 0.0001, all is "00001", point is 1 and first is 4, which gives -4. Zero has no non-zero
  // digit and would make substr throw, so the caller must return before parsing it.
  p.k = point - static_cast<int>(first) - 1;
  p.digits = all.substr(first);
  while (p.digits.size() > 1 && p.digits.back() == '0') p.digits.pop_back();
  return p;
}

template <typename F>
void CheckShortestRoundTrip(F value, int plainLimit, int maxDigits) {
  const std::string text = FormatJsonNumber(value);
  SCOPED_TRACE(text);
  F back{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(ec, std::errc());
  ASSERT_EQ(end, text.data() + text.size());
  ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0);  // same value, sign of zero included
  if (value == 0) return;
  const Parsed p = Parse(text);
  const int n = static_cast<int>(p.digits.size());
  ASSERT_LE(n, maxDigits);
  const bool plain = p.k >= -4 && p.k < std::max(n, plainLimit);
  EXPECT_EQ(p.exponent, !plain);
  // One digit fewer, correctly rounded, no longer reads back: the digits are the shortest.
  if (n > 1) {
    char buf[64];
    // Scientific precision counts the digits after the point, so n - 2 leaves n - 1 digits in
    // total.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, n - 2);
    // Stays 0 when the shortened text rounds up out of range, as for the largest double, and so
    // still differs from value.
    F shorter{};
    std::from_chars(buf, r.ptr, shorter);
    EXPECT_NE(shorter, value) << std::string(buf, r.ptr);
  }
}

TEST(AlpacaNumbers, RandomDoublesAndFloatsPrintShortestAndReadBack) {
  std::mt19937_64 rng(20250304);
  std::uniform_int_distribution<int> decade(-9, 20);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 20000; ++i) {
    // Half from any bit pattern, half from the decades around the plain/exponent threshold.
    std::uint64_t bits = rng();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (i % 2) d = (bits & 1 ? -1 : 1) * mantissa(rng) * std::pow(10.0, decade(rng));
    if (std::isfinite(d)) CheckShortestRoundTrip(d, 17, 17);

    const auto fbits = static_cast<std::uint32_t>(rng());
    float f = 0;
    std::memcpy(&f, &fbits, sizeof f);
    if (i % 2) f = static_cast<float>(d);
    if (std::isfinite(f)) CheckShortestRoundTrip(f, 9, 9);
    // A failed ASSERT leaves only the helper, so the loop has to end itself.
    if (HasFatalFailure() || HasFailure()) return;
  }
}

TEST(AlpacaNumbers, IntegersAsDecimalDigits) {
  std::string out;
  AppendJsonInteger(out, std::int64_t{-32768});
  out.push_back(' ');
  AppendJsonInteger(out, std::uint64_t{4294967295u});
  out.push_back(' ');
  // The minimum has no positive counterpart in int64_t; negating it before printing would
  // overflow.
  AppendJsonInteger(out, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(out, "-32768 4294967295 -9223372036854775808");
}

}  // namespace
}  // namespace astrovane::alpaca
