/*
 * Turns the query string and form body of a request into parameter collections and reads typed
 * values from them. CreateAsync has to come first, since it fills Query, Form and IsGet, on which
 * the lookup order in TryGetValue depends. The typed getters reach that lookup through
 * GetRequiredString, and the two ids through ParseId, so the order is decided in one place. A bad
 * parameter raises AlpacaBadRequestException, while an unreadable form raises std::runtime_error.
 * Date reading and percent decoding are free functions that use no request state.
 */
#include "alpaca/server/AlpacaRequest.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "alpaca/server/AlpacaErrors.h"
#include "alpaca/server/AlpacaLog.h"
#include "core/Log.h"
#include "platform/AsciiText.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

using platform::EqualsIgnoreAsciiCase;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

void ThrowTooManyValues() {
  throw std::runtime_error("Form value count limit " + std::to_string(kFormValueCountLimit) + " exceeded.");
}

// The value of a parameter of a header such as boundary="x" or name="x".
std::optional<std::string> HeaderParameter(std::string_view header, std::string_view name) {
  // Tries the pieces between semicolons in turn and returns the first whose name matches. A piece
  // without "=", such as the leading "form-data", is passed over.
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t semi = header.find(';', pos);
    if (semi == std::string_view::npos) semi = header.size();
    std::string_view part = Trim(header.substr(pos, semi - pos));
    pos = semi + 1;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    if (!EqualsIgnoreAsciiCase(Trim(part.substr(0, eq)), name)) continue;
    std::string_view value = Trim(part.substr(eq + 1));
    // The size test keeps a single quote character from counting as both the opening and the
    // closing quote.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::string_view MediaType(std::string_view contentType) {
  return Trim(contentType.substr(0, contentType.find(';')));
}

// Walks the body from delimiter to delimiter: at the top of each round pos stands on the first "-"
// of one. The form is returned only at the closing delimiter, so a body cut short throws and
// yields no partial form.
AlpacaParameterCollection ParseMultipart(const std::string& body, std::string_view contentType) {
  auto boundary = HeaderParameter(contentType, "boundary");
  if (!boundary || boundary->empty()) throw std::runtime_error("Missing content-type boundary.");
  const std::string delimiter = "--" + *boundary;
  AlpacaParameterCollection form;
  // Text ahead of the first delimiter is skipped.
  std::size_t pos = body.find(delimiter);
  if (pos == std::string::npos) throw std::runtime_error("Unexpected end of multipart body.");
  std::size_t values = 0;
  for (;;) {
    pos += delimiter.size();
    // A delimiter was found just before pos, so pos is at most body.size() and compare cannot
    // throw out_of_range, even when the body ends here.
    if (body.compare(pos, 2, "--") == 0) return form;  // closing delimiter
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.compare(pos, 2, "\r\n") != 0) throw std::runtime_error("Unexpected end of multipart body.");
    pos += 2;
    std::size_t headersEnd = body.find("\r\n\r\n", pos);
    // The blank line follows at once, so headersEnd is set back by 2 to make the later "+ 4" land
    // right behind it. With pos 40, headersEnd is 38 and the content starts at 42. The length test
    // below then gives an empty header block.
    if (body.compare(pos, 2, "\r\n") == 0) headersEnd = pos - 2;  // a part without headers
    if (headersEnd == std::string::npos) throw std::runtime_error("Unexpected end of multipart body.");
    std::optional<std::string> name;
    bool isFile = false;
    std::string_view headers(body.data() + pos, headersEnd > pos ? headersEnd - pos : 0);
    while (!headers.empty()) {
      auto lineEnd = headers.find("\r\n");
      std::string_view line = headers.substr(0, lineEnd);
      headers = lineEnd == std::string_view::npos ? std::string_view() : headers.substr(lineEnd + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      if (!EqualsIgnoreAsciiCase(Trim(line.substr(0, colon)), "Content-Disposition")) continue;
      std::string_view disposition = line.substr(colon + 1);
      name = HeaderParameter(disposition, "name");
      isFile = HeaderParameter(disposition, "filename").has_value() ||
               HeaderParameter(disposition, "filename*").has_value();
    }
    std::size_t contentStart = headersEnd + 4;
    // The line break before a delimiter belongs to the delimiter, not to the value. An empty value
    // is found at contentStart itself and has length 0.
    std::size_t next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string::npos) throw std::runtime_error("Unexpected end of multipart body.");
    // Files and parts without a name are dropped and do not count towards the limit.
    if (name && !isFile) {
      if (++values > kFormValueCountLimit) ThrowTooManyValues();
      form.Add(*name, body.substr(contentStart, next - contentStart));
    }
    // Steps over the line break only, which puts pos back on the delimiter for the next round.
    pos = next + 2;
  }
}

// The noreturn mark lets GetBoolean end in this call without a return value.
[[noreturn]] void ThrowInvalid(const char* what, std::string_view name) {
  throw AlpacaBadRequestException(std::string("Invalid ") + what + " value for " + std::string(name) + ".");
}

// Reads in 64 bits because the upper half of the unsigned range does not fit a signed 32-bit
// integer: "4294967295" is accepted, "4294967296" and "-1" give nothing.
std::optional<std::uint32_t> ParseUnsigned32(std::string_view text) {
  auto value = num::ParseInt64(text);
  if (!value || *value < 0 || *value > 4294967295LL) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::uint32_t ParseId(const AlpacaRequest& request, std::string_view name) {
  std::string text;
  if (!request.TryGetValue(name, text)) return 0;
  auto value = ParseUnsigned32(text);
  if (!value) throw AlpacaBadRequestException("Invalid unsigned integer value for " + std::string(name) + ".");
  return *value;
}

// Catches the error only to log it and then rethrows the same exception, so the caller sees what
// ParseId alone would have raised.
std::uint32_t GetIdWithWarning(const AlpacaRequest& request, const AlpacaHttpContext& context, std::string_view name,
                               int eventId, const char* eventName) {
  try {
    return ParseId(request, name);
  } catch (const AlpacaBadRequestException&) {
    // The exception names the parameter but not its text, so the text is looked up again for the
    // log line.
    auto raw = request.GetOptionalString(name);
    WriteAlpacaLog({AlpacaLogLevel::Warning, kAlpacaRequestLogCategory, eventId, eventName,
                    "Rejected Alpaca request " + Fundamentals::EscapeForLog(context.Method) + " " +
                        Fundamentals::EscapeForLog(context.RawPath) + ": invalid " + std::string(name) +
                        " value '" + (raw ? Fundamentals::EscapeForLog(*raw) : std::string("<missing>")) + "'."});
    throw;
  }
}

// --- dates ---------------------------------------------------------------------------------------

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1..12, since it indexes the table; ParseAlpacaDateTime checks the month before it
// calls this.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads 1..maxDigits digits (at least minDigits) at s[i].
bool ReadNumber(std::string_view s, std::size_t& i, int minDigits, int maxDigits, int& value) {
  // On failure i has already moved past the digits that were read, so callers give up instead of
  // trying another form from there. Digits beyond maxDigits stay unread for the next step.
  int n = 0;
  value = 0;
  while (i < s.size() && n < maxDigits && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n >= minDigits;
}

// Moves i only on a match, which lets callers probe for an optional separator.
bool Expect(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// Days from the start of year 1 to the start of year y, leap days included. For 2001, p is 2000
// and the sum is 730000 + 500 - 20 + 5 = 730485.
std::int64_t DaysBeforeYear(int y) {
  std::int64_t p = y - 1;
  return p * 365 + p / 4 - p / 100 + p / 400;
}

// The fields must be range-checked beforehand, as mo indexes the table. The fraction is added
// unscaled and so has to be in ticks already. For 1 March 2024 the days within the year are 59 + 1
// + 0 = 60.
std::int64_t CalendarTicks(int y, int mo, int d, int h, int mi, int s, std::int64_t fraction) {
  static const int kCumulative[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::int64_t days = DaysBeforeYear(y) + kCumulative[mo - 1] + (mo > 2 && IsLeapYear(y) ? 1 : 0) + (d - 1);
  return ((days * 24 + h) * 60 + mi) * 60 * kTicksPerSecond + static_cast<std::int64_t>(s) * kTicksPerSecond +
         fraction;
}

}  // namespace

namespace {
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = platform::AsciiLower(c);
  return out;
}
}  // namespace

void AlpacaParameterCollection::Add(std::string key, std::string value) {
  ++valueCount_;
  // The index holds a position and not a pointer, because entries_ moves its elements when it
  // grows. entries_.size() is the place a new entry is about to take. "Ra=1&RA=2" ends as one
  // entry with the key "Ra" and the values "1" and "2".
  auto [it, added] = index_.try_emplace(LowerAscii(key), entries_.size());
  if (!added) {
    entries_[it->second].Values.push_back(std::move(value));
    return;
  }
  entries_.push_back({std::move(key), {std::move(value)}});
}

// The pointer leads into entries_, so a later Add can make it dangle.
const AlpacaParameterCollection::Entry* AlpacaParameterCollection::FindIgnoreCase(std::string_view name) const {
  auto it = index_.find(LowerAscii(name));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

const AlpacaParameterCollection::Entry* AlpacaParameterCollection::FindExact(std::string_view name) const {
  // Keys that differ only in case share one entry, so the exact spelling is that entry's or none.
  const Entry* entry = FindIgnoreCase(name);
  return entry && entry->Key == name ? entry : nullptr;
}

AlpacaParameterCollection AlpacaParameterCollection::ParseUrlEncoded(std::string_view text, std::size_t valueLimit) {
  AlpacaParameterCollection out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view pair = text.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    // The pair is split before it is decoded, so an escaped "&" or "=" stays part of the key or
    // value. Without "=", eq is npos and the whole pair is the key.
    std::string key = PercentDecode(pair.substr(0, eq), true);
    if (key.empty()) continue;
    // Tested before the add: exactly valueLimit values are accepted and one more throws. Empty
    // pairs and empty keys have been skipped by now and do not count.
    if (out.valueCount_ >= valueLimit) ThrowTooManyValues();
    std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    out.Add(std::move(key), std::move(value));
  }
  return out;
}

bool IsFormContentType(std::string_view contentType) {
  auto media = MediaType(contentType);
  return EqualsIgnoreAsciiCase(media, "application/x-www-form-urlencoded") || EqualsIgnoreAsciiCase(media, "multipart/form-data");
}

// The body is asked for only when Content-Type names a form. Otherwise Form stays empty, which
// TryGetValue takes as no form at all, and the body is left unread.
AlpacaRequest AlpacaRequest::CreateAsync(AlpacaHttpContext& context) {
  AlpacaRequest request;
  auto contentType = context.Header("Content-Type");
  if (contentType && IsFormContentType(*contentType)) {
    if (EqualsIgnoreAsciiCase(MediaType(*contentType), "multipart/form-data")) {
      request.Form = ParseMultipart(context.Body(), *contentType);
    } else {
      request.Form = AlpacaParameterCollection::ParseUrlEncoded(context.Body(), kFormValueCountLimit);
    }
  }
  request.Query = AlpacaParameterCollection::ParseUrlEncoded(context.QueryString);
  request.IsGet = EqualsIgnoreAsciiCase(context.Method, "GET");
  request.Method = context.Method;
  request.RawPath = context.RawPath;
  return request;
}

// The loose match on the query comes last, so an exact spelling in the query or form wins over it.
// For "RA", a query of "ra=1" is found on a GET but not on a PUT.
bool AlpacaRequest::TryGetValue(std::string_view name, std::string& value) const {
  const AlpacaParameterCollection::Entry* entry = Query.FindExact(name);
  if (!entry && Form) entry = name == "ClientID" ? Form->FindIgnoreCase(name) : Form->FindExact(name);
  if (!entry && IsGet) entry = Query.FindIgnoreCase(name);
  if (!entry) return false;
  // Add creates an entry together with its first value, so front() exists. When a key is repeated,
  // the first value counts.
  value = entry->Values.front();
  return true;
}

std::optional<std::string> AlpacaRequest::GetOptionalString(std::string_view name) const {
  std::string value;
  if (TryGetValue(name, value)) return value;
  return std::nullopt;
}

// Tests presence only: "Name=" returns the empty text, and judging it is left to the caller.
std::string AlpacaRequest::GetRequiredString(std::string_view name) const {
  std::string value;
  if (!TryGetValue(name, value))
    throw AlpacaBadRequestException("Missing required parameter " + std::string(name) + ".");
  return value;
}

bool AlpacaRequest::GetBoolean(std::string_view name) const {
  const std::string text = GetRequiredString(name);
  std::string_view s = text;
  auto trimmable = [](char c) { return IsBlank(c) || c == '\0'; };
  while (!s.empty() && trimmable(s.front())) s.remove_prefix(1);
  while (!s.empty() && trimmable(s.back())) s.remove_suffix(1);
  if (EqualsIgnoreAsciiCase(s, "true")) return true;
  if (EqualsIgnoreAsciiCase(s, "false")) return false;
  // The digits are compared with the untrimmed text, so " true " is accepted but " 1" is not.
  if (text == "1") return true;
  if (text == "0") return false;
  ThrowInvalid("boolean", name);
}

std::int32_t AlpacaRequest::GetInt32(std::string_view name) const {
  auto value = num::ParseInt32(GetRequiredString(name));
  if (!value) ThrowInvalid("integer", name);
  return *value;
}

double AlpacaRequest::GetDouble(std::string_view name) const {
  const std::string text = GetRequiredString(name);
  // The named values in any letter case.
  const std::string_view trimmed = Trim(text);
  // NaN and the infinities are returned as ordinary results, so a caller that needs a finite
  // number has to test for it.
  if (EqualsIgnoreAsciiCase(trimmed, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (EqualsIgnoreAsciiCase(trimmed, "Infinity") || EqualsIgnoreAsciiCase(trimmed, "+Infinity"))
    return std::numeric_limits<double>::infinity();
  if (EqualsIgnoreAsciiCase(trimmed, "-Infinity")) return -std::numeric_limits<double>::infinity();
  auto value = num::ParseDouble(text);
  if (!value) ThrowInvalid("numeric", name);
  return *value;
}

AlpacaDateTime AlpacaRequest::GetDateTime(std::string_view name) const {
  auto value = ParseAlpacaDateTime(GetRequiredString(name));
  if (!value) ThrowInvalid("date", name);
  return *value;
}

std::uint32_t AlpacaRequest::ParseClientID() const { return ParseId(*this, "ClientID"); }
std::uint32_t AlpacaRequest::ParseClientTransactionID() const { return ParseId(*this, "ClientTransactionID"); }

std::uint32_t AlpacaRequest::GetClientID(const AlpacaHttpContext& context) const {
  return GetIdWithWarning(*this, context, "ClientID", 1, "InvalidClientIDRequest");
}

std::uint32_t AlpacaRequest::GetClientTransactionID(const AlpacaHttpContext& context) const {
  return GetIdWithWarning(*this, context, "ClientTransactionID", 2, "InvalidClientTransactionIDRequest");
}

std::optional<AlpacaDateTime> ParseAlpacaDateTime(std::string_view text) {
  const std::string_view s = Trim(text);
  std::size_t i = 0;
  int year = 0, month = 0, day = 0;
  // Date: yyyy-MM-dd, or M/d/yyyy.
  {
    std::size_t j = 0;
    int first = 0;
    // The number of digits read picks the form: four and a "-" mean the year comes first, one or
    // two and a "/" mean the month does. "2024-3-5" and "3/5/2024" both read, "24-03-05" does not.
    if (!ReadNumber(s, j, 1, 4, first)) return std::nullopt;
    if (j == 4 && Expect(s, j, '-')) {
      year = first;
      if (!ReadNumber(s, j, 1, 2, month) || !Expect(s, j, '-') || !ReadNumber(s, j, 1, 2, day)) return std::nullopt;
    } else if (j <= 2 && Expect(s, j, '/')) {
      month = first;
      std::size_t yearStart = 0;
      if (!ReadNumber(s, j, 1, 2, day) || !Expect(s, j, '/')) return std::nullopt;
      yearStart = j;
      if (!ReadNumber(s, j, 4, 4, year) || j - yearStart != 4) return std::nullopt;
    } else {
      return std::nullopt;
    }
    i = j;
  }
  // The month is tested before DaysInMonth is called, because that call indexes a table with it.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  std::int64_t fraction = 0;
  // Without a time the result is midnight. A "T" or blank commits to one: the hour and two-digit
  // minutes must follow, while the seconds may be left out.
  if (i < s.size() && (s[i] == 'T' || IsBlank(s[i]))) {
    if (s[i] == 'T') {
      ++i;
    } else {
      while (i < s.size() && IsBlank(s[i])) ++i;
    }
    if (!ReadNumber(s, i, 1, 2, hour) || !Expect(s, i, ':') || !ReadNumber(s, i, 2, 2, minute)) return std::nullopt;
    if (Expect(s, i, ':')) {
      if (!ReadNumber(s, i, 2, 2, second)) return std::nullopt;
      if (Expect(s, i, '.')) {
        int digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          // Digits after the seventh are read but dropped, without rounding. Shorter fractions are
          // padded below: ".5" becomes 5000000 and ".123456789" becomes 1234567.
          if (digits < 7) fraction = fraction * 10 + (s[i] - '0');
          ++digits;
          ++i;
        }
        if (digits == 0) return std::nullopt;
        for (int d = digits; d < 7; ++d) fraction *= 10;
      }
    }
    // AM / PM
    std::size_t k = i;
    while (k < s.size() && IsBlank(s[k])) ++k;
    if (k + 1 < s.size() && (s[k] == 'A' || s[k] == 'a' || s[k] == 'P' || s[k] == 'p') &&
        (s[k + 1] == 'M' || s[k + 1] == 'm')) {
      if (hour < 1 || hour > 12) return std::nullopt;
      const bool pm = s[k] == 'P' || s[k] == 'p';
      // The remainder turns 12 into 0 first, so 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
      hour = hour % 12 + (pm ? 12 : 0);
      i = k + 2;
    }
    // Tested after the AM/PM step, so the limit applies to the 24-hour value.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }

  std::int64_t offsetMinutes = 0;
  std::size_t k = i;
  while (k < s.size() && IsBlank(s[k])) ++k;
  if (k < s.size() && (s[k] == 'Z' || s[k] == 'z')) {
    i = k + 1;
  } else if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
    const bool negative = s[k] == '-';
    i = k + 1;
    int oh = 0, om = 0;
    std::size_t start = i;
    if (!ReadNumber(s, i, 1, 2, oh)) return std::nullopt;
    if (Expect(s, i, ':')) {
      if (!ReadNumber(s, i, 2, 2, om)) return std::nullopt;
    } else if (i - start == 2 && i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (!ReadNumber(s, i, 2, 2, om)) return std::nullopt;
    }
    if (om > 59) return std::nullopt;
    offsetMinutes = oh * 60 + om;
    if (offsetMinutes > 14 * 60) return std::nullopt;
    if (negative) offsetMinutes = -offsetMinutes;
  }
  // Text left over anywhere refuses the whole value, so a readable beginning is not enough.
  if (i != s.size()) return std::nullopt;

  std::int64_t ticks = CalendarTicks(year, month, day, hour, minute, second, fraction);
  // Local time minus its offset is UTC: 12:00+02:30 has 150 offset minutes and becomes 09:30. This
  // can leave the calendar at either end, as 0001-01-01T00:00+01:00 does, so the range is tested
  // afterwards.
  ticks -= offsetMinutes * 60 * kTicksPerSecond;
  if (ticks < 0 || ticks > kMaxDateTimeTicks) return std::nullopt;
  return AlpacaDateTime::Utc(ticks);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsBlank) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // The decoded byte goes straight to the output and is not looked at again: "%2B" gives 2 *
      // 16 + 11 = 43, a real "+", and "%2541" gives "%41". Bytes are decoded singly, so the result
      // need not be valid UTF-8.
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace astrovane::alpaca
