/*
 * Pins down the exact text exchanged with mounts, domes, focusers, rotators and filter wheels.
 * Command builders get sample values and their result is compared with a literal such as
 * ":SRA030107880#", while reply parsers get literal text and their fields, or the absence of a
 * value, are compared. Most checks are tables, so a new case is usually one more row. The tests
 * keep nothing between them and can run in any order. Counts in the mount tests are hundredths of
 * an arcsecond, 360000 to a degree, whereas the dome tests use whole arcseconds.
 */
#include <gtest/gtest.h>

#include "core/commands/AccessoryCommands.h"
#include "core/commands/AccessoryReplies.h"
#include "core/commands/DeviceCommands.h"
#include "core/commands/DeviceReplies.h"
#include "core/commands/DomeCommands.h"
#include "core/commands/DomeReplies.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/commands/MountCommands.h"
#include "core/commands/MountReplies.h"

namespace astrovane::mountcmd {
namespace {

// One row of an encoding table. The builder's result is held as an owned string because it is a
// temporary, and the expected text can stay a pointer because it is a literal.
struct Encoded {
  std::string actual;
  const char* expected;
};

// Compares every row with a non-fatal check, so one wrong encoding does not hide those after it.
// All failures point at this loop, and the printed texts are what tell the rows apart.
void ExpectAll(const std::vector<Encoded>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Converting and wrapping are two separate steps. CentiArcseconds rounds but does not wrap, so
// 359.9999999° gives 129599999.964 and then 129600000, a full circle, which WrapCircle turns into
// 0.
TEST(MountCommands, AnglesRoundHalvesToEvenAndWrapIntoTheCircle) {
  // Ties go to the even count: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again, where ordinary
  // rounding would give 3. 0.00000125° is 0.45 of a count and so is no tie.
  const std::pair<double, std::int64_t> rounding[] = {
      {0.0, 0},           {1.0, 360000},       {-90.0, -32400000},      {83.633 * 1.0, 30107880},
      {0.5 / 360000, 0},  {1.5 / 360000, 2},   {-0.5 / 360000, 0},      {2.5 / 360000, 2},
      {0.00000125, 0},    {359.9999999, 129600000},
  };
  for (const auto& [degrees, count] : rounding) EXPECT_EQ(CentiArcseconds(degrees), count) << degrees;
  // The result lies in 0 to 129599999 for negative input as well. -1 becomes 129599999, which the
  // C++ remainder operator alone would leave at -1. Two full turns, 259200000, also end at 0.
  const std::pair<std::int64_t, std::int64_t> wraps[] = {
      {0, 0}, {129599999, 129599999}, {129600000, 0}, {129600001, 1}, {-1, 129599999}, {259200000, 0},
  };
  for (const auto& [count, wrapped] : wraps) EXPECT_EQ(WrapCircle(count), wrapped) << count;
}

// Right ascension and azimuth are circles, sent as nine unsigned digits after wrapping.
// Declination and target altitude are sent as a sign and eight digits. The width is part of the
// format, so leading zeros must stay.
TEST(MountCommands, TargetsKeepTheirDigitsAndSigns) {
  // Right ascension is given in degrees even where the sample is in hours: 23.999 h times 15 is
  // 359.985°, or 129594600 counts. The 23:59:59 row counts directly, with 86399 seconds of time at
  // 1500 counts each. The sign of a declination comes from the rounded count, so -0.000001°, which
  // is -0.36 of a count, is sent with a plus. Park altitude carries no plus, and a negative one
  // makes the field one character longer.
  ExpectAll({
      // The examples of the slew and sync windows and of the Alpaca telescope.
      {SetTargetRightAscension(CentiArcseconds(83.633)), ":SRA030107880#"},
      {SetTargetRightAscension(CentiArcseconds(23.999 * 15.0)), ":SRA129594600#"},
      {SetTargetRightAscension((3600LL * 23 + 60 * 59 + 59) * 1500), ":SRA129598500#"},
      {SetTargetRightAscension(CentiArcseconds(10.0)), ":SRA003600000#"},
      // 24 h and 360° are 0: the mount takes 0 .. 129599999 only.
      {SetTargetRightAscension(CentiArcseconds(23.99999999 * 15.0)), ":SRA000000000#"},
      {SetTargetRightAscension(CentiArcseconds(359.9999999)), ":SRA000000000#"},
      {SetTargetRightAscension(129600000), ":SRA000000000#"},
      {SetTargetRightAscension(-1), ":SRA129599999#"},
      {SetTargetDeclination(CentiArcseconds(-5.391)), ":Sd-01940760#"},
      {SetTargetDeclination(CentiArcseconds(89.9999)), ":Sd+32399964#"},
      {SetTargetDeclination(-32400000), ":Sd-32400000#"},
      {SetTargetDeclination(CentiArcseconds(45.5)), ":Sd+16380000#"},
      {SetTargetDeclination(CentiArcseconds(-0.000001)), ":Sd+00000000#"},  // a zero count is north
      {SetTargetAzimuth(CentiArcseconds(180.0)), ":Sz064800000#"},
      {SetTargetAzimuth(CentiArcseconds(359.99999999)), ":Sz000000000#"},
      {SetTargetAltitude(CentiArcseconds(45.0)), ":Sa+16200000#"},
      {SetTargetAltitude(CentiArcseconds(-2.0)), ":Sa-00720000#"},
      {SetParkAzimuth(CentiArcseconds(359.99)), ":SPA129596400#"},
      {SetParkAzimuth(129600000), ":SPA000000000#"},
      {SetParkAltitude(CentiArcseconds(89.99)), ":SPH32396400#"},
      {SetParkAltitude(CentiArcseconds(0.01)), ":SPH00003600#"},
      {SetParkAltitude(-5), ":SPH-00000005#"},
      {SlewToTarget(true), ":MS1#"},
      {SlewToTarget(false), ":MS2#"},
      {SlewToHorizontalTarget(), ":MSS#"},
      {SyncToTarget(), ":CM#"},
      {CheckTargetPointing(), ":QAP#"},
  });
  // ":MSH#", the search for the zero position, begins with ":MS" just as the slews do. Testing
  // that prefix alone would therefore count it as a slew, so the character after it has to be
  // looked at too.
  EXPECT_TRUE(IsSlewOrSync(":MS1#"));
  EXPECT_TRUE(IsSlewOrSync(":CM#"));
  EXPECT_TRUE(IsSlewOrSync(":MSS#"));
  EXPECT_FALSE(IsSlewOrSync(":MSH#"));
  EXPECT_FALSE(IsSlewOrSync(":QAP#"));
}

// Covers the setters whose number has a fixed width, with or without a sign, and the switches that
// send a single 1 or 0.
TEST(MountCommands, SiteTimeAndSettings) {
  // Time is padded to thirteen digits and a minus is put in front of them, so negative times are
  // one character longer. The UTC offset is in minutes and has a sign even at zero. Longitude and
  // latitude each have two forms: a signed count, or a separate minus flag with a magnitude. Only
  // the second can express a negative zero. Guiding rates join two digits for right ascension and
  // two for declination, so 5 and 50 give "0550".
  ExpectAll({
      {SetTime(0), ":SUT0000000000000#"},
      {SetTime(851299200000), ":SUT0851299200000#"},
      {SetTime(-1234), ":SUT-0000000001234#"},
      {SetUtcOffset(480), ":SG+480#"},
      {SetUtcOffset(-720), ":SG-720#"},
      {SetUtcOffset(0), ":SG+000#"},
      {SetUtcOffset(-30), ":SG-030#"},
      {SetDaylightSaving(true), ":SDS1#"},
      {SetDaylightSaving(false), ":SDS0#"},
      {SetLongitude(false, 41580099), ":SLO+41580099#"},
      {SetLongitude(true, 0), ":SLO-00000000#"},  // a typed minus stays on a zero
      {SetLongitude(-43200000), ":SLO-43200000#"},
      {SetLatitude(CentiArcseconds(34.5)), ":SLA+12420000#"},
      {SetLatitude(true, 32400000), ":SLA-32400000#"},
      {SetLatitude(0), ":SLA+00000000#"},
      {SetHemisphere(true), ":SHE1#"},
      {SetHemisphere(false), ":SHE0#"},
      {SetGuidingRates(5, 50), ":RG0550#"},
      {SetGuidingRates(90, 99), ":RG9099#"},
      {SetAltitudeLimit(-5), ":SAL-05#"},
      {SetAltitudeLimit(0), ":SAL+00#"},
      {SetAltitudeLimit(45), ":SAL+45#"},
      {SetMeridianTreatment(5), ":SMT005#"},
      {SetMeridianTreatment(115), ":SMT115#"},
      {SetMaximumSlewRate(7), ":MSR7#"},
      {SetGuidingFilter(true), ":SGF1#"},
      {SetGuidingFilter(false), ":SGF0#"},
      {SetTracking(true), ":ST1#"},
      {SetTracking(false), ":ST0#"},
      {SetTrackingRate(0), ":RT0#"},
      {SetTrackingRate(5), ":RT5#"},
      {SetCustomTrackingRate(1000), ":RR01000#"},
      {SetCustomTrackingRate(19000), ":RR19000#"},
      {ResetAllSettings(), ":RAS#"},
      {SwitchMountMode(), ":SOM#"},
      {ClearPointingModel(), ":SMM+000000099#"},
      {GetPointingModelTerm(0), ":GMM00#"},
      {GetPointingModelTerm(12), ":GMM12#"},
      {SetPecRecording(true), ":SPR1#"},
      {SetPecRecording(false), ":SPR0#"},
      {SetPecPlayback(true), ":SPP1#"},
      {SetPecPlayback(false), ":SPP0#"},
  });
}

// Direction letters differ between command families: a plain move uses n, s, e and w, while the
// guiding commands use E, C, S and Q for north, south, east and west.
TEST(MountCommands, MotionParkAndGuiding) {
  // The sign of a pulse picks its direction and the flag picks its axis. With true, +350 sends S
  // and -350 sends Q, the letters that calibration uses for east and west; with false they are E
  // and C. The magnitude is then padded to five digits, so 99999 fills the field. CalibrationGuide
  // instead passes its text on as given: "5" is not padded and empty text leaves only the letters.
  ExpectAll({
      {Move(Direction::North), ":mn#"},
      {Move(Direction::South), ":ms#"},
      {Move(Direction::East), ":me#"},
      {Move(Direction::West), ":mw#"},
      {Stop(), ":Q#"},
      {StopRightAscension(), ":qR#"},
      {StopDeclination(), ":qD#"},
      {SetCenteringRate(1), ":SR1#"},
      {SetCenteringRate(9), ":SR9#"},
      {Park(), ":MP1#"},
      {Unpark(), ":MP0#"},
      {GotoZeroPosition(), ":MH#"},
      {SearchZeroPosition(), ":MSH#"},
      {SetZeroPosition(), ":SZP#"},
      {ConfirmZeroPositionCorrection(), ":SZC#"},
      {CalibrateRightAscensionEncoder(), ":ECP1#"},
      {CalibrateDeclinationEncoder(), ":ECP2#"},
      {PulseGuide(350, true), ":ZS00350#"},
      {PulseGuide(-350, true), ":ZQ00350#"},
      {PulseGuide(500, false), ":ZE00500#"},
      {PulseGuide(-99999, false), ":ZC99999#"},
      {CalibrationGuide(Direction::North, "0100"), ":ZGE0100#"},
      {CalibrationGuide(Direction::South, ""), ":ZGC#"},
      {CalibrationGuide(Direction::East, "5"), ":ZGS5#"},
      {CalibrationGuide(Direction::West, "5"), ":ZGQ5#"},
  });
  // A move needs the lower-case m and one of the four direction letters after it. ":m#" lacks the
  // letter, ":MS1#" differs in case, and the empty string must be refused without reading past its
  // end.
  for (const char* move : {":mn#", ":ms#", ":me#", ":mw#"}) EXPECT_TRUE(IsMove(move)) << move;
  for (const char* other : {":Q#", ":qR#", ":MS1#", ":m#", ""}) EXPECT_FALSE(IsMove(other)) << other;
}

// Ties each query to the number of characters its reply has. A wrong length would put the end mark
// in the wrong place for the parser or leave characters behind for the next exchange.
TEST(MountCommands, QueriesAndTheirReplyLengths) {
  // The lengths are checked in two steps: this table pairs a query with its named constant, and
  // the next one pairs the same query with a plain number. Both must keep the same order, and a
  // new query needs a row in each.
  const std::tuple<std::string, const char*, int> cases[] = {
      {GetLocationAndStatus(), ":GLS#", kLocationAndStatusReplyLength},
      {GetTime(), ":GUT#", kTimeReplyLength},
      {GetEquatorial(), ":GEP#", kEquatorialReplyLength},
      {GetHorizontal(), ":GAC#", kHorizontalReplyLength},
      {GetGuidingRates(), ":AG#", kGuidingRatesReplyLength},
      {GetCustomTrackingRate(), ":GTR#", kCustomTrackingRateReplyLength},
      {GetAltitudeLimit(), ":GAL#", kAltitudeLimitReplyLength},
      {GetMeridianTreatment(), ":GMT#", kMeridianTreatmentReplyLength},
      {GetMaximumSlewRate(), ":GSR#", kMaximumSlewRateReplyLength},
      {GetGuidingFilter(), ":GGF#", kGuidingFilterReplyLength},
      {GetPecDataIntegrity(), ":GPE#", kPecDataReplyLength},
      {GetPecRecordState(), ":GPR#", kPecRecordStateReplyLength},
      {GetParkPosition(), ":GPC#", kParkPositionReplyLength},
      {GetMainboardFirmware(), ":FW1#", kFirmwareReplyLength},
      {GetAxisBoardFirmware(), ":FW2#", kFirmwareReplyLength},
      {CheckTargetPointing(), ":QAP#", kPointingCheckReplyLength},
  };
  // The closing "#" is counted where the reply has one, so "115#" for ":GMT#" is 4. The queries
  // with length 1 are answered by a bare digit without an end mark.
  const std::pair<const char*, int> lengths[] = {
      {":GLS#", 24}, {":GUT#", 19}, {":GEP#", 21}, {":GAC#", 19}, {":AG#", 5},  {":GTR#", 6},
      {":GAL#", 4},  {":GMT#", 4},  {":GSR#", 2},  {":GGF#", 1},  {":GPE#", 1}, {":GPR#", 1},
      {":GPC#", 18}, {":FW1#", 13}, {":FW2#", 13}, {":QAP#", 2},
  };
  // Fatal on purpose, because the loop indexes the second table by the size of the first and would
  // run past its end if a row were absent there.
  ASSERT_EQ(std::size(cases), std::size(lengths));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(std::get<0>(cases[i]), std::get<1>(cases[i]));
    EXPECT_EQ(std::get<1>(cases[i]), std::string(lengths[i].first));
    EXPECT_EQ(std::get<2>(cases[i]), lengths[i].second) << lengths[i].first;
  }
  // A term reply such as "07-001234#" has two digits for the term, a sign, six digits and the end
  // mark, which makes 10. A move has length 0, so no answer is to be waited for.
  EXPECT_EQ(kPointingModelTermReplyLength, 10);
  EXPECT_EQ(kAcceptedReplyLength, 1);
  EXPECT_EQ(kMoveReplyLength, 0);
}

// The second argument of IsValidReply is the index of the "#", not the length, so a reply of 24
// characters is checked with 23. All characters before it must be digits, except that a signed
// reply must begin with plus or minus.
TEST(MountReplies, ValidRepliesHaveTheExactLayout) {
  struct Case {
    const char* reply;
    int end;
    bool isSigned;
    bool valid;
  };
  // A sign is required when asked for and refused when not: "+12#" passes only as signed. The
  // fourth row is one digit short, which puts its "#" at index 22. With end 0 a lone "#" is valid,
  // since there are no digits to check, but the empty string has no end mark at all.
  const Case cases[] = {
      {"+1234567801234567801120#", 23, true, true}, {"01234567801234567801120#", 23, true, false},
      {"-1234567801234567801120#", 23, true, true}, {"+123456780123456780112#", 23, true, false},
      {"123#", 3, false, true},                     {"12a#", 3, false, false},
      {"1234", 3, false, false},                    {"+12#", 3, true, true},
      {"+12#", 3, false, false},                    {"    ", 3, false, false},
      {"#", 0, false, true},                        {"", 0, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidReply(c.reply, c.end, c.isSigned), c.valid) << c.reply;
}

// A blank reply has at least one character and nothing but spaces. The empty string does not
// count, so a caller that cares about both has to test for both.
TEST(MountReplies, BlankRepliesAreTheOnesTheExchangeRefused) {
  EXPECT_TRUE(IsBlankReply(" "));
  EXPECT_TRUE(IsBlankReply("     "));
  EXPECT_FALSE(IsBlankReply(""));
  EXPECT_FALSE(IsBlankReply("    #"));
  EXPECT_FALSE(IsBlankReply("0"));
}

// Unreadable settings come back as an empty optional, not as a default number, so the caller can
// tell a refused reply from a real value of 0.
TEST(MountReplies, SettingsRepliesReadOnlyWhenWellFormed) {
  const std::tuple<const char*, std::optional<int>, std::optional<int>, std::optional<int>> numbers[] = {
      // reply, meridian (":GMT#"), custom rate (":GTR#"), altitude limit (":GAL#")
      {"115#", 115, std::nullopt, std::nullopt},
      {"12345#", std::nullopt, 12345, std::nullopt},
      {"-05#", std::nullopt, std::nullopt, -5},
      {"+45#", std::nullopt, std::nullopt, 45},
      {"1a5#", std::nullopt, std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  // Every reply goes through all three parsers, which shows that they do not accept each other's
  // layout. "115#" and "-05#" are both four characters long, yet the sign alone makes one a
  // meridian setting and the other an altitude limit.
  for (const auto& [reply, meridian, rate, limit] : numbers) {
    EXPECT_EQ(ParseMeridianTreatment(reply), meridian) << reply;
    EXPECT_EQ(ParseCustomTrackingRate(reply), rate) << reply;
    EXPECT_EQ(ParseAltitudeLimit(reply), limit) << reply;
  }
  // These parsers judge the value as well as the layout: "6#" is well formed but no accepted slew
  // rate, and "3#" is no accepted result of the pointing check.
  EXPECT_EQ(ParseMaximumSlewRate("8#"), 8);
  EXPECT_EQ(ParseMaximumSlewRate("6#"), std::nullopt);
  EXPECT_EQ(ParseMaximumSlewRate(""), std::nullopt);
  EXPECT_EQ(ParsePointingCheck("2#"), 2);
  EXPECT_EQ(ParsePointingCheck("3#"), std::nullopt);
  EXPECT_EQ(ParsePointingCheck("  "), std::nullopt);
  // State digits come without an end mark, so the parser takes the bare character. A space is what
  // a refused exchange leaves and gives no value.
  EXPECT_EQ(ParseStateDigit("1"), 1);
  EXPECT_EQ(ParseStateDigit(" "), std::nullopt);
  EXPECT_EQ(ParseStateDigit(""), std::nullopt);
  // The guiding filter is read more loosely than the other settings: "x" counts as 1, while a
  // blank reply still gives no value.
  EXPECT_EQ(ParseGuidingFilter("0"), 0);
  EXPECT_EQ(ParseGuidingFilter("1"), 1);
  EXPECT_EQ(ParseGuidingFilter("x"), 1);
  EXPECT_EQ(ParseGuidingFilter(" "), std::nullopt);
}

// Unlike the other settings, guiding rates always come back as two usable numbers, so the caller
// has no empty case to handle. A layout error such as a digit too few or a letter gives 50 for
// both.
TEST(MountReplies, GuidingRatesFallBackToFiftyTogether) {
  // The limits differ by axis. Right ascension takes 5 and 90 but not 91; declination takes 50 and
  // 99 but not 9. In "0509#" the 5 is acceptable by itself and is still dropped because
  // declination fails.
  const std::tuple<const char*, int, int> cases[] = {
      {"0550#", 5, 50},  {"9099#", 90, 99}, {"9150#", 50, 50},  // right ascension out of range: its own default
      {"0509#", 50, 50},  // declination out of range: both defaults
      {"055#", 50, 50},   {"05a0#", 50, 50}, {"", 50, 50},
  };
  for (const auto& [reply, ra, dec] : cases) {
    const auto rates = ParseGuidingRates(reply);
    EXPECT_EQ(rates.rightAscension, ra) << reply;
    EXPECT_EQ(rates.declination, dec) << reply;
  }
}

TEST(MountReplies, PointingModelTermsParkPositionTargetsAndFirmware) {
  // After the two digits that echo the term come a sign and six digits in hundredths, so "-001234"
  // is -1234 / 100 = -12.34. The echo must match the term asked for, or a late answer could be
  // stored under the wrong one.
  EXPECT_EQ(ParsePointingModelTerm(7, "07-001234#"), -12.34);
  EXPECT_EQ(ParsePointingModelTerm(7, "08-001234#"), std::nullopt);  // the echo names another term
  EXPECT_EQ(ParsePointingModelTerm(7, "07-0012,4#"), std::nullopt);
  EXPECT_EQ(ParsePointingModelTerm(7, "07-001234"), std::nullopt);

  // Eight digits of altitude are followed by nine of azimuth, without signs: 16200000 / 360000 is
  // 45° and 64800000 / 360000 is 180°.
  const auto park = ParseParkPosition("16200000064800000#");
  EXPECT_DOUBLE_EQ(*park.altitude, 45.0);
  EXPECT_DOUBLE_EQ(*park.azimuth, 180.0);
  // One digit too many moves the border between the fields, so neither can be trusted and both are
  // empty. A letter inside one field, as in the next case, costs only that field.
  const auto tooLong = ParseParkPosition("162000000064800000#");
  EXPECT_FALSE(tooLong.altitude);
  EXPECT_FALSE(tooLong.azimuth);
  const auto azimuthOnly = ParseParkPosition("162x0000064800000#");
  EXPECT_FALSE(azimuthOnly.altitude);
  EXPECT_DOUBLE_EQ(*azimuthOnly.azimuth, 180.0);

  // This parser reads back a command that the builders above produce, not a reply. The flag tells
  // right ascension from declination, and both angles are given in degrees.
  const auto ra = ParseTargetCommand(":SRA030107880#");
  ASSERT_TRUE(ra);
  EXPECT_TRUE(ra->rightAscension);
  EXPECT_DOUBLE_EQ(ra->degrees, 30107880 / 3600.0 / 100.0);
  const auto dec = ParseTargetCommand(":Sd-01940760#");
  ASSERT_TRUE(dec);
  EXPECT_FALSE(dec->rightAscension);
  EXPECT_DOUBLE_EQ(dec->degrees, -1940760 / 3600.0 / 100.0);
  // The prefix and length decide whether there is a target at all, and the digits only decide its
  // value. Nine letters therefore give a target at 0°, while a command with eight digits gives
  // none.
  EXPECT_DOUBLE_EQ(ParseTargetCommand(":SRAxxxxxxxxx#")->degrees, 0.0);
  EXPECT_FALSE(ParseTargetCommand(":Sz064800000#"));
  EXPECT_FALSE(ParseTargetCommand(":SRA30107880#"));
  // The alt-az targets, read the same way.
  const auto azimuth = ParseHorizontalTargetCommand(":Sz064800000#");
  // Stops the test here if nothing was read, because the lines below dereference the optional.
  ASSERT_TRUE(azimuth);
  EXPECT_TRUE(azimuth->azimuth);
  EXPECT_DOUBLE_EQ(azimuth->degrees, 180.0);
  const auto altitude = ParseHorizontalTargetCommand(":Sa-00720000#");
  ASSERT_TRUE(altitude);
  EXPECT_FALSE(altitude->azimuth);
  EXPECT_DOUBLE_EQ(altitude->degrees, -2.0);
  EXPECT_DOUBLE_EQ(ParseHorizontalTargetCommand(":Sa+1620000x#")->degrees, 0.0);
  // Same length and shape as an altitude target, but the letter belongs to declination, which the
  // other parser reads. ":SAL+10#" differs from ":Sa" in case, and the last row is one digit
  // short.
  EXPECT_FALSE(ParseHorizontalTargetCommand(":Sd+16200000#"));
  EXPECT_FALSE(ParseHorizontalTargetCommand(":SAL+10#"));
  EXPECT_FALSE(ParseHorizontalTargetCommand(":Sz64800000#"));

  // Two fields of six characters and the end mark make 13. Only that layout decides whether
  // anything is returned.
  EXPECT_FALSE(ParseFirmwareDates("21010122020#"));  // twelve characters
  const auto full = ParseFirmwareDates("210101220202#");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->first.text, "210101");
  EXPECT_EQ(full->first.number, 210101);
  EXPECT_EQ(full->second.text, "220202");
  EXPECT_EQ(full->second.number, 220202);
  // The letter O in the first field prevents a number, yet the text is kept so that it can still
  // be shown. Six spaces likewise stay as text without a number.
  const auto unreadable = ParseFirmwareDates("21O101      #");
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->first.text, "21O101");
  EXPECT_FALSE(unreadable->first.number);
  EXPECT_EQ(unreadable->second.text, "      ");
  EXPECT_FALSE(unreadable->second.number);
}

// The four status parsers check the whole layout first and return nothing if one character is off,
// so a caller never sees a record that is partly filled.
TEST(MountReplies, StatusRepliesReadTheirFieldsOnlyFromTheExactLayout) {
  // Longitude -120°, latitude +40° (stored from the south pole), GPS 2, slewing, solar rate, centering 7,
  // northern hemisphere.
  const auto status = ParseLocationAndStatus("-43200000468000002227x1#");
  EXPECT_FALSE(status);  // a letter in the unused place is still not a digit
  // Adjacent literals join into one string; the split only marks a field. The order is longitude
  // with its sign, latitude in eight digits, then GPS, state, tracking rate, centering rate, the
  // unused digit and hemisphere. Latitude is counted from the south pole to avoid a sign: 46800000
  // is 130°, and taking off 90° gives 40° north. The parser leaves that subtraction to its caller.
  const auto read = ParseLocationAndStatus("-432000004680000022270" "1#");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->longitude, -43200000);
  EXPECT_EQ(read->latitudeFromSouthPole, 46800000);
  EXPECT_EQ(read->gps, 2);
  EXPECT_EQ(read->state, 2);
  EXPECT_EQ(read->trackingRate, 2);
  EXPECT_EQ(read->centeringRate, 7);
  EXPECT_EQ(read->hemisphere, 1);

  // Four characters of offset in minutes, one for daylight saving and thirteen digits of
  // milliseconds. The offset is returned as text and as a number, so its original padding is not
  // lost.
  const auto clock = ParseTime("-0601" "0800000000000#");
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->utcOffsetText, "-060");
  EXPECT_EQ(clock->utcOffsetMinutes, -60);
  EXPECT_EQ(clock->daylightSaving, 1);
  EXPECT_EQ(clock->millisecondsSinceJ2000, 800000000000.0);

  // Declination comes first here and right ascension second, so swapping the two fields would mix
  // a signed angle with an unsigned one. The last two digits are pier side and pointing.
  const auto equatorial = ParseEquatorial("+01940760" "030107880" "21#");
  ASSERT_TRUE(equatorial);
  EXPECT_EQ(equatorial->declination, 1940760);
  EXPECT_EQ(equatorial->rightAscension, 30107880);
  EXPECT_EQ(equatorial->pierSide, 2);
  EXPECT_EQ(equatorial->pointing, 1);

  // -360000 is one degree below the horizon, and 129599999 is the last count before a full circle,
  // so both are in range.
  const auto horizontal = ParseHorizontal("-00360000" "129599999#");
  ASSERT_TRUE(horizontal);
  EXPECT_EQ(horizontal->altitude, -360000);
  EXPECT_EQ(horizontal->azimuth, 129599999);
  EXPECT_TRUE(horizontal->AltitudeInRange());
  EXPECT_TRUE(horizontal->AzimuthInRange());
  // Each field is one count too far: altitude passes 90° at 32400001 and azimuth reaches the full
  // circle at 129600000. Both limits of altitude are inclusive, as -32400000 shows below.
  const auto outside = ParseHorizontal("+32400001" "129600000#");
  ASSERT_TRUE(outside);  // well formed: the caller says which field it refuses
  EXPECT_FALSE(outside->AltitudeInRange());
  EXPECT_FALSE(outside->AzimuthInRange());
  EXPECT_TRUE(ParseHorizontal("-32400000" "000000000#")->AltitudeInRange());

  // The tag in front selects the parser. Several rows have the right length and fail for one
  // character only, such as a space in place of a digit or of the end mark, so a parser that
  // checked only the length would let them through.
  const std::pair<const char*, const char*> malformed[] = {
      {"GLS", "-43200000468000002227" "1#"},   // one character short
      {"GLS", "-4320000046800000222701" "1"},  // no "#"
      {"GUT", "06010800000000000#"},           // no sign
      {"GUT", "-0601" "0800000000000#x"},
      {"GEP", "+01940760" "030107880" "21 "},
      {"GEP", "+0194076 " "030107880" "21#"},
      {"GAC", "00360000" "129599999#"},
      {"GAC", "-00360000" "1295999 9#"},
      {"GAC", ""},
      {"GAC", "                   "},  // what the exchange leaves of a refused reply
  };
  for (const auto& [query, reply] : malformed) {
    const std::string q = query;
    // Each parser returns a different type, so only the presence of a value is compared. The last
    // branch takes every tag not named before it; a row with a new tag needs its own branch, or it
    // would be tested as horizontal.
    const bool read = q == "GLS"   ? ParseLocationAndStatus(reply).has_value()
                      : q == "GUT" ? ParseTime(reply).has_value()
                      : q == "GEP" ? ParseEquatorial(reply).has_value()
                                   : ParseHorizontal(reply).has_value();
    EXPECT_FALSE(read) << query << " " << reply;
  }
}

}  // namespace
}  // namespace astrovane::mountcmd

namespace astrovane::domecmd {
namespace {

// Two sets of shutter commands exist, and in this table odd dome types use the ":DO" digits while
// even ones use separate letters. For the even types, stopping the shutter sends ":DQ#", the same
// text that stops the rotation.
TEST(DomeCommands, ShutterCommandsFollowTheDomeType) {
  const std::tuple<int, const char*, const char*, const char*> cases[] = {
      {1, ":DO1#", ":DO0#", ":DO2#"}, {2, ":DD#", ":DC#", ":DQ#"}, {3, ":DO1#", ":DO0#", ":DO2#"},
      {4, ":DD#", ":DC#", ":DQ#"},    {5, ":DO1#", ":DO0#", ":DO2#"}, {6, ":DD#", ":DC#", ":DQ#"},
  };
  for (const auto& [type, open, close, stop] : cases) {
    EXPECT_EQ(OpenShutter(type), open) << type;
    EXPECT_EQ(CloseShutter(type), close) << type;
    EXPECT_EQ(StopShutter(type), stop) << type;
  }
}

TEST(DomeCommands, RotationCurtainSlewsAndQueries) {
  // Dome angles are whole arcseconds: 123° 45' is 123 * 3600 + 45 * 60 = 445500, padded to seven
  // digits. The shutter slew takes a shutter number, a minus flag and a magnitude of six digits;
  // shutter 1 has no number in the command and shutter 2 is sent as 1.
  const std::pair<std::string, const char*> cases[] = {
      {RotateWest(), ":DW#"},
      {RotateEast(), ":DE#"},
      {StopRotation(), ":DQ#"},
      {Sync(), ":DY#"},
      {SetSlaved(true), ":DS1#"},
      {SetSlaved(false), ":DS0#"},
      {OpenSecondShutter(), ":DD1#"},
      {CloseSecondShutter(), ":DC1#"},
      {StopSecondShutter(), ":DQ1#"},
      {CollapseCurtain(), ":DO3#"},
      {ExpandCurtain(), ":DO4#"},
      {StopCurtain(), ":DO5#"},
      {SlewToAzimuth(123 * 3600 + 45 * 60), ":DZ0445500#"},
      {SlewToAzimuth(0), ":DZ0000000#"},
      {SlewShutterToAltitude(1, false, 324000), ":DA+324000#"},
      {SlewShutterToAltitude(2, true, 600), ":DA1-000600#"},
      {GetStatus(0), ":DB#"},
      {GetStatus(1), ":DB1#"},
      {GetShutterState(), ":DX#"},
      {GetFirmware(), ":FW3#"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Being routed to the dome does not depend on ":D" alone. ":DeviceInfo#" starts that way but goes
// on in lower case, so case matters, and ":FW3#" belongs to the dome without having a D. Texts too
// short to have the deciding character must give false.
TEST(DomeCommands, DomeCommandsAreRoutedByTheirThirdCharacter) {
  const std::pair<const char*, bool> cases[] = {
      {":DB#", true},   {":DO#", true},  {":DC#", true},  {":DQ#", true},  {":DY#", true},  {":DW1#", true},
      {":DE#", true},   {":DS#", true},  {":DX#", true},  {":FW3#", true}, {":DeviceInfo#", false},
      {":DA#", false},  {":D", false},   {"", false},     {":FW1#", false}, {":GLS#", false}, {"DB#", false},
  };
  for (const auto& [command, dome] : cases) EXPECT_EQ(IsDomeCommand(command), dome) << command;
}

TEST(DomeReplies, StatusShutterAndFirmwareReadOnlyFromTheirLayout) {
  // A sign and six digits of altitude, seven digits of azimuth, then state and slaved. In
  // arcseconds, -3600 is -1° and 442800 is 123°.
  const auto status = ParseStatus("-003600" "0442800" "31#");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->altitude, -3600);
  EXPECT_EQ(status->azimuth, 442800);
  EXPECT_EQ(status->state, 3);
  EXPECT_EQ(status->slaved, 1);
  // One defect per row: no sign, no end mark, a letter among the digits, and nothing at all.
  for (const char* bad : {"0003600" "0442800" "31#", "-003600" "0442800" "31", "-003600" "04428x0" "31#", ""})
    EXPECT_FALSE(ParseStatus(bad)) << bad;

  // Exactly one digit and the end mark are required. A missing mark, a second digit or a letter
  // gives no value, so a caller can take an empty result as unreadable.
  EXPECT_EQ(ParseShutterState("4#"), 4);
  EXPECT_EQ(ParseShutterState("9#"), 9);  // in the layout; the relay judges the value
  for (const char* bad : {"4", "44#", "a#", "4 ", "  "}) EXPECT_FALSE(ParseShutterState(bad)) << bad;

  const auto firmware = ParseFirmware("230101#");
  ASSERT_TRUE(firmware);
  EXPECT_EQ(firmware->dateText, "230101");
  EXPECT_EQ(firmware->date, 230101);
  const auto unreadable = ParseFirmware("23O101#");
  ASSERT_TRUE(unreadable);  // the text is kept even when it is no number
  EXPECT_EQ(unreadable->dateText, "23O101");
  EXPECT_FALSE(unreadable->date);
  EXPECT_FALSE(ParseFirmware("2301011#"));
}

}  // namespace
}  // namespace astrovane::domecmd

namespace astrovane {
namespace {

// Covers the builders for all accessories in one table, since each test only compares text and
// needs no device.
TEST(AccessoryCommands, FocuserRotatorAndFilterWheel) {
  // Focuser positions have a sign and six digits, rotator angles nine digits without one. The
  // reverse switch of the rotator is inverted in the command: true sends 0 and false sends 1. The
  // status parsers must apply the same inversion when they read the flag back.
  const std::pair<std::string, const char*> cases[] = {
      {focusercmd::MoveFocuser(0), ":FM+000000#"},
      {focusercmd::MoveFocuser(123456), ":FM+123456#"},
      {focusercmd::HaltFocuser(), ":FQ#"},
      {focusercmd::SetFocuserZero(), ":FZ#"},
      {focusercmd::ToggleFocuserDirection(), ":FR#"},
      {focusercmd::GetFocuserStatus(), ":FI#"},
      {focusercmd::MoveRotator(12345), ":RM000012345#"},
      {focusercmd::SyncRotator(129599999), ":RY129599999#"},
      {focusercmd::HaltRotator(), ":RQ#"},
      {focusercmd::SetRotatorReversed(true), ":RR0#"},
      {focusercmd::SetRotatorReversed(false), ":RR1#"},
      {focusercmd::SetRotatorSize(20), ":RS20#"},
      {focusercmd::SetRotatorSize(99), ":RS99#"},
      {focusercmd::GetRotatorStatus(), ":RI#"},
      {filterwheelcmd::MoveToSlot(0), ":WM00#"},
      {filterwheelcmd::MoveToSlot(7), ":WM07#"},
      {filterwheelcmd::GetPosition(), ":WP#"},
      {accessorycmd::GetFirmware(), ":FW1#"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
  // Only commands that start motion count as moves. ":RY" has the same digits as ":RM", but it
  // sets the position without turning the rotator, so it must be told apart by its letter.
  EXPECT_TRUE(focusercmd::IsFocuserMove(":FM+000100#"));
  EXPECT_FALSE(focusercmd::IsFocuserMove(":FQ#"));
  EXPECT_TRUE(focusercmd::IsRotatorMove(":RM000012345#"));
  EXPECT_FALSE(focusercmd::IsRotatorMove(":RY000012345#"));
  EXPECT_TRUE(filterwheelcmd::IsMove(":WM03#"));
  EXPECT_FALSE(filterwheelcmd::IsMove(":WP#"));
}

// The relays judge the date the decoder read: each field comes with its value, leading zeros and all.
TEST(AccessoryReplies, AFirmwareFieldComesWithItsDate) {
  const auto reply = accessorycmd::ParseFirmware("000101991231#");
  // Checks the reply and both of its fields before any is dereferenced, because each field is
  // optional on its own.
  ASSERT_TRUE(reply && reply->first && reply->second);
  EXPECT_EQ(reply->first->text, "000101");
  EXPECT_EQ(reply->first->value, 101);
  EXPECT_EQ(reply->second->text, "991231");
  EXPECT_EQ(reply->second->value, 991231);
}

// An accessory's firmware reply has the same 13 characters as the mount's, but a blank half means
// something else here: it gives no field at all, where the mount parser keeps the six spaces as
// text.
TEST(AccessoryReplies, FirmwareStatusAndPositionReadOnlyFromTheirLayout) {
  const auto both = accessorycmd::ParseFirmware("230101240202#");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, "230101");
  EXPECT_EQ(both->second, "240202");
  const auto focuserOnly = accessorycmd::ParseFirmware("230101      #");
  ASSERT_TRUE(focuserOnly);
  EXPECT_EQ(focuserOnly->first, "230101");
  EXPECT_FALSE(focuserOnly->second);
  EXPECT_FALSE(accessorycmd::ParseFirmware("230101#"));
  // A date is exactly six digits. "+24010" and " 24010" have six characters and a usual library
  // conversion would accept them, so the digits are checked one by one. "000000" is a readable 0
  // and differs from no value.
  const struct {
    const char* text;
    std::optional<std::int32_t> date;
  } dates[] = {{"240101", 240101}, {"000000", 0}, {"+24010", std::nullopt}, {" 24010", std::nullopt},
               {"24010", std::nullopt}, {"2401011", std::nullopt}, {"", std::nullopt}};
  for (const auto& d : dates) EXPECT_EQ(accessorycmd::ParseFirmwareDate(d.text), d.date) << d.text;

  // The fields are a position with sign, the motion flag, the temperature in hundredths of a
  // kelvin and the direction flag. 29315 is 293.15 K, or 20.00 °C. A direction flag of 0 means
  // reversed.
  const auto focuser = focusercmd::ParseFocuserStatus("-001234" "1" "29315" "0#");
  ASSERT_TRUE(focuser);
  EXPECT_EQ(focuser->position, -1234);
  EXPECT_EQ(focuser->inMotion, 1);
  EXPECT_EQ(focuser->centiKelvin, 29315);
  EXPECT_TRUE(focuser->reversed);
  EXPECT_FALSE(focusercmd::ParseFocuserStatus("-001234" "1" "29315" "0"));

  // The signed change of position comes first and is one character longer than the absolute
  // position, 64800000 or 180°, that follows the motion flag. Here a direction flag of 1 means not
  // reversed, matching what SetRotatorReversed sends.
  const auto rotator = focusercmd::ParseRotatorStatus("-000000100" "0" "064800000" "1" "20#");
  ASSERT_TRUE(rotator);
  EXPECT_EQ(rotator->deltaPosition, -100);
  EXPECT_EQ(rotator->inMotion, 0);
  EXPECT_EQ(rotator->position, 64800000);
  EXPECT_FALSE(rotator->reversed);
  EXPECT_EQ(rotator->size, 20);
  EXPECT_FALSE(focusercmd::ParseRotatorStatus("+000000100" "0" "06480000x" "1" "20#"));

  // -1 is accepted in place of a slot although "-2#" is refused, so callers must handle that one
  // negative number before using the result as an index. A slot always has two digits, which is
  // why "7#" fails.
  const std::pair<const char*, std::optional<std::int32_t>> positions[] = {
      {"00#", 0}, {"07#", 7}, {"-1#", -1}, {"-2#", std::nullopt}, {"7#", std::nullopt}, {"07", std::nullopt},
      {"0a#", std::nullopt}, {"   ", std::nullopt},
  };
  for (const auto& [reply, slot] : positions) EXPECT_EQ(filterwheelcmd::ParsePosition(reply), slot) << reply;
}

TEST(DeviceCommands, IdentificationIsOneCommandForEveryDevice) {
  EXPECT_EQ(devicecmd::GetDeviceInfo(), ":DeviceInfo#");
  EXPECT_EQ(devicecmd::kDeviceInfoReplyLength, 13);
}

// Twelve characters split as 4, 2, 2 and 4 before the end mark, for model, dome, accessory and
// minimum version. A wrong length refuses the whole reply; an unreadable field only empties
// itself.
TEST(DeviceReplies, IdentificationFieldsReadEachOnItsOwn) {
  using O = std::optional<int>;
  // In "+026-1  abcd#" the pieces are "+026", "-1", two spaces and "abcd", giving 26, -1 and two
  // empty values. Signs are thus accepted here, unlike in firmware dates.
  const struct {
    const char* reply;
    bool read;
    O model, dome, accessory, minimum;
  } cases[] = {
      {"0026000001000#", false, {}, {}, {}, {}},               // fourteen characters
      {"002600000100#", true, 26, 0, 0, 100},                   // a mount
      {"000003000100#", true, 0, 3, 0, 100},                    // a dome of type 3
      {"000000050999#", true, 0, 0, 5, 999},                    // a focuser with its rotator
      {"0000009899x9#", true, 0, 0, 98, std::nullopt},          // a filter wheel, version unreadable
      {"+026-1  abcd#", true, 26, -1, std::nullopt, std::nullopt},
      {"            #", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the reply to any failure in this round, since the checks below would otherwise show
    // only the differing numbers.
    SCOPED_TRACE(c.reply);
    const auto info = devicecmd::ParseDeviceInfo(c.reply);
    ASSERT_EQ(info.has_value(), c.read);
    // The assertion above has already shown that an empty result was expected, so there are no
    // fields left to compare.
    if (!info) continue;
    EXPECT_EQ(info->mountModel, c.model);
    EXPECT_EQ(info->domeType, c.dome);
    EXPECT_EQ(info->accessoryCode, c.accessory);
    EXPECT_EQ(info->minimumProgramVersion, c.minimum);
  }
}

}  // namespace
}  // namespace astrovane
