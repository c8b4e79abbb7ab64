/*
 * Pins down how numbers become text and are read back, and how UTC ticks become Julian
 * milliseconds. Most tests walk a table whose rows pair an input with its expected result, so a
 * new case needs just a new row, and a failure names the row. The parsers answer nullopt for text
 * they refuse. The last two tests change state of the whole process, the locale and the clock
 * source, and put it back for whatever runs after them.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>

#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {

TEST(Numbers, ParseIntegers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  // Spaces around the number and a leading sign are accepted, but a space after the sign, a point,
  // a comma or a hex prefix refuses the whole text. 2147483648 is one past the largest value and
  // gives nullopt instead of wrapping round.
  const Case cases[] = {
      {"0", 0},         {" 42 ", 42},        {"+7", 7},           {"-450", -450},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},  {"2147483647", 2147483647},
      {"2147483648", std::nullopt},          {"", std::nullopt},  {" ", std::nullopt},
      {"1.0", std::nullopt},                 {"1,000", std::nullopt}, {"x", std::nullopt},
      {"- 1", std::nullopt},                 {"0x10", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(num::ParseInt32(c.text), c.expected) << c.text;
  EXPECT_EQ(num::ParseInt64("211813488000000"), 211813488000000LL);
  EXPECT_EQ(num::ParseInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(num::ParseInt64("9223372036854775808"), std::nullopt);
}

TEST(Numbers, ParseDecimals) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // Unlike the integers, decimals take group commas, though not a leading one. A number too large
  // for a double, such as 1e999, becomes infinity and is not refused.
  const Case cases[] = {
      {"90", 90.0},      {" -12.5 ", -12.5}, {"1,000", 1000.0}, {"1,000.25", 1000.25}, {"1e3", 1000.0},
      {"2.5E-2", 0.025}, {".5", 0.5},        {"5.", 5.0},       {"+0.1", 0.1},         {"", std::nullopt},
      {"abc", std::nullopt}, {"1e", std::nullopt}, {",5", std::nullopt}, {"1 2", std::nullopt},
      {"Infinity", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {"1e999", HUGE_VAL}};
  for (const auto& c : cases) EXPECT_EQ(num::ParseDouble(c.text), c.expected) << c.text;
  // NaN differs from itself, so a table row compared with EXPECT_EQ could not hold it.
  ASSERT_TRUE(num::ParseDouble("NaN").has_value());
  EXPECT_TRUE(std::isnan(*num::ParseDouble("NaN")));
  EXPECT_EQ(num::ParseFiniteDouble("NaN"), std::nullopt);
  EXPECT_EQ(num::ParseFiniteDouble("Infinity"), std::nullopt);
  EXPECT_EQ(num::ParseFiniteDouble("3.5"), 3.5);
}

TEST(Numbers, FormatShortestGeneralForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Exponents start at 1E+15 and below 0.0001, with at least two digits: 0.00001 gives 1E-05. The
  // two zeros compare equal as doubles, so only their text tells them apart.
  const Case cases[] = {{0.0, "0"},         {-0.0, "-0"},       {1.0, "1"},           {-2.5, "-2.5"},
                        {0.1, "0.1"},       {0.0001, "0.0001"}, {0.00001, "1E-05"},   {1e14, "100000000000000"},
                        {1e15, "1E+15"},    {1.5e300, "1.5E+300"}, {123.456, "123.456"},
                        {1.0 / 3.0, "0.3333333333333333"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                        {HUGE_VAL, "Infinity"}, {-HUGE_VAL, "-Infinity"}};
  for (const auto& c : cases) EXPECT_EQ(num::FormatDouble(c.value), c.text) << c.text;
  // Needs the float's own shortest form: 0.1f widened to double would print as
  // 0.10000000149011612.
  EXPECT_EQ(num::FormatFloat(0.1f), "0.1");
  // The smallest value is written as a subtraction because 9223372036854775808 does not fit a
  // signed literal.
  EXPECT_EQ(num::FormatInt(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(Numbers, PaddedDecimals) {
  struct Case {
    std::int64_t value;
    int width;
    const char* padded;
    // The width counts digits without the sign, so -7 at width 3 has four characters. The last row
    // has a magnitude that int64 cannot hold, so plain negation would overflow.
    const char* signedPadded;
  } cases[] = {{0, 2, "00", "+00"},
               {7, 3, "007", "+007"},
               {-7, 3, "-007", "-007"},
               {12345, 2, "12345", "+12345"},  // never cut
               {-9223372036854775807LL - 1, 1, "-9223372036854775808", "-9223372036854775808"}};
  for (const auto& c : cases) {
    EXPECT_EQ(num::PadDecimal(c.value, c.width), c.padded) << c.value;
    EXPECT_EQ(num::SignedPadDecimal(c.value, c.width), c.signedPadded) << c.value;
  }
  // An integer has no minus zero, so this overload takes the sign as a flag, where true means
  // minus.
  EXPECT_EQ(num::SignedPadDecimal(true, 0, 3), "-000");  // a sign kept apart from a zero magnitude
}

TEST(Numbers, LocaleDoesNotChangeText) {
  // A decimal-comma locale must not leak into our text (Qt sets the locale from the environment). The
  // locale is made here from the sources of the package "locales", so the test never depends on which
  // locales the machine has generated.
  const std::filesystem::path folder = testing::MakeTempFolder("locale");
  const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef and the package \"locales\" are needed";
  ::setenv("LOCPATH", folder.c_str(), 1);
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the text the pointer refers to.
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // The locale does use a comma, so the checks below mean something.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(num::FormatDouble(1.5), "1.5");
  EXPECT_EQ(num::FormatDouble(-273.15), "-273.15");
  // A parser that followed the locale would stop at the point and return 1.
  EXPECT_EQ(num::ParseDouble("1.5"), 1.5);
  EXPECT_EQ(num::ParseInt32(" 1000 "), 1000);
  std::setlocale(LC_ALL, saved.c_str());
  ::unsetenv("LOCPATH");
}

TEST(Clock, JulianMillisecondsEpoch) {
  // 2000-01-01 12:00:00 UTC is Julian date 2451545.0.
  constexpr std::int64_t kTicksJ2000 = 630823248000000000LL;
  EXPECT_EQ(TicksToJulianMilliseconds(kTicksJ2000), 211813488000000LL);
  // 12345 ticks of 100 ns are 1.2345 ms, and the fraction is dropped, so the result grows by 1.
  platform::SetUtcTicksSourceForTesting([] { return kTicksJ2000 + 12345; });
  EXPECT_EQ(CurrentJulianMilliseconds(), 211813488000001LL);
  // The source is shared by the whole process, so the fixed time must not stay behind for later
  // tests.
  platform::SetUtcTicksSourceForTesting(nullptr);
  EXPECT_GT(CurrentJulianMilliseconds(), 211813488000000LL);
}

}  // namespace
}  // namespace astrovane
