/*
 * Checks the rules that link the texts of the settings window with the mount's numbers, with no
 * window or mount involved. Typed text becomes a number or nothing, a number read becomes one that
 * can be shown, and validity flags become the message for the user. The two directions differ: bad
 * typed text is refused, while a bad reading is replaced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "mount/MountSettingsRules.h"

namespace astrovane::mount {
namespace {

// The custom rate is held to 1000 to 19000 after rounding: 0.09995 gives 999.5, rounds to 1000 and
// passes, while 0.09994 gives 999 and is refused. Meridian 95 passes here because the limit of the
// model is applied separately, by ClampMeridianDegrees.
TEST(MountSettingsRules, EntriesThatMayGoToTheMount) {
  using Entry = std::function<std::optional<int>(const std::string&)>;
  // The table keeps pointers to these wrappers, so they have to outlive it.
  const Entry ra = RaGuidingRateEntry, dec = DecGuidingRateEntry, meridian = MeridianDegreesEntry,
              custom = CustomTrackingRateEntry, altitude = AltitudeLimitEntry;
  const struct {
    const char* name;
    const Entry* entry;
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"ra", &ra, "01", 1},          {"ra", &ra, "90", 90},           {"ra", &ra, "00", std::nullopt},
      {"ra", &ra, "91", std::nullopt}, {"ra", &ra, " 5", 5},           {"ra", &ra, "", std::nullopt},
      {"dec", &dec, "10", 10},       {"dec", &dec, "99", 99},         {"dec", &dec, "09", std::nullopt},
      {"dec", &dec, "100", std::nullopt},
      {"meridian", &meridian, "00", 0}, {"meridian", &meridian, "95", 95}, {"meridian", &meridian, "-1", std::nullopt},
      // Ten-thousandths of the sidereal rate, rounded half to even.
      {"custom", &custom, "1.0027", 10027}, {"custom", &custom, "0.1000", 1000}, {"custom", &custom, "1.9000", 19000},
      {"custom", &custom, "0.09995", 1000}, {"custom", &custom, "0.09994", std::nullopt},
      {"custom", &custom, "1.90005", 19000}, {"custom", &custom, "1.9001", std::nullopt},
      {"custom", &custom, "x.0000", std::nullopt},
      {"altitude", &altitude, "+89", 89}, {"altitude", &altitude, "-89", -89}, {"altitude", &altitude, "-90", std::nullopt},
      {"altitude", &altitude, "+90", std::nullopt}, {"altitude", &altitude, "-05", -5},
  };
  for (const auto& c : cases) EXPECT_EQ((*c.entry)(c.text), c.value) << c.name << " '" << c.text << "'";
}

// An unusable guiding rate shows 50, an altitude limit beyond 89 either way shows 0, and slew
// rates 6 and 10 show 9. The custom rate moves to its nearest bound instead, 999 to 1000 and 19001
// to 19000, except that 0 shows 10000.
TEST(MountSettingsRules, WhatAReadShows) {
  using Shown = std::function<int(int)>;
  const Shown ra = ShownRaGuidingRate, dec = ShownDecGuidingRate, custom = ShownCustomTrackingRate,
              altitude = ShownAltitudeLimit, maximum = ShownMaximumSlewRate;
  const struct {
    const char* name;
    const Shown* shown;
    int read;
    int value;
  } cases[] = {
      {"ra", &ra, -1, 50},           {"ra", &ra, 1, 1},               {"ra", &ra, 90, 90},
      {"ra", &ra, 91, 50},           {"dec", &dec, 9, 50},            {"dec", &dec, 10, 10},
      {"dec", &dec, 99, 99},         {"dec", &dec, 100, 50},          {"custom", &custom, 0, 10000},
      {"custom", &custom, 999, 1000}, {"custom", &custom, 10027, 10027}, {"custom", &custom, 19001, 19000},
      {"altitude", &altitude, -99, 0}, {"altitude", &altitude, -89, -89}, {"altitude", &altitude, 90, 0},
      {"maximum", &maximum, 10, 9},   {"maximum", &maximum, 7, 7},     {"maximum", &maximum, 6, 9},
  };
  for (const auto& c : cases) EXPECT_EQ((*c.shown)(c.read), c.value) << c.name << " " << c.read;
}

TEST(MountSettingsRules, TheMessageNamesTheRefusedEntriesInOrder) {
  const struct {
    // The index in this array fixes the order of the names in the text. With nothing refused the
    // message is empty.
    std::array<bool, kAppliedEntryCount> valid;  // guiding rate, meridian limit, altitude limit, custom rate
    const char* english;
    const char* chinese;
  } cases[] = {
      {{true, true, true, true}, "", ""},
      {{false, true, true, true}, "Invalid Guiding Rate!", "非法的导星速率！"},
      {{true, false, false, true}, "Invalid Meridian limit, Altitude limit!", "非法的中天翻转限位 、高度限位！"},
      {{false, true, true, false}, "Invalid Guiding Rate, Custom tracking rate!", "非法的导星速率, 自定义跟踪速率！"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InvalidEntriesMessage(c.valid, false), c.english);
    EXPECT_EQ(InvalidEntriesMessage(c.valid, true), c.chinese);
  }
}

}  // namespace
}  // namespace astrovane::mount
