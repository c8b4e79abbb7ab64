/*
 * Checks how catalogue data becomes text and mount commands: angles and distances as display
 * strings, typed coordinates as slew commands, and a catalogue number as the fields shown for an
 * object. The early tests call free functions directly. The CatalogObjectTest cases instead fill a
 * catalogue file byte by byte, write it to disk, open it and run ShowCatalogObject on it, so a
 * stored record is followed through to its text. The last test hands those results to TargetPlace,
 * which gives out a goto target just for the object on display.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "astronomy/SkyTables.h"
#include "core/commands/MountCommands.h"
#include "mount/catalog/CatalogDisplay.h"
#include "tests/mount/catalog/CatalogFixture.h"

namespace astrovane::catalog {
namespace {

namespace F = Fundamentals;
using testing::CatalogFixture;

// Degrees become hours by dividing by 15. 359.99999 is 0.0024 s short of 24h and still shows
// 59.998, while 359.9999999 is 0.000024 s short, rounds to 60.000 and wraps round to 0h.
TEST(CatalogTexts, RightAscension) {
  const std::pair<double, const char*> cases[] = {
      {359.99999, "23h59m59.998s"},
      {(5 + 34 / 60.0 + 31.94 / 3600.0) * 15.0, "05h34m31.940s"},
      {0.0, "00h00m00.000s"},
      // Seconds rounding to 60 carry into minutes and hours; a full circle is 0h.
      {(1 + 59 / 60.0 + 59.9996 / 3600.0) * 15.0, "02h00m00.000s"},
      {(10 + 14 / 60.0 + 59.99999 / 3600.0) * 15.0, "10h15m00.000s"},
      {359.9999999, "00h00m00.000s"},
      {360.0, "00h00m00.000s"},
  };
  // The raw degrees are streamed into the failure message because the expected strings repeat and
  // would not tell the cases apart.
  for (auto [degrees, text] : cases) EXPECT_EQ(FormatRightAscension(degrees), text) << degrees;
}

// For -0.5 the whole degrees are zero, so the minus sign has to come from the value itself and not
// from the degree field. Seconds have two decimals here: 59.996 rounds to 60.00 and carries up to
// the next degree, and the same carry may reach exactly -90.
TEST(CatalogTexts, DeclinationAltitudeAndAzimuth) {
  const std::pair<double, const char*> declinations[] = {
      {-0.5, "-00\u00B030\u201900.00\u201D"},
      {22 + 52.1 / 3600.0, "+22\u00B000\u201952.10\u201D"},
      {10 + 59 / 60.0 + 59.996 / 3600.0, "+11\u00B000\u201900.00\u201D"},
      {-(89 + 59 / 60.0 + 59.999 / 3600.0), "-90\u00B000\u201900.00\u201D"},
      {0.0, "+00\u00B000\u201900.00\u201D"},
  };
  for (auto [degrees, text] : declinations) EXPECT_EQ(FormatDeclination(degrees), text) << degrees;
  // Azimuth has no sign, is padded to three digits and wraps at a full circle, so both 360.0 and a
  // value that rounds up to it show 000.
  const std::pair<double, const char*> azimuths[] = {
      {183 + 4 / 60.0 + 9.33 / 3600.0, "183\u00B004\u201909.33\u201D"},
      {7.5, "007\u00B030\u201900.00\u201D"},
      {359.9999999, "000\u00B000\u201900.00\u201D"},
      {360.0, "000\u00B000\u201900.00\u201D"},
  };
  for (auto [degrees, text] : azimuths) EXPECT_EQ(FormatAzimuth(degrees), text) << degrees;
}

TEST(CatalogTexts, DistanceAndFixed) {
  // The parallax is in milliarcseconds: 100 mas is 10 parsecs, or about 32.616 light years. Zero
  // cannot be divided by and a negative parallax has no distance, so both return the caller's
  // no-data text.
  EXPECT_EQ(FormatParallaxDistance(100.0, "light year", "No Data"), "32.616 light year");
  EXPECT_EQ(FormatParallaxDistance(0.0, "light year", "No Data"), "No Data");
  EXPECT_EQ(FormatParallaxDistance(-1.0, "光年", "无数据"), "无数据");
  EXPECT_EQ(FormatFixed(8.4, 3), "8.400");
  EXPECT_EQ(FormatFixed(-1.45, 3), "-1.450");
}

TEST(SlewCommands, CustomCoordinates) {
  // A well-formed but out-of-range value keeps its text and yields no command, while a malformed
  // one, as below, yields neither.
  auto ra = ParseCustomRightAscension(u"24h00m00s");
  EXPECT_EQ(ra.Text, u"24h00m00s");
  EXPECT_FALSE(ra.Command);
  ra = ParseCustomRightAscension(u"23h59m59s");
  // The command counts hundredths of an arcsecond: 23h59m59s is 86399 s, times 15 is 1295985
  // arcseconds, times 100 is 129598500.
  EXPECT_EQ(ra.Command, ":SRA129598500#");
  ra = ParseCustomRightAscension(u"23h5 m59s");
  EXPECT_FALSE(ra.Text);
  EXPECT_FALSE(ra.Command);
  EXPECT_FALSE(ParseCustomRightAscension(u"23h59m59").Command);

  auto dec = ParseCustomDeclination(u"-90\u00B000\u201900\u201D");
  // 90 degrees is 324000 arcseconds, so 32400000 hundredths. The pole itself is accepted and one
  // arcsecond beyond it is not.
  EXPECT_EQ(dec.Command, ":Sd-32400000#");
  EXPECT_FALSE(ParseCustomDeclination(u"+90\u00B000\u201901\u201D").Command);
  EXPECT_EQ(ParseCustomDeclination(u"+00\u00B000\u201900\u201D").Command, ":Sd+00000000#");
  // A typed negative zero is sent with a plus sign, so both spellings of the equator give the same
  // command.
  EXPECT_EQ(ParseCustomDeclination(u"-00\u00B000\u201900\u201D").Command, ":Sd+00000000#");
  // Anything but '-' is north; the box is rewritten with '+'.
  dec = ParseCustomDeclination(u" 12\u00B034\u201956\u201D");
  EXPECT_EQ(dec.Text, u"+12\u00B034\u201956\u201D");
  // 12 degrees 34 minutes 56 seconds is 45296 arcseconds, or 4529600 hundredths, padded with a
  // leading zero to eight digits.
  EXPECT_EQ(dec.Command, ":Sd+04529600#");
  EXPECT_FALSE(ParseCustomDeclination(u"+12:34:56").Command);
}

TEST(CatalogNumberBox, TickButtonsAndRemembering) {
  // A number above the catalogue's last entry is pulled down to that entry, 110 for Messier. Zero,
  // negative and non-numeric input is not clamped up but gives no number at all.
  EXPECT_EQ(RefreshCatalogNumber(MessierCatalog, "9999"), 110);
  EXPECT_EQ(RefreshCatalogNumber(NgcCatalog, " 1000 "), 1000);
  EXPECT_FALSE(RefreshCatalogNumber(NgcCatalog, "0"));
  EXPECT_FALSE(RefreshCatalogNumber(NgcCatalog, "-3"));
  EXPECT_FALSE(RefreshCatalogNumber(NgcCatalog, "abc"));
  // The two buttons limit different ends. Increment checks just the upper limit, so -3 moves to
  // -2, while 12 in a catalogue of 9 falls back to 9. Decrement stops at 1, which is where -3
  // lands.
  EXPECT_EQ(IncrementCatalogNumber(NgcCatalog, "-3"), "-2");
  EXPECT_EQ(DecrementCatalogNumber("-3"), "1");
  EXPECT_EQ(IncrementCatalogNumber(SolarSystem, "9"), "9");
  EXPECT_EQ(IncrementCatalogNumber(SolarSystem, "12"), "9");
  EXPECT_EQ(DecrementCatalogNumber("5"), "4");
  EXPECT_FALSE(IncrementCatalogNumber(NgcCatalog, "x1"));
  EXPECT_FALSE(DecrementCatalogNumber(""));
  // Remembered values must always give something usable at the next start: a catalogue index
  // outside the list becomes 0, unreadable number text becomes 1 and a number that is too large
  // becomes the catalogue's last.
  EXPECT_EQ(RememberedCatalogOf(-1), 0);
  EXPECT_EQ(RememberedCatalogOf(14), 0);
  EXPECT_EQ(RememberedCatalogOf(7), 7);
  EXPECT_EQ(RememberedNumberOf(NgcCatalog, "abc"), 1);
  EXPECT_EQ(RememberedNumberOf(NgcCatalog, "99999"), 7840);
  EXPECT_EQ(RememberedNumberOf(NgcCatalog, "1000"), 1000);
  EXPECT_STREQ(CatalogNames[SolarSystem], "Solar System");
  EXPECT_STREQ(CatalogNames[Constellations], "Constellations");
}

// Language 1 selects the Chinese captions, and the unknown language 7 falls back to English. A
// null unit means that the current unit stays, which differs from an empty string, which replaces
// it with nothing.
TEST(CatalogCaptions, ByCatalogueAndLanguage) {
  struct Case {
    int catalog;
    int language;
    const char* magnitude;
    const char* multiFunction;
    const char* unit;  // null: unchanged
    bool clear;
  };
  const Case cases[] = {
      {SolarSystem, 0, "Magnitude", "Distance", nullptr, false},
      {NamedStars, 0, "Magnitude", "Distance", "light year", false},
      {HipparcosCatalog, 1, "星等", "距离", "光年", false},
      {DoubleStars, 0, "Magnitude", "Separation", "arcsec", false},
      {DoubleStars, 1, "星等", "角距离", "角秒", false},
      {NamedDeepSkyObjects, 0, "Surface Brightness", "Size", "", false},
      {NamedDeepSkyObjects, 1, "表面亮度", "尺寸", "", false},
      {MessierCatalog, 0, "Magnitude", "", "", true},
      {Constellations, 7, "Magnitude", "", "", true},
  };
  for (const auto& c : cases) {
    const auto captions = CatalogCaptionsFor(c.catalog, c.language);
    EXPECT_EQ(captions.Magnitude, c.magnitude) << c.catalog;
    EXPECT_EQ(captions.MultiFunction, c.multiFunction) << c.catalog;
    EXPECT_EQ(captions.Unit.has_value(), c.unit != nullptr) << c.catalog;
    // The optional is read just when a unit is expected, since dereferencing an empty one is
    // undefined.
    if (c.unit) {
      EXPECT_EQ(*captions.Unit, c.unit) << c.catalog;
    }
    EXPECT_EQ(captions.ClearMultiFunctionValue, c.clear) << c.catalog;
  }
  DisplayTexts texts;
  // The same texts object takes both caption sets in turn, which shows that the second call
  // replaces the no-data text while the separation unit from the first survives.
  ApplyCaptions(CatalogCaptionsFor(DoubleStars, 1), texts);
  EXPECT_EQ(texts.Unit, "角秒");
  EXPECT_EQ(texts.NoData, "无数据");
  ApplyCaptions(CatalogCaptionsFor(SolarSystem, 0), texts);  // keeps the unit
  EXPECT_EQ(texts.Unit, "角秒");
  EXPECT_EQ(texts.NoData, "No Data");
}

// Holds what one lookup needs: the open file, the caption texts, the observer's time and place,
// and the astronomy state carried between calls. The texts are left at their defaults, so the
// tests below expect "No Data" and "light year".
class CatalogObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inputs.JulianDate = 2460000.5;
    inputs.SiteLatitude = 40.0;
    inputs.SiteLongitude = 116.0;
  }
  // Takes the number as text, as the number box supplies it, so parsing is part of what each test
  // covers.
  CatalogObjectDisplay Show(int catalog, const std::string& number) {
    return ShowCatalogObject(file, catalog, number, texts, inputs, state);
  }
  void Open(const CatalogFixture& fx) { file.OpenPath(fx.Write()); }

  // No data means that all six fields are filled with the no-data text and no target is offered.
  // An unset field reads as "unset" here and fails, because unset would leave the previous
  // object's value standing.
  static void ExpectNoData(const CatalogObjectDisplay& d) {
    EXPECT_TRUE(d.NoData);
    EXPECT_FALSE(d.Target);
    for (const auto* field : {&d.Magnitude, &d.MultiFunction, &d.RightAscension, &d.Declination, &d.Altitude,
                              &d.Azimuth}) {
      EXPECT_EQ(field->value_or("unset"), "No Data");
    }
  }
  // The ASSERT lines leave just this helper when they fail, not the calling test. They come first
  // so that the dereference below them is valid. A right ascension such as 00h00m00.000s has 13
  // characters.
  static void ExpectPlace(const CatalogObjectDisplay& d) {
    EXPECT_FALSE(d.NoData);
    ASSERT_TRUE(d.Target);
    ASSERT_TRUE(d.RightAscension && d.Declination && d.Altitude && d.Azimuth);
    EXPECT_EQ(d.RightAscension->size(), 13u);
  }

  CatalogFile file;
  DisplayTexts texts;
  F::AstronomyInputs inputs;
  F::AstronomyState state;
};

TEST_F(CatalogObjectTest, EmptyStarShowsNameAndNoData) {
  CatalogFixture fx;
  // Right ascension 0 marks a star record as empty even though its declination and codes are
  // filled.
  fx.PutStar(5, 0, 3600000, 1, 0, 1, 0, 500, 100);
  Open(fx);
  auto d = Show(HipparcosCatalog, "5");
  EXPECT_EQ(d.Name, "HIP 5");
  ExpectNoData(d);
}

TEST_F(CatalogObjectTest, StarWithParallaxShowsDistance) {
  CatalogFixture fx;
  fx.PutStar(32349, 364638746, -60167316, -546, -1, -1223, -7, 6855, 37921);
  Open(fx);
  auto d = Show(HipparcosCatalog, "32349");
  ExpectPlace(d);
  // Magnitude code 6855 stands for -1.45 and parallax code 37921 for 379.21 mas. The distance is
  // then about 3261.56 / 379.21, which is 8.601 light years.
  EXPECT_EQ(d.Magnitude, "-1.450");
  EXPECT_EQ(d.MultiFunction, "8.601 light year");
  EXPECT_EQ(d.Target->Catalog, HipparcosCatalog);
  EXPECT_EQ(d.Target->Number, 32349);
}

TEST_F(CatalogObjectTest, DeepSkyMagnitudes) {
  CatalogFixture fx;
  fx.PutDeepSky(kDeepSkyOffset, 1, 3600000, 3600000, 255);
  // IC objects follow the 7840 NGC objects in one section, so record 7841 is IC 1.
  fx.PutDeepSky(kDeepSkyOffset, 7841, 7200000, 3600000, 84);
  fx.PutDeepSky(kPgcOffset, 73197, 7200000, -3600000, 140);
  fx.PutDeepSky(kAbellOffset, 4076, 7200000, -7200000, 0);
  Open(fx);
  auto ngc1 = Show(NgcCatalog, "1");
  EXPECT_EQ(ngc1.Name, "NGC 1");
  ExpectPlace(ngc1);
  // Magnitude bytes are tenths: 84 shows 8.400 and 140 shows 14.000. The byte 255 means unknown,
  // whereas 0 further down is a real magnitude of 0.000. An unknown magnitude does not take away
  // the place.
  EXPECT_EQ(ngc1.Magnitude, "No Data");
  EXPECT_FALSE(ngc1.MultiFunction);  // left as the caption pass set it
  auto ic1 = Show(IcCatalog, "1");
  EXPECT_EQ(ic1.Name, "IC 1");
  EXPECT_EQ(ic1.Magnitude, "8.400");
  EXPECT_EQ(Show(PgcCatalog, "73197").Magnitude, "14.000");
  EXPECT_EQ(Show(AbellCatalog, "4076").Magnitude, "0.000");
  // An empty record is no data, never a place at 0, 0.
  auto empty = Show(NgcCatalog, "2");
  EXPECT_EQ(empty.Name, "NGC 2");
  ExpectNoData(empty);
}

// Index lists hold either a deep-sky record number or 60000 plus the number of an in-program
// object. The Herschel entry 7841 therefore leads to the IC 1 record, and 60005 to object 5.
// Entries that lead to neither, such as 60021 and 20000, end as no data.
TEST_F(CatalogObjectTest, IndexListsAndInProgramObjects) {
  CatalogFixture fx;
  fx.PutIndex(kCaldwellOffset, 9, 60003);
  fx.PutIndex(kMessierOffset, 1, 60003);
  fx.PutIndex(kMessierOffset, 2, 60005);
  fx.PutIndex(kMessierOffset, 3, 60021);
  fx.PutIndex(kMessierOffset, 4, 20000);
  fx.PutIndex(kHerschelOffset, 1, 7841);
  fx.PutDeepSky(kDeepSkyOffset, 7841, 7200000, 3600000, 84);
  Open(fx);
  auto c9 = Show(CaldwellCatalog, "9");  // in-program object 20, magnitude 7.7
  EXPECT_EQ(c9.Name, "Caldwell 9");
  ExpectPlace(c9);
  EXPECT_EQ(c9.Magnitude, "7.700");
  EXPECT_EQ(Show(MessierCatalog, "1").Magnitude, "0.000");  // object 3
  EXPECT_EQ(Show(MessierCatalog, "2").Magnitude, "No Data");  // object 5: no magnitude
  ExpectNoData(Show(MessierCatalog, "3"));
  ExpectNoData(Show(MessierCatalog, "4"));  // star bytes, not a deep-sky place
  auto h1 = Show(HerschelCatalog, "1");
  EXPECT_EQ(h1.Name, "Herschel 1");
  EXPECT_EQ(h1.Magnitude, "8.400");
}

TEST_F(CatalogObjectTest, InProgramCatalogues) {
  CatalogFixture fx;
  // Coordinates are milliarcseconds, 3600000 to the degree, so this centre lies at 10 and 40
  // degrees.
  fx.PutConstellation(1, 36000000, 144000000);
  Open(fx);
  auto moon = Show(SolarSystem, "8");
  EXPECT_EQ(moon.Name, "Moon");
  ASSERT_TRUE(moon.MultiFunction);
  // The Moon's distance is in whole kilometres and the Sun's in astronomical units with decimals,
  // so each carries its own unit instead of the caption's.
  EXPECT_EQ(moon.MultiFunction->substr(moon.MultiFunction->size() - 3), " KM");
  EXPECT_EQ(moon.MultiFunction->find('.'), std::string::npos);
  auto sun = Show(SolarSystem, "9");
  ASSERT_TRUE(sun.MultiFunction);
  EXPECT_EQ(sun.MultiFunction->substr(sun.MultiFunction->size() - 3), " AU");
  EXPECT_EQ(sun.MultiFunction->size() - sun.MultiFunction->find('.'), 10u);  // six decimals + " AU"
  EXPECT_EQ(sun.Magnitude, "-26.7");

  // Looks for a star with no parallax in the built-in table instead of naming one. Rows count from
  // 0 and catalogue numbers from 1, and if no row qualifies the check is skipped.
  int noParallax = 0;
  for (int i = 0; i < 259 && !noParallax; ++i)
    if (F::NamedStarData[i][5] == 0) noParallax = i + 1;
  if (noParallax) {
    auto star = Show(NamedStars, std::to_string(noParallax));
    EXPECT_EQ(star.MultiFunction, "No Data");
    ExpectPlace(star);
  }

  // Double stars 1 to 19 refer to the named-star table by a 1-based number, and from 20 on they
  // have their own table starting at row 0. Both sides of that border are checked.
  auto double19 = Show(DoubleStars, "19");
  EXPECT_EQ(double19.Name, F::NamedStarNames[F::NamedDoubleStars[18][0] - 1]);
  EXPECT_NE(double19.Magnitude->find(" / "), std::string::npos);
  auto double20 = Show(DoubleStars, "20");
  EXPECT_EQ(double20.Name, F::DoubleStarNames[0]);
  // The unit is taken from the texts passed in, not from the catalogue. The double-star captions
  // were not applied here, so the default unit appears.
  EXPECT_EQ(double20.MultiFunction, FormatFixed(F::DoubleStarData[0][4] / 10.0, 1) + " light year");

  auto chinese = Show(ChineseNamedStars, "1");
  EXPECT_EQ(chinese.Name, F::ChineseStarNames[0]);
  EXPECT_EQ(chinese.Magnitude, FormatFixed(F::NamedStarData[F::ChineseStarIndex[0] - 1][0] / 1000.0, 3));

  auto named = Show(NamedDeepSkyObjects, "1");
  EXPECT_EQ(named.Name, F::DeepSkyNames[0]);
  ExpectNoData(named);  // its record is empty in this file

  auto andromeda = Show(Constellations, "1");
  EXPECT_EQ(andromeda.Name, F::ConstellationNames[0]);
  EXPECT_EQ(andromeda.Magnitude, "No Data");
  EXPECT_FALSE(andromeda.MultiFunction);
  ExpectPlace(andromeda);
}

TEST_F(CatalogObjectTest, UnparsableNumberKeepsTheName) {
  CatalogFixture fx;
  Open(fx);
  auto d = Show(NgcCatalog, "abc");
  // An unset name tells the display to leave the old name in place, while the other fields still
  // change to no data.
  EXPECT_FALSE(d.Name);
  ExpectNoData(d);
}

TEST_F(CatalogObjectTest, GotoTargetOnlyForTheObjectOnDisplay) {
  CatalogFixture fx;
  fx.PutDeepSky(kDeepSkyOffset, 1, 3600000, 3600000, 50);
  fx.PutDeepSky(kDeepSkyOffset, 7841, 7200000, 3600000, 84);
  Open(fx);
  TargetPlace target;
  EXPECT_FALSE(target.TargetFor(NgcCatalog, 1));  // nothing shown yet

  target.Update(Show(NgcCatalog, "1"));
  auto t = target.TargetFor(NgcCatalog, 1);
  ASSERT_TRUE(t);
  // Just the command prefix is compared, since the digits depend on the computed coordinates.
  EXPECT_EQ(mountcmd::SetTargetRightAscension(mountcmd::CentiArcseconds(t->RightAscension)).substr(0, 4), ":SRA");
  // The catalogue changed (the first tick after it only rewrites the captions): no target yet.
  EXPECT_FALSE(target.TargetFor(IcCatalog, 1));
  EXPECT_FALSE(target.TargetFor(NgcCatalog, 2));

  // The next object shows "No Data": the earlier place is not sent either.
  target.Update(Show(NgcCatalog, "2"));
  EXPECT_FALSE(target.TargetFor(NgcCatalog, 2));
  EXPECT_FALSE(target.TargetFor(NgcCatalog, 1));

  // A new valid display makes a target available again, so the no-data result before it has no
  // lasting effect.
  target.Update(Show(IcCatalog, "1"));
  EXPECT_TRUE(target.TargetFor(IcCatalog, 1));
}

}  // namespace
}  // namespace astrovane::catalog
