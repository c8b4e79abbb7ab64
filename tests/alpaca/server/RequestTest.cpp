/*
 * Checks how parameters are read from a request, without routing or serving it. A context is built
 * from a method, a target and an optional body, and AlpacaRequest takes the query string and the
 * form from it; typed getters then convert the text or raise a bad-request error. Most tests are
 * tables of inputs whose expected result or failure is compared row by row. Dates are parsed
 * directly, client ids are checked together with the warnings they log, and multipart bodies go
 * through the same request type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>

#include "alpaca/server/AlpacaErrors.h"
#include "alpaca/server/AlpacaLog.h"
#include "alpaca/server/AlpacaRequest.h"
#include "alpaca/wire/AlpacaDateTime.h"
#include "tests/alpaca/server/ServerTestSupport.h"

namespace astrovane::alpaca {
namespace {
using testing::MakeContext;

// The context is local and gone when this returns, so the request has to hold its parameters
// itself. Tests that need the context afterwards, such as those for logged client ids, build it on
// their own.
AlpacaRequest Create(const std::string& method, const std::string& target, std::optional<std::string> form = std::nullopt,
                     const std::string& contentType = "application/x-www-form-urlencoded") {
  auto context = MakeContext(method, target, form, contentType);
  return AlpacaRequest::CreateAsync(context);
}

// The message of the bad-request error a call raises, or "" when it raises none.
template <typename F>
std::string BadRequestMessage(F&& f) {
  // Only the bad-request type is caught. Any other exception passes through and fails the test, so
  // a wrong kind of error cannot pass for the "" of a success.
  try {
    f();
  } catch (const AlpacaBadRequestException& e) {
    return e.what();
  }
  return "";
}

// The method decides how names are compared, not where they are looked for: the query string is
// tried first and the form second for both. ClientID in a form is the exception to the exact match
// of a PUT.
TEST(AlpacaRequest, WhereAParameterIsFound) {
  struct Case {
    const char* method;
    const char* target;
    const char* form;  // nullptr: no form
    const char* name;
    const char* expected;  // nullptr: not found
  };
  // In "position=1&Position=2" both values go under the first spelling, "position". A PUT asking
  // for "Position" compares exactly and finds nothing, although the second spelling would fit; a
  // GET ignores case and gets the first value, 1. In the escape row "+" and "%20" become blanks
  // and "%2B" a plus, while "%zz" is no valid escape and stays as written.
  const Case cases[] = {
      // A PUT finds its parameters only in the exact letter case.
      {"PUT", "/x", "tracking=true", "Tracking", nullptr},
      {"PUT", "/x", "Tracking=true", "Tracking", "true"},
      {"PUT", "/x?tracking=true", nullptr, "Tracking", nullptr},
      // ClientID alone matches the form in any letter case; ClientTransactionID does not.
      {"PUT", "/x", "clientid=7", "ClientID", "7"},
      {"PUT", "/x", "clienttransactionid=5", "ClientTransactionID", nullptr},
      {"PUT", "/x?clientid=7", nullptr, "ClientID", nullptr},
      // A GET finds them in any letter case.
      {"GET", "/x?clienttransactionid=5&CLIENTID=3", nullptr, "ClientTransactionID", "5"},
      {"GET", "/x?clienttransactionid=5&CLIENTID=3", nullptr, "ClientID", "3"},
      // The query string comes before the form.
      {"PUT", "/x?Position=5", "Position=7", "Position", "5"},
      // A key given twice: its first value.
      {"PUT", "/x", "Position=1&Position=2", "Position", "1"},
      // Keys that differ only in case are one key, spelled as first given.
      {"PUT", "/x", "position=1&Position=2", "Position", nullptr},
      {"GET", "/x?position=1&Position=2", nullptr, "Position", "1"},
      // A key without a value counts as present.
      {"GET", "/x?ClientID", nullptr, "ClientID", ""},
      {"GET", "/x?ClientID=", nullptr, "ClientID", ""},
      // Escapes.
      {"GET", "/x?Text=a+b%20c%2B%zz", nullptr, "Text", "a b c+%zz"},
      {"PUT", "/x", "Text=%E4%B8%AD", "Text", "\xE4\xB8\xAD"},
      // A GET with a form reads it too; the method plays no part.
      {"GET", "/x", "Position=4", "Position", "4"},
  };
  for (const auto& c : cases) {
    auto request = Create(c.method, c.target, c.form ? std::optional<std::string>(c.form) : std::nullopt);
    std::string value;
    const bool found = request.TryGetValue(c.name, value);
    // Presence is judged by the return value and not by the text, because a key without a value is
    // found and yields "".
    EXPECT_EQ(found, c.expected != nullptr) << c.method << " " << c.target << " " << (c.form ? c.form : "") << " " << c.name;
    if (found && c.expected) {
      EXPECT_EQ(value, c.expected) << c.target;
    }
  }
  // A PUT without a form content type has no form.
  auto context = MakeContext("PUT", "/x", "Position=1", "text/plain");
  EXPECT_FALSE(AlpacaRequest::CreateAsync(context).Form.has_value());
  // The body is left unread when the content type is not a form, not merely read and dropped.
  EXPECT_FALSE(context.HasReadBody());
  // The media type is matched in any letter case and with a parameter such as charset behind it.
  auto upper = MakeContext("PUT", "/x", "Position=1", "APPLICATION/X-WWW-FORM-URLENCODED; charset=utf-8");
  EXPECT_EQ(AlpacaRequest::CreateAsync(upper).GetInt32("Position"), 1);
}

// The text goes into the query string unescaped, so it is decoded before it is converted. "+42"
// therefore arrives as " 42", and a real plus sign has to be written %2B.
TEST(AlpacaRequest, TypedValues) {
  struct Case {
    const char* text;
    const char* kind;      // bool, int, double
    const char* expected;  // the value as text, or nullptr for a failure
  };
  // For bool, blanks around the words are accepted but not around a digit: "1" is true, while "+1"
  // and "%201" both arrive as " 1" and fail. For double, commas are dropped wherever they stand,
  // so "12,5" is 125 and not 12.5; int refuses them. Too large a number also differs by type:
  // 2147483648 is one above the int range and fails, whereas 1e400 becomes infinity.
  const Case cases[] = {
      {"true", "bool", "1"},        {" TRUE ", "bool", "1"},       {"False", "bool", "0"},
      {"true%00", "bool", "1"},      {"1", "bool", "1"},            {"0", "bool", "0"},
      {"+1", "bool", nullptr},      {"%201", "bool", nullptr},     {"yes", "bool", nullptr},
      {"", "bool", nullptr},        {"+42", "int", "42"},          {"%20%2B42%20", "int", "42"},
      {"-2147483648", "int", "-2147483648"}, {"2147483648", "int", nullptr}, {"1.0", "int", nullptr},
      {"1,000", "int", nullptr},    {"", "int", nullptr},          {"1%2C000.5", "double", "1000.5"},
      {"12%2C5", "double", "125"},  {"1e400", "double", "inf"},    {"-1E400", "double", "-inf"},
      {"nan", "double", "nan"},     {"-Infinity", "double", "-inf"}, {"0x10", "double", nullptr},
      {"(1)", "double", nullptr},   {"%2B.5e-1", "double", "0.05"}, {"", "double", nullptr},
  };
  for (const auto& c : cases) {
    auto request = Create("GET", std::string("/x?Value=") + c.text);
    const std::string kind = c.kind;
    const std::string message = BadRequestMessage([&] {
      if (kind == "bool") {
        // When a failure is expected the getter throws before the comparison. Should it return
        // after all, the comparison with "" fails and names the row.
        EXPECT_EQ(request.GetBoolean("Value") ? "1" : "0", std::string(c.expected ? c.expected : "")) << c.text;
      } else if (kind == "int") {
        EXPECT_EQ(std::to_string(request.GetInt32("Value")), std::string(c.expected ? c.expected : "")) << c.text;
      } else {
        const double v = request.GetDouble("Value");
        // NaN and infinity are spelled out by hand because their stream output is not the same
        // everywhere. Finite values print with the stream's default of six significant digits, so
        // expected texts have to fit into that.
        const std::string text = std::isnan(v) ? "nan" : std::isinf(v) ? (v > 0 ? "inf" : "-inf") : ([&] {
          std::ostringstream s;
          s << v;
          return s.str();
        })();
        EXPECT_EQ(text, std::string(c.expected ? c.expected : "")) << c.text;
      }
    });
    if (c.expected) {
      EXPECT_EQ(message, "") << c.text;
    } else {
      // The error names the kind of value in its own words, so a double that fails is reported as
      // "numeric".
      const std::string word = kind == "bool" ? "boolean" : kind == "int" ? "integer" : "numeric";
      EXPECT_EQ(message, "Invalid " + word + " value for Value.") << c.text;
    }
  }
  // Missing is reported as missing, never as invalid; the name is the caller's spelling.
  auto request = Create("GET", "/x?position=1");
  EXPECT_EQ(BadRequestMessage([&] { request.GetInt32("Speed"); }), "Missing required parameter Speed.");
  EXPECT_EQ(BadRequestMessage([&] { request.GetDateTime("UTCDate"); }), "Missing required parameter UTCDate.");
  EXPECT_EQ(request.GetInt32("Position"), 1);
  // An empty value counts as present, so this is an invalid date and not a missing one.
  EXPECT_EQ(BadRequestMessage([&] { Create("GET", "/x?UTCDate=").GetDateTime("UTCDate"); }),
            "Invalid date value for UTCDate.");
}

// The results are UTC ticks of 100 ns, so half a second adds 5,000,000. An offset is taken off the
// local time: 09:08:09+02:00 and 02:08:09-0500 are both 07:08:09 UTC. Text without an offset is
// taken as UTC already.
TEST(AlpacaRequest, Dates) {
  struct Case {
    const char* text;
    std::int64_t expected;  // -1: fails
  };
  const std::int64_t may6 = DateTimeTicks(2024, 5, 6, 7, 8, 9);
  // Dates with slashes put the month first, so 05/06/2024 is the 6th of May, and 7:08:09 PM lies
  // twelve hours after may6. The range is checked after the shift to UTC:
  // 9999-12-31T23:00:00-01:00 is a valid local time but would land in the year 10000, so it fails.
  const Case cases[] = {
      {"2024-05-06T07:08:09", may6},
      {"2024-05-06T09:08:09+02:00", may6},
      {"2024-05-06T07:08:09Z", may6},
      {"2024-05-06T02:08:09-0500", may6},
      {"2024-05-06 07:08:09", may6},
      {"  2024-05-06T07:08:09.5Z ", may6 + 5'000'000},
      {"2024-05-06T07:08:09.1234567Z", may6 + 1'234'567},
      {"2024-05-06", DateTimeTicks(2024, 5, 6, 0, 0, 0)},
      {"05/06/2024 07:08:09", may6},
      {"5/6/2024 7:08:09 PM", may6 + 12LL * 3600 * 10'000'000},
      {"2024-02-29T00:00:00", DateTimeTicks(2024, 2, 29, 0, 0, 0)},
      {"9999-12-31T23:59:59.9999999", kMaxDateTimeTicks},
      {"0001-01-01T00:00:00+01:00", -1},  // before year 1 in UTC
      {"9999-12-31T23:00:00-01:00", -1},
      {"2024-05-06T07:08:09+14:01", -1},
      {"2023-02-29T00:00:00", -1},
      {"2024-13-01", -1},
      {"2024-05-06T24:00:00", -1},
      {"2024-05-06T07:08:09 trailing", -1},
      {"yesterday", -1},
  };
  for (const auto& c : cases) {
    auto parsed = ParseAlpacaDateTime(c.text);
    if (c.expected < 0) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    } else {
      // Must be an assertion, since the next lines dereference the optional. It ends the whole
      // test, so later rows are not tried after such a failure.
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed->Ticks, c.expected) << c.text;
      EXPECT_EQ(parsed->Kind, AlpacaDateTimeKind::Utc);
    }
  }
}

// An id that is absent counts as 0 and logs nothing. One that is present but malformed raises the
// error and logs exactly one warning, with the raw text of the value.
TEST(AlpacaRequest, ClientIdsAndTheirWarnings) {
  std::mutex mutex;
  std::vector<AlpacaLogEntry> entries;
  // The sink keeps references to the mutex and the vector above, both locals of this test, so it
  // has to be replaced before they go out of scope.
  SetAlpacaLogSink([&](const AlpacaLogEntry& e) {
    std::lock_guard lock(mutex);
    entries.push_back(e);
  });
  struct Case {
    const char* query;
    std::int64_t expected;  // -1: malformed
    const char* raw;        // the raw value in the warning
  };
  // The range is that of 32 unsigned bits: 4294967295 passes, even with blanks around it, and
  // 4294967296 fails. "-0" is read as 0, but "-1" is refused. "ClientID=" is malformed, unlike an
  // absent ClientID.
  const Case cases[] = {
      {"", 0, nullptr},          {"ClientID=7", 7, nullptr},          {"ClientID=%204294967295%20", 4294967295LL, nullptr},
      {"ClientID=-0", 0, nullptr}, {"ClientID=", -1, ""},              {"ClientID=abc", -1, "abc"},
      {"ClientID=4294967296", -1, "4294967296"}, {"ClientID=-1", -1, "-1"},
      // A control character of the request is escaped in the log line.
      {"ClientID=a%0Ab", -1, "a\\nb"},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so the count and entries[0] below speak of this row alone.
    entries.clear();
    auto context = MakeContext("GET", std::string("/api/v1/focuser/0/position?") + c.query);
    auto request = AlpacaRequest::CreateAsync(context);
    const std::string message = BadRequestMessage([&] {
      // For malformed rows the cast turns -1 into 4294967295, but that is not compared, as
      // GetClientID throws first. If it did return, the check of the message below would fail.
      EXPECT_EQ(request.GetClientID(context), static_cast<std::uint32_t>(c.expected)) << c.query;
    });
    if (c.expected >= 0) {
      EXPECT_EQ(message, "") << c.query;
      EXPECT_TRUE(entries.empty());
    } else {
      EXPECT_EQ(message, "Invalid unsigned integer value for ClientID.") << c.query;
      ASSERT_EQ(entries.size(), 1u) << c.query;
      EXPECT_EQ(entries[0].Level, AlpacaLogLevel::Warning);
      EXPECT_EQ(entries[0].Category, "ASCOM.Velsant.Alpaca.Request");
      EXPECT_EQ(entries[0].EventId, 1);
      EXPECT_EQ(entries[0].EventName, "InvalidClientIDRequest");
      // The line names the path without its query string, although the target carried one; of the
      // query only the rejected value appears.
      EXPECT_EQ(entries[0].Message, std::string("Rejected Alpaca request GET /api/v1/focuser/0/position: invalid "
                                                "ClientID value '") + c.raw + "'.");
    }
  }
  // The last row of the table was malformed and left a warning behind, which would spoil the count
  // below.
  entries.clear();
  auto context = MakeContext("PUT", "/api/v1/focuser/0/move?ClientTransactionID=x");
  auto request = AlpacaRequest::CreateAsync(context);
  EXPECT_EQ(BadRequestMessage([&] { request.GetClientTransactionID(context); }),
            "Invalid unsigned integer value for ClientTransactionID.");
  // ClientTransactionID has its own event name and id, 2 where ClientID has 1, so a log reader can
  // tell the two apart.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].EventName, "InvalidClientTransactionIDRequest");
  EXPECT_EQ(entries[0].EventId, 2);
  // Without this, later log entries would be written through references to locals that no longer
  // exist.
  SetAlpacaLogSink(nullptr);
}

// The text before the first boundary is skipped, and the boundary may be quoted in the content
// type. The part with a filename is an upload and not a field, so it is not found under its name.
// "clientid" is found despite its case, as in a urlencoded form.
TEST(AlpacaRequest, MultipartForms) {
  const std::string body =
      "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"Position\"\r\n\r\n12\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
      "ignored\r\n--XyZ\r\nContent-Disposition: form-data; name=\"clientid\"\r\n\r\n9\r\n--XyZ--\r\n";
  auto request = Create("PUT", "/x", body, "multipart/form-data; boundary=\"XyZ\"");
  EXPECT_EQ(request.GetInt32("Position"), 12);
  EXPECT_EQ(request.ParseClientID(), 9u);
  std::string value;
  EXPECT_FALSE(request.TryGetValue("file", value));
  // Without a boundary the form cannot be read: the reader's own error, not an Alpaca one.
  EXPECT_THROW(Create("PUT", "/x", body, "multipart/form-data"), std::runtime_error);
  // EXPECT_THROW also accepts classes derived from the one named, so it cannot rule out an Alpaca
  // error by itself. The handler for AlpacaException must come first here; the empty one after it
  // takes the expected error.
  try {
    Create("PUT", "/x", body, "multipart/form-data");
  } catch (const AlpacaException&) {
    ADD_FAILURE() << "an Alpaca error";
  } catch (const std::exception&) {
  }
  // The body stops without a closing boundary. The whole form is refused, and the field already
  // seen is not handed out.
  EXPECT_THROW(Create("PUT", "/x", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1",
                      "multipart/form-data; boundary=XyZ"),
               std::runtime_error);
  // Too many values.
  std::string many;
  // The names k0 to k1024 are all different, so it is the total that is too high and not the
  // values of one key. Create itself throws, before a parameter is asked for.
  for (int i = 0; i < 1025; ++i) many += "k" + std::to_string(i) + "=1&";
  EXPECT_THROW(Create("PUT", "/x", many), std::runtime_error);
}

}  // namespace
}  // namespace astrovane::alpaca
