/*
 * Checks the mount panel's text and command rules as plain function calls, with no window and no
 * mount. Many of the tests walk a table of inputs and stream the input into the failure message,
 * so a failing row can be told apart from its neighbours. The field checks return a result that
 * says whether the text is valid and carries either its normalised spelling or the command to
 * send. Angles travel in hundredths of an arcsecond, 360000 to the degree, as signed or
 * zero-padded numbers of fixed width. No state is carried from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mount/MountPanelRules.h"

namespace astrovane::mount {
namespace {

// Gives UTF-8 bytes, so results compare directly with the literals in the tables and GoogleTest
// prints them readably on failure.
std::string S(const QString& text) { return text.toStdString(); }

// Several codes share a caption: 9, 21, 61, 100 and 127 give the same text, so a caption can't be
// turned back into a code.
TEST(MountPanelRules, ModelCaptionsByCode) {
  const std::pair<int, const char*> cases[] = {
      {21, "Nocturo EQ Mode"}, {61, "Nocturo EQ Mode"},  {100, "Nocturo EQ Mode"},    {9, "Nocturo EQ Mode"},
      {127, "Nocturo EQ Mode"}, {126, "Dobsonian"},      {57, "Dravin47 K/T EQ Mode"}, {11, "Nocturo AA Mode"},
      {30, "Ostrel34-HR"},      {72, "Torvel64(P)-HR2"}, {122, "Torvel110-HR2"},       {22, "Dravin19 AA Mode"},
  };
  for (const auto& [code, caption] : cases) EXPECT_EQ(S(MountModelCaption(code)), caption) << code;
}

// Fractions of a second are cut off, not rounded: 9999 ms reads 09.0s and 999 ms reads zero. The
// hours have at least two digits and grow when needed, as in 100h, without folding into days.
TEST(MountPanelRules, ParkCountdownText) {
  EXPECT_EQ(S(ParkCountdownText(3600000 + 2 * 60000 + 5000)), "01h02m05.0s");
  EXPECT_EQ(S(ParkCountdownText(3600000 + 5 * 60000 + 9999)), "01h05m09.0s");
  EXPECT_EQ(S(ParkCountdownText(999)), "00h00m00.0s");
  EXPECT_EQ(S(ParkCountdownText(100LL * 3600000)), "100h00m00.0s");
}

TEST(MountPanelRules, TimeAndDateFields) {
  struct Case {
    const char* text;
    bool valid;
    // Empty when the text could not be parsed; a text that parsed but is out of range keeps its
    // spelling here while valid is false.
    const char* rewritten;
  };
  // A blank inside a number is tolerated and becomes a leading zero, whereas letters or missing
  // seconds leave nothing to rewrite.
  const Case times[] = {{"23:59:59", true, "23:59:59"}, {"24:00:00", false, "24:00:00"},
                        {"12:60:00", false, "12:60:00"}, {"1 :02:03", true, "01:02:03"},
                        {"ab:00:00", false, ""},         {"12:00", false, ""}};
  for (const auto& c : times) {
    const auto field = CheckTimeField(QString::fromUtf8(c.text));
    EXPECT_EQ(field.valid, c.valid) << c.text;
    EXPECT_EQ(S(field.rewritten), c.rewritten) << c.text;
  }
  // A year typed as 0024 is read as 2024, but 0012 is refused and stays unexpanded. Days are
  // checked against month and leap year, so 29 February passes in 2024 and fails in 2023.
  const Case dates[] = {{"2024-02-29", true, "2024-02-29"}, {"2023-02-29", false, "2023-02-29"},
                        {"2024-04-31", false, "2024-04-31"}, {"0024-01-05", true, "2024-01-05"},
                        {"0012-01-05", false, "0012-01-05"}, {"2100-01-01", false, "2100-01-01"},
                        {"2013-12-31", true, "2013-12-31"},  {"2024-13-01", false, "2024-13-01"},
                        {"2024-1x-01", false, ""}};
  for (const auto& c : dates) {
    const auto field = CheckDateField(QString::fromUtf8(c.text));
    EXPECT_EQ(field.valid, c.valid) << c.text;
    EXPECT_EQ(S(field.rewritten), c.rewritten) << c.text;
  }
}

TEST(MountPanelRules, MountClockFromLocalTimeUsesTheMountsOffset) {
  const auto date = CheckDateField(QStringLiteral("2025-01-19"));
  const auto time = CheckTimeField(QStringLiteral("08:00:00"));
  ASSERT_TRUE(date.valid && time.valid);
  // 08:00 at UTC+8 is midnight UTC: 790516800000 ms after J2000.0 (the truncation may cost 1 ms).
  auto millisecondsOf = [](const std::string& command) {
    // The command is :SUT, 13 zero-padded digits and a closing #, 18 characters together. The 12
    // digits of 790516800000 therefore go out behind one leading zero.
    EXPECT_EQ(command.substr(0, 4), ":SUT");
    EXPECT_EQ(command.size(), 18u);
    return std::stoll(command.substr(4, 13));
  };
  EXPECT_NEAR(millisecondsOf(MountClockCommand(date, time, 480, false)), 790516800000LL, 1);
  // Daylight saving takes one more hour off.
  EXPECT_NEAR(millisecondsOf(MountClockCommand(date, time, 420, true)), 790516800000LL, 1);
}

TEST(MountPanelRules, ZoneAndSiteFields) {
  struct Case {
    const char* text;
    bool valid;
    const char* command;
  };
  // Offsets run from -720 to +780 minutes in steps of 15. The row -735 is a multiple of 15 and
  // fails on range alone, while +010 is in range and fails on the step.
  const Case zones[] = {{"+780min", true, ":SG+780#"}, {"-720min", true, ":SG-720#"}, {"+345min", true, ":SG+345#"},
                        {"+000min", true, ":SG+000#"}, {"+790min", false, ""},        {"-735min", false, ""},
                        {"+010min", false, ""},        {"+78", false, ""}};
  for (const auto& c : zones) {
    const auto field = CheckTimeZoneField(QString::fromUtf8(c.text));
    EXPECT_EQ(field.valid, c.valid) << c.text;
    EXPECT_EQ(field.command, c.command) << c.text;
  }
  // 180 degrees times 360000 is 64800000, the largest value accepted; one hundredth of an
  // arcsecond more is refused. Minutes and seconds of 60 are not carried over, and a missing
  // closing mark makes the text invalid.
  const Case longitudes[] = {{"+180°00’00.00”", true, ":SLO+64800000#"},
                             {"+180°00’00.01”", false, ""},
                             {"-116°24’00.00”", true, ":SLO-41904000#"},
                             {"+000°00’00.01”", true, ":SLO+00000001#"},
                             {"+010°60’00.00”", false, ""},
                             {"+010°00’60.00”", false, ""},
                             {"+010°00’00.00", false, ""}};
  for (const auto& c : longitudes) {
    const auto field = CheckLongitudeField(QString::fromUtf8(c.text));
    EXPECT_EQ(field.valid, c.valid) << c.text;
    EXPECT_EQ(field.command, c.command) << c.text;
  }
  // The poles themselves are valid: 90 degrees gives 32400000. Smaller values are padded to eight
  // digits, so 5 degrees goes out as 01800000.
  const Case latitudes[] = {{"-90°00’00.00”", true, ":SLA-32400000#"},
                            {"+90°00’00.01”", false, ""},
                            {"+05°00’00.00”", true, ":SLA+01800000#"},
                            {"+39°54’00.00”", true, ":SLA+14364000#"}};
  for (const auto& c : latitudes) {
    const auto field = CheckLatitudeField(QString::fromUtf8(c.text));
    EXPECT_EQ(field.valid, c.valid) << c.text;
    EXPECT_EQ(field.command, c.command) << c.text;
  }
  // A parsed angle is rewritten even when out of range.
  EXPECT_EQ(S(CheckLongitudeField(QString::fromUtf8("-190°00’00.00”")).rewritten), "-190°00’00.00”");
}

// The numbers index the fields in the fixed order time, date, zone, longitude, latitude; the flag
// selects the Chinese wording and its separator.
TEST(MountPanelRules, InvalidFieldsMessage) {
  EXPECT_EQ(S(InvalidFieldsMessage({0, 1, 2, 3, 4}, false)), "Invalid Time, Date, TimeZone, Longitude, Latitude!");
  EXPECT_EQ(S(InvalidFieldsMessage({1, 4}, true)), "非法的日期 、纬度！");
}

TEST(MountPanelRules, SyncTargetOnlyFromFiniteCoordinatesInRange) {
  struct Case {
    const char* ra;
    const char* dec;
    bool usable;
  };
  // Right ascension excludes 360 while declination includes both poles. Not-a-number and infinity
  // are refused, as are an empty part and a thousands separator.
  const Case cases[] = {{"83.633", "-5.391", true}, {"0", "90", true},     {"359.999", "-90", true},
                        {"360", "0", false},         {"-0.1", "0", false}, {"10", "90.0001", false},
                        {"", "10", false},           {"10", "", false},    {"NaN", "0", false},
                        {"Infinity", "0", false},    {"abc", "1", false},  {"1,000", "0", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseSyncTarget(c.ra, c.dec).has_value(), c.usable) << c.ra << " " << c.dec;
}

TEST(MountPanelRules, SyncTextsAndCommands) {
  // 83.633 degrees over 15 is 5.57553 hours, hence 5h34m31.92s.
  EXPECT_EQ(S(SyncRightAscensionText(83.633)), "5h34m31.920s");
  EXPECT_EQ(S(SyncDeclinationText(-5.391)), "-5°23’27.60”");
  // 83.633 degrees times 360000 is 30107880, padded to nine digits without a sign; the declination
  // has a sign and eight digits. Both coordinates must precede :CM#, which ends the list.
  EXPECT_EQ(SyncCommands(83.633, -5.391), (std::vector<std::string>{":SRA030107880#", ":Sd-01940760#", ":CM#"}));
  // A count of zero carries the plus sign, also from a slightly negative declination.
  EXPECT_EQ(SyncCommands(0.0, -0.000001)[1], ":Sd+00000000#");
  // The displayed text keeps the minus sign that the command drops, because the sign here follows
  // the value and not the rounded count.
  EXPECT_EQ(S(SyncDeclinationText(-0.000001)).substr(0, 1), "-");
  // A stored target just below 360° rounds to the whole circle, which goes out as 0°.
  EXPECT_EQ(SyncCommands(359.99999999, 0.0)[0], ":SRA000000000#");
}

TEST(MountPanelRules, FourXRateFirmwareRule) {
  struct Case {
    bool connected;
    const char* main;
    const char* ra;
    const char* dec;
    const char* hand;
    bool fourX;
  };
  // The main, ra and dec versions must reach 260101, and an unreadable one fails. The hand value
  // follows no simple minimum: text without digits passes, 160000 and 660101 pass, yet 200000 and
  // 620000 fail.
  const Case cases[] = {
      {true, "260101", "260101", "260101", "xxxxxx", true},  {true, "260101", "260101", "260101", "200000", false},
      {true, "260101", "260101", "260101", "660101", true},  {true, "260100", "260101", "260101", "xxxxxx", false},
      {false, "260101", "260101", "260101", "xxxxxx", false}, {true, "260101", "abc", "260101", "xxxxxx", false},
      {true, "260101", "260101", "260101", "??????", true},  {true, "260101", "260101", "260101", "160000", true},
      {true, "260101", "260101", "260101", "620000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasFourXCenteringRate(c.connected, c.main, c.ra, c.dec, c.hand), c.fourX) << c.main << " " << c.hand;
  }
}

// When both features are present, periodic error correction takes the single button.
TEST(MountPanelRules, PecOrProFeaturesButtonChoice) {
  struct Case {
    bool pec, pro;
    PecOrProFeatures expected;
  } cases[] = {{false, false, PecOrProFeatures::None},
               {true, false, PecOrProFeatures::PeriodicErrorCorrection},
               {false, true, PecOrProFeatures::ProFeatures},
               {true, true, PecOrProFeatures::PeriodicErrorCorrection}};
  for (const auto& c : cases) EXPECT_EQ(PecOrProFeaturesChoice(c.pec, c.pro), c.expected) << c.pec << c.pro;
}

TEST(MountPanelRules, ArrowPressCommands) {
  using V = std::vector<std::string>;
  // With the second argument false the moving flags are ignored: the press just starts its
  // directions, north or south before east or west.
  EXPECT_EQ(ArrowPressCommands(Arrow::UpLeft, false, {}), (V{":mn#", ":mw#"}));
  EXPECT_EQ(ArrowPressCommands(Arrow::DownRight, false, {true, true, true, true}), (V{":ms#", ":me#"}));
  struct Case {
    Arrow arrow;
    MovingFlags moving;  // north, east, south, west
    V commands;
  };
  // Directions already running as wanted are not started again, and an axis stops when it runs the
  // wrong way or isn't wanted. One such axis gets :qR# or :qD#, two get a single :Q#, and stops
  // come before starts. Up while moving north and east therefore sends :qR# alone.
  const Case cases[] = {
      {Arrow::Right, {true, false, false, true}, {":Q#", ":me#"}},
      {Arrow::Up, {true, true, false, false}, {":qR#"}},
      {Arrow::Up, {false, false, true, false}, {":qD#", ":mn#"}},
      {Arrow::Up, {false, true, true, false}, {":Q#", ":mn#"}},
      {Arrow::UpRight, {false, false, true, true}, {":Q#", ":mn#", ":me#"}},
      {Arrow::UpRight, {true, true, false, false}, {}},
      {Arrow::DownLeft, {true, false, false, false}, {":qD#", ":ms#", ":mw#"}},
      {Arrow::Left, {false, true, false, false}, {":qR#", ":mw#"}},
      {Arrow::Down, {false, false, false, false}, {":ms#"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArrowPressCommands(c.arrow, true, c.moving), c.commands) << static_cast<int>(c.arrow);
  }
}

}  // namespace
}  // namespace astrovane::mount
