/*
 * Keeps the pole coordinates and UT1-UTC current for today's UTC date. Start-up first tries the
 * values cached in the settings; when these do not serve for today, one background thread
 * downloads the service's page, cleans it to plain text, reads the labelled figures and publishes
 * them to the shared program state and the settings. A page that cannot be fetched, read or
 * matched to today leads back to the cache. The thread and its cancel flag are shared: a stop
 * raises the flag, joins the thread and lowers the flag again, and has to come before the program
 * ends.
 */
#include "core/iers/Iers.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <typeinfo>
#include <mutex>
#include <thread>

#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/AsciiText.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::Fundamentals {
namespace {

// The Julian day number times 86,400,000 ms per day; subtracting it turns Julian milliseconds into
// Unix milliseconds.
constexpr std::int64_t kJulianMillisecondsAtUnixEpoch = 210866760000000LL;  // JD 2440587.5

// Guards only the replaceable fetcher pointer, not a fetch in progress.
std::mutex g_fetcherMutex;
std::shared_ptr<IersPageFetcher> g_fetcherForTesting;

// Guards g_task. A std::thread destroyed while still joinable terminates the program, so
// StopIersRefresh has to empty it before static objects are destroyed.
std::mutex g_taskMutex;
std::thread g_task;
std::atomic<bool> g_cancel{false};

// Hands out a shared pointer, so a fetcher replaced during a download stays alive until that
// download returns. The libcurl fetcher is built on the first call that finds no replacement, and
// then kept.
std::shared_ptr<IersPageFetcher> Fetcher() {
  {
    std::lock_guard lock(g_fetcherMutex);
    if (g_fetcherForTesting) return g_fetcherForTesting;
  }
  static const std::shared_ptr<IersPageFetcher> curl = MakeCurlIersFetcher();
  return curl;
}

// Encodes one code point as one to four bytes: the lead byte carries the length and the top bits,
// each following byte six more bits. The degree sign 0xB0 becomes C2 B0. The caller has to keep
// out surrogates and values above 0x10FFFF, as nothing is checked here.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Named character references a page of figures may carry; others stay as written.
struct NamedReference {
  const char* name;
  std::uint32_t code;
};
constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},       {"apos", '\''},
    {"nbsp", 0xA0},    {"ensp", 0x2002},   {"emsp", 0x2003},  {"thinsp", 0x2009},  {"deg", 0xB0},
    {"plusmn", 0xB1},  {"micro", 0xB5},    {"middot", 0xB7},  {"times", 0xD7},     {"minus", 0x2212},
    {"ndash", 0x2013}, {"mdash", 0x2014},  {"copy", 0xA9},    {"reg", 0xAE},       {"prime", 0x2032},
    {"Prime", 0x2033}, {"laquo", 0xAB},    {"raquo", 0xBB},   {"hellip", 0x2026},
};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Makes a single pass and does not read its own output again, so "&amp;lt;" ends as "&lt;" and not
// as "<". Anything unknown or malformed is copied byte by byte.
std::string DecodeCharacterReferences(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      const std::size_t semi = s.find(';', i + 1);
      // At most 11 characters may stand between '&' and ';', which also limits a numeric reference
      // to ten digits before std::stoul sees it.
      if (semi != std::string::npos && semi - i <= 12) {
        const std::string body = s.substr(i + 1, semi - i - 1);
        std::uint32_t code = 0;
        bool ok = false;
        if (body.size() >= 2 && body[0] == '#') {
          const bool hex = body[1] == 'x' || body[1] == 'X';
          const std::string digits = body.substr(hex ? 2 : 1);
          ok = !digits.empty();
          for (char c : digits) {
            if (!(hex ? IsHexDigit(c) : IsAsciiDigit(c))) ok = false;
          }
          if (ok) {
            const unsigned long v = std::stoul(digits, nullptr, hex ? 16 : 10);
            // Zero, the surrogates and anything beyond 0x10FFFF are refused, which keeps
            // AppendUtf8 within its valid input; such a reference stays as written.
            ok = v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
            code = static_cast<std::uint32_t>(v);
          }
        } else {
          for (const auto& r : kNamedReferences) {
            // The comparison is case-sensitive, which keeps "prime" and "Prime" apart.
            if (body == r.name) {
              code = r.code;
              ok = true;
            }
          }
        }
        if (ok) {
          AppendUtf8(out, code);
          i = semi + 1;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

// Length in bytes of a white-space character (as regular expressions' \s: ASCII spaces and controls
// \t..\r, NEL and the Unicode space separators) at position i, else 0.
std::size_t WhiteSpaceAt(const std::string& s, std::size_t i) {
  // Positions past the end read as 0, so a sequence cut off at the end of the text matches
  // nothing.
  const auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = b(i);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {
    const unsigned d = b(i + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Case-insensitive (ASCII) search for a label.
std::size_t FindIgnoringCase(const std::string& text, const std::string& label) {
  if (label.size() > text.size()) return std::string::npos;
  using platform::AsciiLower;
  for (std::size_t i = 0; i + label.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < label.size() && AsciiLower(text[i + k]) == AsciiLower(label[k])) ++k;
    if (k == label.size()) return i;
  }
  return std::string::npos;
}

// Takes the first place where the label occurs, skips colons and white space in any order, then
// reads the run of digits, signs and points: "x pole [marcsec]: 120.5" gives 120.5. A missing
// label, an empty run or one that does not parse gives false and leaves value alone.
bool TryParseLabelledNumber(const std::string& text, const std::string& label, double& value) {
  const std::size_t at = FindIgnoringCase(text, label);
  if (at == std::string::npos) return false;
  std::size_t i = at + label.size();
  for (;;) {
    if (i < text.size() && text[i] == ':') {
      ++i;
    } else if (std::size_t n = WhiteSpaceAt(text, i)) {
      i += n;
    } else {
      break;
    }
  }
  std::size_t end = i;
  while (end < text.size() && (IsAsciiDigit(text[end]) || text[end] == '+' || text[end] == '-' || text[end] == '.')) ++end;
  if (end == i) return false;
  auto v = num::ParseDouble(std::string_view(text).substr(i, end - i));
  if (!v) return false;
  value = *v;
  return true;
}

// Expects month in 1..12, since it indexes the table directly. 2000 is a leap year by the 400
// rule, 1900 is not.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// "type: message", as the exception's full text.
void LogDownloadFailure(const std::exception& e) {
  int status = 0;
  // The demangled name is a malloc buffer that has to be freed; on failure it is null, which
  // std::free accepts, and the raw type name is logged.
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const std::string type = (status == 0 && name) ? name : typeid(e).name();
  std::free(name);
  WriteLog("ERROR: Failed to download IERS data: " + EscapeForLog(type + ": " + e.what()));
}

}  // namespace

IersDate CurrentUtcDate() {
  const std::int64_t ms = CurrentJulianMilliseconds() - kJulianMillisecondsAtUnixEpoch;
  std::int64_t z = ms / 86400000;
  // Division truncates towards zero, so a time before 1970 needs one day less: -1 ms gives 0 and
  // then -1, which is 1969-12-31.
  if (ms % 86400000 < 0) --z;
  // Civil date of a day count since 1970-01-01 (proleptic Gregorian).
  z += 719468;
  // Days now count from 0000-03-01, in eras of 400 years or 146097 days; a year that starts in
  // March has its leap day last. For 1970-01-01 z is 719468, giving era 4, doe 135080, yoe 369,
  // doy 306 and mp 10. That is day 1 of month 1, and January belongs to the next civil year: 1969
  // + 1 = 1970.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

std::string FormatIersDate(const IersDate& date) {
  return fmt::format("{:04}-{:02}-{:02}", date.Year, date.Month, date.Day);
}

// Checks the shape first: the length makes the fixed indexes valid, and the digit test leaves
// std::stoi nothing to throw on. date is written only on success.
bool TryParseIersDate(const std::string& text, IersDate& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsAsciiDigit(text[i])) return false;
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  // The month is tested before DaysInMonth uses it as an index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  date = {year, month, day};
  return true;
}

// Either sign is allowed and the limit itself is included. NaN fails the comparison and is
// therefore refused.
bool IsValidPolarMotion(double arcseconds) { return std::fabs(arcseconds) <= 5.0; }
bool IsValidUt1MinusUtc(double seconds) { return std::fabs(seconds) <= 1.0; }

// The order matters: tags go before references are decoded, so an escaped "<" is not taken for
// markup, and white space is folded after decoding, so non-breaking spaces from references fold
// too. The labels searched for later contain single blanks and rely on this.
std::string CleanIersPage(const std::string& page) {
  // Markup: every "<...>" with at least one character inside becomes one blank.
  std::string text;
  text.reserve(page.size());
  for (std::size_t i = 0; i < page.size();) {
    // An empty "<>" and a "<" without a later ">" are kept as text.
    if (page[i] == '<' && i + 1 < page.size() && page[i + 1] != '>') {
      const std::size_t close = page.find('>', i + 1);
      if (close != std::string::npos) {
        text += ' ';
        i = close + 1;
        continue;
      }
    }
    text += page[i++];
  }
  text = DecodeCharacterReferences(text);
  // Every run of white space becomes one blank; then both ends are trimmed.
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (WhiteSpaceAt(text, i)) {
      while (std::size_t n = WhiteSpaceAt(text, i)) i += n;
      folded += ' ';
    } else {
      folded += text[i++];
    }
  }
  const std::size_t first = folded.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return folded.substr(first, folded.find_last_not_of(' ') - first + 1);
}

// Reads the date and three figures, and checks the ranges only after converting the units. Some
// outputs may already be written when this returns false, so use them only after true.
bool TryParseIersPage(const std::string& page, IersDate& date, double& x, double& y, double& ut1MinusUtc) {
  const std::string text = CleanIersPage(page);
  const std::size_t at = FindIgnoringCase(text, "Date:");
  if (at == std::string::npos) return false;
  std::size_t i = at + 5;
  while (std::size_t n = WhiteSpaceAt(text, i)) i += n;
  std::size_t end = i;
  while (end < text.size() && (IsAsciiDigit(text[end]) || text[end] == '-')) ++end;
  if (end == i || !TryParseIersDate(text.substr(i, end - i), date)) return false;

  double xm = 0, ym = 0, um = 0;
  if (!TryParseLabelledNumber(text, "x pole [marcsec]", xm) || !TryParseLabelledNumber(text, "y pole [marcsec]", ym) ||
      !TryParseLabelledNumber(text, "UT1-UTC [msec]", um))
    return false;
  // Milliarcseconds become arcseconds, and below milliseconds become seconds: 250 gives 0.25.
  x = xm / 1000.0;
  y = ym / 1000.0;
  ut1MinusUtc = um / 1000.0;
  return IsValidPolarMotion(x) && IsValidPolarMotion(y) && IsValidUt1MinusUtc(ut1MinusUtc);
}

// Accepts the cache only as a whole: its date must equal the one asked for, and all three numbers
// must parse and lie in range. Otherwise the outputs stay 0, which a caller must not take for
// measured values.
bool TryLoadCachedIers(const IersDate& date, double& x, double& y, double& ut1MinusUtc) {
  x = y = ut1MinusUtc = 0.0;
  IersDate cached;
  if (!TryParseIersDate(GetSetting(true, "IERSCachedDate"), cached) || !(cached == date)) return false;
  auto cx = num::ParseDouble(GetSetting(true, "IERSCachedPolarMotionX"));
  auto cy = num::ParseDouble(GetSetting(true, "IERSCachedPolarMotionY"));
  auto cu = num::ParseDouble(GetSetting(true, "IERSCachedUT1MinusUTC"));
  if (!cx || !cy || !cu || !IsValidPolarMotion(*cx) || !IsValidPolarMotion(*cy) || !IsValidUt1MinusUtc(*cu)) return false;
  x = *cx;
  y = *cy;
  ut1MinusUtc = *cu;
  return true;
}

// Publishes the values to the shared program state first, then saves them. date is used only with
// writeCache, where it marks the one day for which TryLoadCachedIers will accept the figures.
void ApplyIersValues(const IersDate& date, double x, double y, double ut1MinusUtc, bool writeCache) {
  PolarMotionX.store(x);
  PolarMotionY.store(y);
  UT1MinusUTC.store(ut1MinusUtc);
  SetSetting(true, "PolarMotionX", num::FormatDouble(x));
  SetSetting(true, "PolarMotionY", num::FormatDouble(y));
  SetSetting(true, "UT1MinusUTC", num::FormatDouble(ut1MinusUtc));
  if (writeCache) {
    SetSetting(true, "IERSCachedDate", FormatIersDate(date));
    SetSetting(true, "IERSCachedPolarMotionX", num::FormatDouble(x));
    SetSetting(true, "IERSCachedPolarMotionY", num::FormatDouble(y));
    SetSetting(true, "IERSCachedUT1MinusUTC", num::FormatDouble(ut1MinusUtc));
  }
}

bool TryApplyCachedIers(const IersDate& date) {
  double x = 0, y = 0, u = 0;
  if (!TryLoadCachedIers(date, x, y, u)) return false;
  // The values were just read from the cache, so it is not written again.
  ApplyIersValues(date, x, y, u, false);
  return true;
}

bool UpdateIersDataAsync() {
  // Taken once, before the download. When midnight UTC passes during the fetch, a page dated the
  // new day does not match, and the cache of the old day is tried.
  const IersDate today = CurrentUtcDate();
  bool downloaded = false;
  std::string page;
  try {
    std::string host = GetSetting(true, IersHostSettingKey);
    if (host.empty()) host = IersDefaultHost;
    page = Fetcher()->Fetch(host, g_cancel);
    downloaded = true;
  } catch (const std::exception& e) {
    // The fetcher reports cancellation by throwing, so a cancelled download is logged here too and
    // still goes on to the cache.
    LogDownloadFailure(e);
  }
  if (downloaded) {
    IersDate date;
    double x = 0, y = 0, u = 0;
    if (TryParseIersPage(page, date, x, y, u) && date == today) {
      ApplyIersValues(date, x, y, u, true);
      WriteLog("IERS data updated from live service for " + FormatIersDate(date) + ".");
      return true;
    }
    WriteLog("WARNING: IERS update skipped because the downloaded date was not valid for today.");
  }
  // Reached after a failed download as well as after a refused page.
  double x = 0, y = 0, u = 0;
  if (TryLoadCachedIers(today, x, y, u)) {
    ApplyIersValues(today, x, y, u, true);
    WriteLog("IERS live update fell back to today's cached values.");
    return true;
  }
  return false;
}

void RefreshIersDataAtStartup() {
  if (TryApplyCachedIers(CurrentUtcDate())) {
    WriteLog("IERS startup refresh skipped because today's cached data is already available.");
    return;
  }
  std::lock_guard lock(g_taskMutex);
  // A finished thread stays joinable until it is joined, so a second call starts nothing unless
  // StopIersRefresh has run in between.
  if (g_task.joinable()) return;  // once per program start
  g_cancel.store(false);
  g_task = std::thread([] {
    RunReported([] {
      if (!UpdateIersDataAsync()) WriteLog("WARNING: Automatic startup IERS refresh failed.");
    });
  });
}

// The thread is moved out under the lock but joined outside it, so nobody else who needs the lock
// waits for the download to end. A repeated call finds no thread and joins nothing.
void StopIersRefresh() {
  std::thread task;
  {
    std::lock_guard lock(g_taskMutex);
    g_cancel.store(true);
    task = std::move(g_task);
  }
  if (task.joinable()) task.join();
  // Left raised, the flag would cancel the next direct call of UpdateIersDataAsync.
  g_cancel.store(false);
}

// Takes effect at the next call of Fetcher; a fetch under way keeps the one it has.
void SetIersFetcherForTesting(std::shared_ptr<IersPageFetcher> fetcher) {
  std::lock_guard lock(g_fetcherMutex);
  g_fetcherForTesting = std::move(fetcher);
}

}  // namespace astrovane::Fundamentals
