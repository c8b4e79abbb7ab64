/*
 * Checks how the daily Earth orientation page is cleaned and parsed, and how a refresh chooses
 * between today's cache, the network and failure. The page tests call the parser directly. The
 * fixture tests fix the clock, put a fake fetcher in place of the network and open the settings
 * stores, then compare the published values, the saved settings and the log text added since
 * set-up. A startup refresh runs as a task, so its results may be read only after StopIersRefresh
 * has joined it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/iers/Iers.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "tests/common/FileText.h"

namespace astrovane::Fundamentals {
namespace {

// 2026-03-14 12:00 UTC.
constexpr std::int64_t kTicksAt20260314Noon = 639090864000000000LL;

std::string ReadLog() { return testing::ReadFileText(GetLogFilePath()); }

// The fields are plain and unlocked. A startup refresh calls Fetch from its own task, so a test
// fills them before the refresh starts and reads them after StopIersRefresh.
class FakeFetcher : public IersPageFetcher {
 public:
  std::string page;
  bool fail = false;
  int calls = 0;
  std::string host;
  std::string Fetch(const std::string& h, const std::atomic<bool>&) override {
    ++calls;
    host = h;
    // UpdateOutcomes looks for this text in the log, behind the name of the exception type.
    if (fail) throw IersDownloadError("Timeout was reached");
    return page;
  }
};

// The cells differ on purpose: a no-break space entity before the date and x, nothing before y, a
// tab before UT1, and a colon after only some labels. The parser has to find each value in spite
// of that.
std::string Page(const std::string& date, const std::string& x, const std::string& y, const std::string& ut1) {
  return "<html><body><h2>EOP of today</h2><table><tr><td>Date:</td><td>&nbsp;" + date +
         "</td></tr>\n<tr><td>x pole [marcsec]</td><td>&nbsp;" + x + "</td></tr><tr><td>y pole [marcsec]:</td><td>" + y +
         "</td></tr><tr><td>UT1-UTC [msec]</td><td>\t" + ut1 + "</td></tr></table></body></html>";
}

class Iers : public ::testing::Test {
 protected:
  // UpdateOutcomes calls this again for each of its cases, so it must put back whatever a case can
  // change: the settings, the three published values, the fetcher and the log mark.
  void SetUp() override {
    platform::SetUtcTicksSourceForTesting([] { return kTicksAt20260314Noon; });
    ResetLogForTesting();
    OpenStores();
    // The cache keys must be cleared here. Otherwise the cache saved by one UpdateOutcomes case
    // would still count as today's in the next one, which expects none.
    for (const char* key : {"IERSCachedDate", "IERSCachedPolarMotionX", "IERSCachedPolarMotionY", "IERSCachedUT1MinusUTC",
                            "PolarMotionX", "PolarMotionY", "UT1MinusUTC", "IERSHost"})
      SetSetting(true, key, "");
    PolarMotionX.store(0.0);
    PolarMotionY.store(0.0);
    UT1MinusUTC.store(0.0);
    fetcher = std::make_shared<FakeFetcher>();
    SetIersFetcherForTesting(fetcher);
    // Taken last, so that lines written during the set-up do not count as the test's own.
    logBefore = ReadLog().size();
  }
  // The task is stopped first, because it may still be using the fetcher and the stores that the
  // next lines take away.
  void TearDown() override {
    StopIersRefresh();
    SetIersFetcherForTesting(nullptr);
    CloseStoresForTesting();
    platform::SetUtcTicksSourceForTesting(nullptr);
  }
  // The log must not shrink after set-up: substr throws std::out_of_range when logBefore lies
  // beyond the end.
  std::string NewLog() { return ReadLog().substr(logBefore); }
  // Takes text rather than numbers, so that a test can store a malformed date or value.
  void Cache(const char* date, const char* x, const char* y, const char* ut1) {
    SetSetting(true, "IERSCachedDate", date);
    SetSetting(true, "IERSCachedPolarMotionX", x);
    SetSetting(true, "IERSCachedPolarMotionY", y);
    SetSetting(true, "IERSCachedUT1MinusUTC", ut1);
  }

  std::shared_ptr<FakeFetcher> fetcher;
  std::size_t logBefore = 0;
};

TEST(IersPage, Parsing) {
  // The expected numbers are a thousandth of those on the page: 123.4 marcsec gives 0.1234 and
  // -55.5 msec gives -0.0555. They are not compared when ok is false.
  struct Case {
    const char* name;
    std::string page;
    bool ok;
    double x, y, ut1;
  } cases[] = {
      {"cells and no-break spaces", Page("2026-03-14", "123.4", "-250.0", "-55.5"), true, 0.1234, -0.25, -0.0555},
      {"labels in capitals", "DATE: 2026-03-14 X POLE [MARCSEC] 1 Y POLE [MARCSEC] 2 UT1-UTC [MSEC] 3", true, 0.001, 0.002,
       0.003},
      {"numeric references", "Date:&#32;2026-03-14 x pole [marcsec]&#x3A;&#160;+7 y pole [marcsec] 8 UT1-UTC [msec] 9",
       true, 0.007, 0.008, 0.009},
      {"x pole of 6 arcseconds", Page("2026-03-14", "6000.0", "1", "1"), false, 0, 0, 0},
      {"UT1-UTC beyond a second", Page("2026-03-14", "1", "1", "1000.5"), false, 0, 0, 0},
      {"no date", "x pole [marcsec] 1 y pole [marcsec] 2 UT1-UTC [msec] 3", false, 0, 0, 0},
      {"bad date", Page("2026-02-30", "1", "1", "1"), false, 0, 0, 0},
      {"date with time", Page("2026-03-14T00", "1", "1", "1"), true, 0.001, 0.001, 0.001},
      {"missing label", "Date: 2026-03-14 x pole [marcsec] 1 UT1-UTC [msec] 3", false, 0, 0, 0},
      {"empty value", Page("2026-03-14", "n/a", "1", "1"), false, 0, 0, 0},
      {"malformed number", Page("2026-03-14", "1.2.3", "1", "1"), false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    IersDate date;
    double x = 0, y = 0, u = 0;
    EXPECT_EQ(TryParseIersPage(c.page, date, x, y, u), c.ok) << c.name;
    if (!c.ok) continue;
    // This holds for "2026-03-14T00" too: the time part is dropped.
    EXPECT_EQ(FormatIersDate(date), "2026-03-14") << c.name;
    EXPECT_DOUBLE_EQ(x, c.x) << c.name;
    EXPECT_DOUBLE_EQ(y, c.y) << c.name;
    EXPECT_DOUBLE_EQ(u, c.ut1) << c.name;
  }
}

TEST(IersPage, Cleaning) {
  // Tags vanish, entities are decoded, each run of white space becomes one space and the ends are
  // trimmed. An empty "<>" and an unclosed "<i" are not tags, so they stay as text.
  EXPECT_EQ(CleanIersPage("  <b>a</b>&nbsp;&amp;\r\n\t<>b <i  "), "a & <>b <i");
  EXPECT_EQ(CleanIersPage("x\xE2\x80\x83y\xC2\xA0\xC2\xA0z"), "x y z");  // em space and no-break spaces
  // An unknown name, a surrogate code point and zero have no character to stand for, so the
  // references stay as written.
  EXPECT_EQ(CleanIersPage("&unknown; &#xD800; &#0;"), "&unknown; &#xD800; &#0;");
}

TEST_F(Iers, CacheLookup) {
  const IersDate today{2026, 3, 14};
  double x = 9, y = 9, u = 9;
  Cache("2026-03-14", "0.1", "0.3", "-0.05");
  EXPECT_TRUE(TryLoadCachedIers(today, x, y, u));
  EXPECT_EQ(x, 0.1);
  EXPECT_EQ(y, 0.3);
  EXPECT_EQ(u, -0.05);
  Cache("2026-03-14", "1,000", "0.3", "-0.5");  // a thousand, read as such, and out of range
  EXPECT_FALSE(TryLoadCachedIers(today, x, y, u));
  // x still held 0.1 from the load before, so 0.0 shows that a refused cache clears the output.
  EXPECT_EQ(x, 0.0);
  // Only x differs from the refused cache above, which shows that "1,000" was the cause and not
  // -0.5.
  Cache("2026-03-14", "0.2", "0.3", "-0.5");
  EXPECT_TRUE(TryLoadCachedIers(today, x, y, u));
  // The date has to match today's ten characters exactly: yesterday, an unpadded month, a leading
  // space and a missing date are all refused.
  for (const char* bad : {"2026-03-13", "2026-3-14", " 2026-03-14", ""}) {
    Cache(bad, "0.1", "0.1", "0.1");
    EXPECT_FALSE(TryLoadCachedIers(today, x, y, u)) << bad;
  }
  // NaN makes every ordered comparison false, so a range check that only asks whether a value is
  // too large would let it through.
  Cache("2026-03-14", "NaN", "0.1", "0.1");
  EXPECT_FALSE(TryLoadCachedIers(today, x, y, u));
}

TEST_F(Iers, StartupUsesTodaysCacheWithoutTheNetwork) {
  Cache("2026-03-14", "0.1", "0.3", "-0.05");
  RefreshIersDataAtStartup();
  StopIersRefresh();
  EXPECT_EQ(fetcher->calls, 0);
  EXPECT_EQ(PolarMotionX.load(), 0.1);
  EXPECT_EQ(PolarMotionY.load(), 0.3);
  EXPECT_EQ(UT1MinusUTC.load(), -0.05);
  // The value in use is saved under its own key, apart from the cached copy.
  EXPECT_EQ(GetSetting(true, "PolarMotionX"), "0.1");
  EXPECT_NE(NewLog().find("IERS startup refresh skipped because today's cached data is already available.\r\n"),
            std::string::npos);
}

TEST_F(Iers, StartupDownloadsWhenTheCacheIsOld) {
  Cache("2026-03-13", "0.1", "0.3", "-0.05");
  fetcher->page = Page("2026-03-14", "123.4", "250", "-55.25");
  RefreshIersDataAtStartup();
  StopIersRefresh();  // joins the task
  EXPECT_EQ(fetcher->calls, 1);
  // The test names no host of its own, so this is the default one.
  EXPECT_EQ(fetcher->host, "datacenter.iers.org");
  EXPECT_DOUBLE_EQ(PolarMotionX.load(), 0.1234);
  EXPECT_DOUBLE_EQ(UT1MinusUTC.load(), -0.05525);
  EXPECT_EQ(GetSetting(true, "IERSCachedDate"), "2026-03-14");
  EXPECT_EQ(GetSetting(true, "IERSCachedPolarMotionX"), "0.12340000000000001");  // 123.4 / 1000 written round-trip
  EXPECT_EQ(GetSetting(true, "IERSCachedPolarMotionY"), "0.25");
  EXPECT_EQ(GetSetting(true, "IERSCachedUT1MinusUTC"), "-0.05525");
  EXPECT_EQ(GetSetting(true, "UT1MinusUTC"), "-0.05525");
  EXPECT_NE(NewLog().find("IERS data updated from live service for 2026-03-14.\r\n"), std::string::npos);
}

TEST_F(Iers, UpdateOutcomes) {
  // A true result means that today's values are in force, even when they came from the cache after
  // a failed or outdated download.
  struct Case {
    const char* name;
    bool fail;
    std::string page;
    bool cachedToday;
    bool result;
    std::vector<std::string> lines;
  } cases[] = {
      {"yesterday's page, today's cache", false, Page("2026-03-13", "1", "2", "3"), true, true,
       {"WARNING: IERS update skipped because the downloaded date was not valid for today.",
        "IERS live update fell back to today's cached values."}},
      {"yesterday's page, no cache", false, Page("2026-03-13", "1", "2", "3"), false, false,
       {"WARNING: IERS update skipped because the downloaded date was not valid for today."}},
      {"out of range value", false, Page("2026-03-14", "6000.0", "2", "3"), false, false,
       {"WARNING: IERS update skipped because the downloaded date was not valid for today."}},
      {"time-out, today's cache", true, "", true, true,
       {"ERROR: Failed to download IERS data: astrovane::Fundamentals::IersDownloadError: Timeout was reached",
        "IERS live update fell back to today's cached values."}},
  };
  for (const auto& c : cases) {
    // The framework has already run this once. Running it again gives each case a new fetcher, an
    // empty cache and a new log mark.
    SetUp();
    if (c.cachedToday) Cache("2026-03-14", "0.1", "0.3", "-0.5");
    fetcher->fail = c.fail;
    fetcher->page = c.page;
    EXPECT_EQ(UpdateIersDataAsync(), c.result) << c.name;
    const std::string log = NewLog();
    for (const auto& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.name << ": " << line;
    // The success line must be missing even where the result is true, since those values came from
    // the cache.
    EXPECT_EQ(log.find("IERS data updated"), std::string::npos) << c.name;
    EXPECT_EQ(PolarMotionX.load(), c.result ? 0.1 : 0.0) << c.name;
  }
}

// With no cache to fall back on, the failure is logged twice: by the download as an error and by
// the startup refresh as a warning.
TEST_F(Iers, FailedStartupRefreshWarns) {
  fetcher->fail = true;
  RefreshIersDataAtStartup();
  StopIersRefresh();
  const std::string log = NewLog();
  EXPECT_NE(log.find("ERROR: Failed to download IERS data: "), std::string::npos);
  EXPECT_NE(log.find("WARNING: Automatic startup IERS refresh failed.\r\n"), std::string::npos);
  EXPECT_EQ(PolarMotionX.load(), 0.0);
}

TEST_F(Iers, HostSettingMustBeABareName) {
  SetIersFetcherForTesting(nullptr);  // the libcurl fetcher refuses before any connection
  // Each entry breaks the rule in another way: a path with a query, a scheme, a port, a user part
  // and a leading hyphen.
  for (const char* host : {"evil.example/x?", "http://a", "a:443", "user@host", "-x"}) {
    SetSetting(true, "IERSHost", host);
    // A new mark for each host. Otherwise the message logged for an earlier host would satisfy the
    // check for a later one.
    const std::size_t before = ReadLog().size();
    EXPECT_FALSE(UpdateIersDataAsync()) << host;
    EXPECT_NE(ReadLog().substr(before).find("The IERS host setting is not a host name."), std::string::npos) << host;
  }
}

}  // namespace
}  // namespace astrovane::Fundamentals
