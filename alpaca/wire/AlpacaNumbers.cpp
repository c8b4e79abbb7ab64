/*
 * Turns floating values and 64-bit integers into JSON number text at the end of a caller's string.
 * A floating value first becomes its shortest scientific digits through std::to_chars, and those
 * are then laid out again as plain or exponent notation. Integers go straight from std::to_chars
 * to the output, and the Format functions run the same append code on an empty string.
 */
#include "alpaca/wire/AlpacaNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace astrovane::alpaca {
namespace {

// Lays out the shortest scientific digits of std::to_chars ("-d.ddde+XX") in the wire form.
// plainLimit is 17 for a double and 9 for a float.
void AppendWireForm(std::string& out, const char* first, const char* last, int plainLimit) {
  if (*first == '-') {
    out.push_back('-');
    ++first;
  }
  char digits[32];
  int n = 0;
  const char* p = first;
  for (; p != last && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  // k is the exponent of the leading digit and n the digit count, so "1.25e+01" gives digits 125,
  // n = 3 and k = 1. std::from_chars accepts no leading plus, hence the sign is stepped over and
  // applied by hand.
  int k = 0;
  if (p != last) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::from_chars(p, last, k);
    if (negative) k = -k;
  }
  // With a limit of 17, 1e16 is still written with all its zeros while 1e17 becomes "1E+17".
  if (k >= -4 && k < std::max(n, plainLimit)) {
    // The three plain layouts by example: 1.5e-04 gives "0.", three zeros and "15"; 1.5e+03 gives
    // "15" and two zeros; 1.25e+01 is split after k + 1 = 2 digits into "12.5".
    if (k < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-k - 1), '0');
      out.append(digits, static_cast<std::size_t>(n));
    } else if (n <= k + 1) {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(k + 1 - n), '0');
    } else {
      out.append(digits, static_cast<std::size_t>(k + 1));
      out.push_back('.');
      out.append(digits + k + 1, static_cast<std::size_t>(n - k - 1));
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  out.push_back('E');
  out.push_back(k < 0 ? '-' : '+');
  const int a = k < 0 ? -k : k;
  if (a < 10) out.push_back('0');
  char exp[8];
  auto [e, ec] = std::to_chars(exp, exp + sizeof exp, a);
  (void)ec;
  out.append(exp, e);
}

template <typename F>
void AppendFloating(std::string& out, F value, int plainLimit) {
  if (!std::isfinite(value))
    throw std::invalid_argument("Non-finite number values (NaN, Infinity) cannot be written as JSON.");
  // Negative zero also compares equal to 0, so the sign bit has to tell the two apart.
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  char buf[48];
  // value keeps its type F here: 0.1f yields the single digit 1, where a widened double would
  // yield 0.10000000149011612.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  AppendWireForm(out, buf, p, plainLimit);
}

template <typename I>
void AppendInt(std::string& out, I value) {
  // The longest 64-bit texts take 20 characters, sign included, so the conversion cannot run out
  // of room.
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, p);
}

}  // namespace

void AppendJsonNumber(std::string& out, double value) { AppendFloating(out, value, 17); }
void AppendJsonNumber(std::string& out, float value) { AppendFloating(out, value, 9); }
void AppendJsonInteger(std::string& out, std::int64_t value) { AppendInt(out, value); }
void AppendJsonInteger(std::string& out, std::uint64_t value) { AppendInt(out, value); }

std::string FormatJsonNumber(double value) {
  std::string s;
  AppendJsonNumber(s, value);
  return s;
}

std::string FormatJsonNumber(float value) {
  std::string s;
  AppendJsonNumber(s, value);
  return s;
}

}  // namespace astrovane::alpaca
