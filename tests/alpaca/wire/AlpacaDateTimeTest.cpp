/*
 * Pins the ISO text that FormatIsoDateTime makes from a tick count and a kind. The count is the
 * clock reading since 0001-01-01 in steps of 100 nanoseconds, and the kind decides only the
 * suffix: Z for UTC, nothing for unspecified, an offset for local. Only the local cases depend on
 * the process time zone, so they run in a fixture that sets TZ.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "alpaca/wire/AlpacaDateTime.h"

namespace astrovane::alpaca {
namespace {

// Trailing zeros of the seven-digit fraction are dropped, and a zero fraction loses its point too:
// 1250000 gives .125, 10 gives .000001.
TEST(AlpacaDateTime, IsoTextWithAndWithoutFraction) {
  const struct {
    AlpacaDateTime value;
    const char* text;
  } cases[] = {
      {AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 14, 21, 7, 45, 1234567)), "2025-03-14T21:07:45.1234567Z"},
      {AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 14, 21, 7, 45, 5000000)), "2025-03-14T21:07:45.5Z"},
      {AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 14, 21, 7, 45)), "2025-03-14T21:07:45Z"},
      {AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 4, 5, 6, 7, 1250000)), "2025-03-04T05:06:07.125Z"},
      {AlpacaDateTime::Utc(DateTimeTicks(2026, 12, 15, 23, 45, 1, 1)), "2026-12-15T23:45:01.0000001Z"},
      {AlpacaDateTime::Utc(DateTimeTicks(2024, 2, 29, 0, 0, 0, 10)), "2024-02-29T00:00:00.000001Z"},
      {AlpacaDateTime{}, "0001-01-01T00:00:00"},
      {AlpacaDateTime{DateTimeTicks(2000, 1, 1, 12, 0, 0), AlpacaDateTimeKind::Unspecified}, "2000-01-01T12:00:00"},
      {AlpacaDateTime::Utc(kMaxDateTimeTicks), "9999-12-31T23:59:59.9999999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatIsoDateTime(c.value), c.text);
}

TEST(AlpacaDateTime, TicksMatchTheProgramClockEpoch) {
  // 1970-01-01 is 621355968000000000 ticks after 0001-01-01.
  EXPECT_EQ(DateTimeTicks(1970, 1, 1, 0, 0, 0), 621355968000000000LL);
  EXPECT_EQ(DateTimeTicks(1, 1, 1, 0, 0, 0), 0);
}

// These are the nearest values outside the range on either side; 0 and kMaxDateTimeTicks
// themselves are formatted in the first test.
TEST(AlpacaDateTime, DatesOutsideTheCalendarAreRefused) {
  EXPECT_THROW(FormatIsoDateTime(AlpacaDateTime::Utc(-1)), std::invalid_argument);
  EXPECT_THROW(FormatIsoDateTime(AlpacaDateTime::Utc(kMaxDateTimeTicks + 1)), std::invalid_argument);
}

// A local time carries the zone's offset at that time.
class LocalZone : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void Use(const char* zone) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", zone, 1);
    // Changing the variable is not enough by itself: tzset makes the C library read TZ again.
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(LocalZone, LocalTimesCarryTheirOffset) {
  // The same clock reading is used for all three zones, so only the offset may differ between the
  // texts.
  const std::int64_t t = DateTimeTicks(2025, 1, 15, 8, 30, 0, 2500000);
  // POSIX zone strings count hours west of Greenwich as positive, so XYZ-8 means +08:00 and
  // ABC5:30 means -05:30.
  Use("XYZ-8");
  EXPECT_EQ(FormatIsoDateTime({t, AlpacaDateTimeKind::Local}), "2025-01-15T08:30:00.25+08:00");
  Use("ABC5:30");
  EXPECT_EQ(FormatIsoDateTime({t, AlpacaDateTimeKind::Local}), "2025-01-15T08:30:00.25-05:30");
  Use("UTC0");
  // A local time with a zero offset is written +00:00, not Z, which is kept for the UTC kind.
  EXPECT_EQ(FormatIsoDateTime({t, AlpacaDateTimeKind::Local}), "2025-01-15T08:30:00.25+00:00");
}

}  // namespace
}  // namespace astrovane::alpaca
