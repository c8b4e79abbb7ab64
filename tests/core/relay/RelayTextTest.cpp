/*
 * Pins the exact texts that the relay code produces from raw mount values, and the date limits
 * that decide whether firmware is outdated. Angles arrive as whole hundredths of an arcsecond,
 * sidereal time in degrees and dates as Julian dates. The firmware checks compare dates written as
 * six-digit numbers, per model.
 */
#include <gtest/gtest.h>

#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/relay/RelayText.h"

namespace astrovane::relay {
namespace {

// One degree is 360000 units, so 12345678 gives 34 degrees, 17 minutes (102000) and a rest of
// 3678, which is 36.78 seconds.
TEST(RelayText, AnglesPrintFromHundredthsOfArcseconds) {
  EXPECT_EQ(FormatSignedDegrees(12345678), "+34°17’36.78”");
  EXPECT_EQ(FormatSignedDegrees(-32400000), "-90°00’00.00”");
  EXPECT_EQ(FormatSignedDegrees(0), "+00°00’00.00”");
  // The sign comes from the whole value, not from the degrees, which are 0 here.
  EXPECT_EQ(FormatSignedDegrees(-1), "-00°00’00.01”");
  EXPECT_EQ(FormatLongitude(-43200000), "-120°00’00.00”");
  EXPECT_EQ(FormatLongitude(41580099), "+115°30’00.99”");
  EXPECT_EQ(FormatAzimuth(129599999), "359°59’59.99”");
  EXPECT_EQ(FormatRightAscension(129599999), "23h59m59.999s");
  // An hour is 5400000 units and a second 1500, so one unit is about 0.67 ms and rounds to 0.001
  // s.
  EXPECT_EQ(FormatRightAscension(1), "00h00m00.001s");
  EXPECT_EQ(FormatRightAscension(5400000 + 90000 * 30 + 1500 * 15), "01h30m15.000s");
}

TEST(RelayText, SiderealTimeAndJulianDatesPrintAsTheWindowsShowThem) {
  EXPECT_EQ(FormatSiderealTime(180.0), "12:00:00.0");
  // Adds up to 1 h 1 min 7.25 s, which rounds to 7.3 at one decimal.
  EXPECT_EQ(FormatSiderealTime(15.0 + 15.0 / 60 + 15.0 / 3600 * 7.25), "01:01:07.3");
  // Julian days begin at noon, so a fraction of .5 is midnight and .75 is six in the morning.
  const std::tuple<double, const char*, const char*> dates[] = {
      {2451545.0, "2000-01-01", "12:00:00"},
      {2459458.5, "2021-09-01", "00:00:00"},
      {1721425.5, "0001-01-01", "00:00:00"},
      {2460000.75, "2023-02-25", "06:00:00"},
  };
  for (const auto& [jd, date, time] : dates) {
    std::string d, t;
    FormatJulianDate(jd, d, t);
    EXPECT_EQ(d, date) << jd;
    EXPECT_EQ(t, time) << jd;
  }
}

TEST(RelayText, FirmwareThresholdsByModel) {
  struct Case {
    int model;
    int date;
    bool mainboardOutdated;
    bool boardOutdated;
    bool unsupported;
  };
  // The cases sit on both sides of the limits. Model 17 needs a mainboard date of 230421, model 10
  // needs 210101, yet 140101 also passes there while 140102 is outdated. The axis board has its
  // own limit: for model 17 at 230420 only the mainboard is outdated.
  const Case cases[] = {
      {17, 200101, true, true, false},   {17, 230420, true, false, false}, {17, 230421, false, false, false},
      {10, 210100, true, true, false},   {10, 210101, false, false, false}, {10, 140101, false, false, false},
      {10, 140102, true, true, false},   {26, 210104, true, true, false},   {120, 210105, false, false, false},
      {40, 210105, true, false, false},  {44, 210104, true, true, false},   {73, 210100, true, true, false},
      {126, 210100, true, true, false},  {60, 230420, true, false, false},  {21, 240101, false, false, true},
      {61, 200101, false, false, true},  {100, 200101, false, false, true}, {127, 200101, false, false, true},
      {9, 200101, false, false, true},
  };
  for (const auto& c : cases) {
    bool unsupported = false;
    EXPECT_EQ(MainboardFirmwareOutdated(c.model, c.date, unsupported), c.mainboardOutdated) << c.model << " " << c.date;
    // Read before the axis board call, which is given the same variable.
    EXPECT_EQ(unsupported, c.unsupported) << c.model;
    EXPECT_EQ(AxisBoardFirmwareOutdated(c.model, c.date, unsupported), c.boardOutdated) << c.model << " " << c.date;
  }
  EXPECT_TRUE(DomeFirmwareOutdated(150700));
  EXPECT_TRUE(DomeFirmwareOutdated(140102));
  // The dome has two passing ranges as well: up to 140101 and from 150701 on.
  EXPECT_FALSE(DomeFirmwareOutdated(150701));
  EXPECT_FALSE(DomeFirmwareOutdated(140101));
}

TEST(RelayText, TextsFollowTheLanguageOfTheMoment) {
  // The language is a program-wide value read at the moment of the call. The test ends on index 0,
  // the English one.
  Fundamentals::LanguageIndex.store(1);
  EXPECT_STREQ(ByLanguage(IsChinese(), "Park", "归位"), "归位");
  Fundamentals::LanguageIndex.store(0);
  EXPECT_STREQ(ByLanguage(IsChinese(), "Park", "归位"), "Park");
}

}  // namespace
}  // namespace astrovane::relay
