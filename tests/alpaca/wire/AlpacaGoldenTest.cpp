/*
 * Compares complete JSON replies with fixed texts, byte for byte. Envelope and ValueReply build
 * the reply objects, Text wraps each one in a closure bound to a context, and GoldenCases holds
 * the closures beside their expected texts. Nothing is serialized while the table is built; the
 * single test at the end runs each closure in turn. A change in field order, number format,
 * escaping or null handling therefore shows up as a failure under the name of the case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "alpaca/wire/AlpacaJsonContext.h"

namespace astrovane::alpaca {
namespace {

// The default message is an empty string, which is written as "". That differs from std::nullopt,
// which is written as null, so a caller that wants null has to pass it explicitly, as the absent
// error message case does. The client number comes first and the server number second; both have
// the same type, so the compiler will not notice if they are swapped.
AlpacaResponse Envelope(std::uint32_t client, std::uint32_t server, std::int32_t error = 0,
                        std::optional<std::string> message = std::string()) {
  AlpacaResponse r;
  r.ClientTransactionID = client;
  r.ServerTransactionID = server;
  r.ErrorNumber = error;
  r.ErrorMessage = std::move(message);
  return r;
}

// Callers name T themselves and do not leave it to deduction. This lets ValueReply<std::string>
// take std::nullopt for a reply without a value, and it settles the width of a plain literal: 3
// becomes a 16-bit value in one case and 12000 a 32-bit value in another.
template <typename T>
AlpacaValueResponse<T> ValueReply(AlpacaValueSlot<T> value, std::uint32_t client, std::uint32_t server,
                                  std::int32_t error = 0, std::optional<std::string> message = std::string()) {
  AlpacaValueResponse<T> r;
  // Assigning through a reference to the base fills the envelope fields in one step and leaves
  // Value alone. In the JSON the order is the reverse of the inheritance: Value is written first
  // and the envelope fields follow it.
  static_cast<AlpacaResponse&>(r) = Envelope(client, server, error, std::move(message));
  r.Value = std::move(value);
  return r;
}

// T is deduced from the argument and picks the metadata entry, so the static type passed in
// decides how the value is written. The word template in the body is required because Context is a
// dependent name.
template <typename Context, typename T>
std::function<std::string()> Text(T value) {
  // The closure owns its value, so temporaries from Envelope and ValueReply can be passed in
  // without dangling. It is not mutable, so the captured value is const and running it again
  // serializes the same object. An exception from Serialize surfaces when the closure is called,
  // not while the table is being filled.
  return [value = std::move(value)] { return Context::template TypeInfo<T>().Serialize(value); };
}

using Rot = RotatorAlpacaJsonContext;
using Tel = TelescopeAlpacaJsonContext;
using Foc = FocuserAlpacaJsonContext;
using Whl = FilterWheelAlpacaJsonContext;

// The 1250000 ticks are an eighth of a second and appear as .125 in the texts. The rotator state
// case uses this time as UTC and gets a Z, while the state entry kinds case uses it as unspecified
// and gets no suffix.
const std::int64_t kStateTime = DateTimeTicks(2025, 3, 4, 5, 6, 7, 1250000);

// The two pointers do not own their text, so they have to be given string literals or something
// else that outlives the table.
struct GoldenCase {
  const char* name;
  // Type erasure lets replies of different types and contexts sit in one vector, including the
  // case that joins several replies.
  std::function<std::string()> write;
  const char* expected;
};

// The table is built on the first call, which comes from the test body, so kStateTime has its
// value by then. The returned reference stays valid for later calls.
const std::vector<GoldenCase>& GoldenCases() {
  static const std::vector<GoldenCase> cases = {
      // Envelopes.
      {"command succeeded", Text<Rot>(Envelope(12, 345)),
       R"({"ClientTransactionID":12,"ServerTransactionID":345,"ErrorNumber":0,"ErrorMessage":""})"},
      {"command refused",
       Text<Rot>(Envelope(12, 346, 1031, "Rotator are disconnected when invoking CommandBlind")),
       R"({"ClientTransactionID":12,"ServerTransactionID":346,"ErrorNumber":1031,"ErrorMessage":"Rotator are disconnected when invoking CommandBlind"})"},
      {"absent error message", Text<Foc>(Envelope(1, 2, 1280, std::nullopt)),
       R"({"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":1280,"ErrorMessage":null})"},
      {"extreme envelope numbers", Text<Whl>(Envelope(4294967295u, 0, -1)),
       R"({"ClientTransactionID":4294967295,"ServerTransactionID":0,"ErrorNumber":-1,"ErrorMessage":""})"},
      {"boolean query", Text<Rot>(ValueReply<bool>(true, 12, 347)),
       R"({"Value":true,"ClientTransactionID":12,"ServerTransactionID":347,"ErrorNumber":0,"ErrorMessage":""})"},
      {"float query", Text<Rot>(ValueReply<float>(271.25f, 12, 348)),
       R"({"Value":271.25,"ClientTransactionID":12,"ServerTransactionID":348,"ErrorNumber":0,"ErrorMessage":""})"},
      {"float never widened", Text<Rot>(ValueReply<float>(0.1f, 1, 2)),
       R"({"Value":0.1,"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"16-bit query", Text<Whl>(ValueReply<std::int16_t>(3, 0, 349)),
       R"({"Value":3,"ClientTransactionID":0,"ServerTransactionID":349,"ErrorNumber":0,"ErrorMessage":""})"},
      {"16-bit minimum", Text<Whl>(ValueReply<std::int16_t>(-32768, 0, 1)),
       R"({"Value":-32768,"ClientTransactionID":0,"ServerTransactionID":1,"ErrorNumber":0,"ErrorMessage":""})"},
      {"32-bit query", Text<Foc>(ValueReply<std::int32_t>(12000, 5, 6)),
       R"({"Value":12000,"ClientTransactionID":5,"ServerTransactionID":6,"ErrorNumber":0,"ErrorMessage":""})"},
      {"double query", Text<Foc>(ValueReply<double>(1.0 / 3.0, 5, 6)),
       R"({"Value":0.3333333333333333,"ClientTransactionID":5,"ServerTransactionID":6,"ErrorNumber":0,"ErrorMessage":""})"},
      {"integer array", Text<Whl>(ValueReply<std::vector<std::int32_t>>(std::vector<std::int32_t>{0, 120, -35}, 12, 350)),
       R"({"Value":[0,120,-35],"ClientTransactionID":12,"ServerTransactionID":350,"ErrorNumber":0,"ErrorMessage":""})"},
      {"string array", Text<Whl>(ValueReply<std::vector<std::string>>(std::vector<std::string>{"L", "R", "G", "B"}, 12, 351)),
       R"({"Value":["L","R","G","B"],"ClientTransactionID":12,"ServerTransactionID":351,"ErrorNumber":0,"ErrorMessage":""})"},
      {"empty array", Text<Whl>(ValueReply<std::vector<std::string>>(std::vector<std::string>{}, 1, 1)),
       R"({"Value":[],"ClientTransactionID":1,"ServerTransactionID":1,"ErrorNumber":0,"ErrorMessage":""})"},
      {"escaping with Chinese", Text<Rot>(ValueReply<std::string>("A<B & \"C\" \xE9\x94\x99\xE8\xAF\xAF", 12, 352)),
       R"({"Value":"A\u003CB \u0026 \u0022C\u0022 \u9519\u8BEF","ClientTransactionID":12,"ServerTransactionID":352,"ErrorNumber":0,"ErrorMessage":""})"},
      {"escaping of the rest", Text<Rot>(ValueReply<std::string>("'/\n\x7F\xC3\xA9\xF0\x9F\x98\x80`+>\\\t", 1, 1)),
       R"({"Value":"\u0027/\n\u007F\u00E9\uD83D\uDE00\u0060\u002B\u003E\\\t","ClientTransactionID":1,"ServerTransactionID":1,"ErrorNumber":0,"ErrorMessage":""})"},
      {"failed string command",
       Text<Rot>(ValueReply<std::string>(std::nullopt, 12, 353, 1031, "Rotator are disconnected when invoking CommandString")),
       R"({"Value":null,"ClientTransactionID":12,"ServerTransactionID":353,"ErrorNumber":1031,"ErrorMessage":"Rotator are disconnected when invoking CommandString"})"},
      {"rotator state",
       Text<Rot>(ValueReply<std::vector<AlpacaStateValue>>(
           std::vector<AlpacaStateValue>{{"IsMoving", false},
                                         {"MechanicalPosition", 271.25f},
                                         {"Position", 271.25f},
                                         {"TimeStamp", AlpacaDateTime::Utc(kStateTime)}},
           12, 354)),
       R"({"Value":[{"Name":"IsMoving","Value":false},{"Name":"MechanicalPosition","Value":271.25},{"Name":"Position","Value":271.25},{"Name":"TimeStamp","Value":"2025-03-04T05:06:07.125Z"}],"ClientTransactionID":12,"ServerTransactionID":354,"ErrorNumber":0,"ErrorMessage":""})"},
      {"empty state list", Text<Foc>(ValueReply<std::vector<AlpacaStateValue>>(std::vector<AlpacaStateValue>{}, 1, 2)),
       R"({"Value":[],"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"state entry kinds",
       Text<Foc>(std::vector<AlpacaStateValue>{{"Position", std::int32_t{12000}},
                                               {"Temperature", -0.5},
                                               {"Slot", std::int16_t{-1}},
                                               {"Big", std::int64_t{-9007199254740993}},
                                               {"Absent", std::monostate{}},
                                               {"Text", std::string("a\"b")},
                                               {std::nullopt, AlpacaOtherValue{"GermanPolar"}},
                                               {"NoText", AlpacaOtherValue{}},
                                               {"Plain", AlpacaDateTime{kStateTime, AlpacaDateTimeKind::Unspecified}}}),
       R"([{"Name":"Position","Value":12000},{"Name":"Temperature","Value":-0.5},{"Name":"Slot","Value":-1},{"Name":"Big","Value":-9007199254740993},{"Name":"Absent","Value":""},{"Name":"Text","Value":"a\u0022b"},{"Name":null,"Value":"GermanPolar"},{"Name":"NoText","Value":null},{"Name":"Plain","Value":"2025-03-04T05:06:07.125"}])"},
      // Zero values of failed queries.
      {"failed boolean query", Text<Rot>(ValueReply<bool>(false, 7, 8, 1031, "x")),
       R"({"Value":false,"ClientTransactionID":7,"ServerTransactionID":8,"ErrorNumber":1031,"ErrorMessage":"x"})"},
      {"zero values",
       [] {
         // Text handles one value in one context, so this case uses its own lambda to join five
         // default replies. Number and enumeration slots start at 0 and the date at tick 0 with no
         // suffix, while the array and the description start out absent and give null. An absent
         // array is thus distinct from an empty one, which gives []. The five expected literals
         // merge into a single string with nothing between the replies, so their order has to
         // follow the order of the calls.
         return Rot::Serialize(AlpacaValueResponse<float>{}) + Foc::Serialize(AlpacaValueResponse<std::vector<std::int32_t>>{}) +
                Tel::Serialize(AlpacaValueResponse<AlpacaPierSide>{}) +
                Tel::Serialize(AlpacaValueResponse<AlpacaDateTime>{}) +
                Tel::Serialize(AlpacaValueResponse<AlpacaServerDescription>{});
       },
       R"({"Value":0,"ClientTransactionID":0,"ServerTransactionID":0,"ErrorNumber":0,"ErrorMessage":""})"
       R"({"Value":null,"ClientTransactionID":0,"ServerTransactionID":0,"ErrorNumber":0,"ErrorMessage":""})"
       R"({"Value":0,"ClientTransactionID":0,"ServerTransactionID":0,"ErrorNumber":0,"ErrorMessage":""})"
       R"({"Value":"0001-01-01T00:00:00","ClientTransactionID":0,"ServerTransactionID":0,"ErrorNumber":0,"ErrorMessage":""})"
       R"({"Value":null,"ClientTransactionID":0,"ServerTransactionID":0,"ErrorNumber":0,"ErrorMessage":""})"},
      // Management, root and telescope records.
      {"root information",
       Text<Tel>(AlpacaRootInfo{"Example Server", "Example Maker", 1, "/management/v1/configureddevices"}),
       R"({"ServerName":"Example Server","Manufacturer":"Example Maker","AlpacaApiVersion":1,"DevicePath":"/management/v1/configureddevices"})"},
      {"configured devices",
       Text<Tel>(ValueReply<std::vector<AlpacaConfiguredDevice>>(
           std::vector<AlpacaConfiguredDevice>{{"Example Mount", "Telescope", 0, "Example.Telescope"}}, 5, 17)),
       R"({"Value":[{"DeviceName":"Example Mount","DeviceType":"Telescope","DeviceNumber":0,"UniqueID":"Example.Telescope"}],"ClientTransactionID":5,"ServerTransactionID":17,"ErrorNumber":0,"ErrorMessage":""})"},
      {"description",
       Text<Tel>(ValueReply<AlpacaServerDescription>(
           AlpacaServerDescription{"Example Server", "Example Maker", "1.2.3.4", "OBSERVATORY-PC"}, 0, 3)),
       R"({"Value":{"ServerName":"Example Server","Manufacturer":"Example Maker","ManufacturerVersion":"1.2.3.4","Location":"OBSERVATORY-PC"},"ClientTransactionID":0,"ServerTransactionID":3,"ErrorNumber":0,"ErrorMessage":""})"},
      {"description without location",
       Text<Tel>(AlpacaServerDescription{"S", "M", "1", std::nullopt}),
       R"({"ServerName":"S","Manufacturer":"M","ManufacturerVersion":"1","Location":null})"},
      {"API versions", Text<Tel>(ValueReply<std::vector<std::int32_t>>(std::vector<std::int32_t>{1}, 0, 1)),
       R"({"Value":[1],"ClientTransactionID":0,"ServerTransactionID":1,"ErrorNumber":0,"ErrorMessage":""})"},
      {"alignment mode", Text<Tel>(ValueReply<AlpacaAlignmentMode>(AlpacaAlignmentMode::GermanPolar, 1, 2)),
       R"({"Value":2,"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"pier side unknown", Text<Tel>(ValueReply<AlpacaPierSide>(AlpacaPierSide::Unknown, 1, 2)),
       R"({"Value":-1,"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"failed pier side", Text<Tel>(ValueReply<AlpacaPierSide>(AlpacaPierSide{}, 1, 2, 1031, "m")),
       R"({"Value":0,"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":1031,"ErrorMessage":"m"})"},
      {"equatorial system", Text<Tel>(ValueReply<AlpacaEquatorialCoordinateType>(AlpacaEquatorialCoordinateType::B1950, 1, 2)),
       R"({"Value":4,"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"drive rate out of range", Text<Tel>(ValueReply<AlpacaDriveRate>(static_cast<AlpacaDriveRate>(7), 1, 2)),
       R"({"Value":7,"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"tracking rates", Text<Tel>(ValueReply<std::vector<AlpacaDriveRate>>(std::vector<AlpacaDriveRate>{AlpacaDriveRate::Sidereal}, 1, 2)),
       R"({"Value":[0],"ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      {"axis rates",
       Text<Tel>(ValueReply<std::vector<AlpacaRate>>(
           std::vector<AlpacaRate>{{1.0 / 240, 1.0 / 240}, {2.0 / 240, 2.0 / 240}}, 2, 8)),
       R"({"Value":[{"Minimum":0.004166666666666667,"Maximum":0.004166666666666667},{"Minimum":0.008333333333333333,"Maximum":0.008333333333333333}],"ClientTransactionID":2,"ServerTransactionID":8,"ErrorNumber":0,"ErrorMessage":""})"},
      {"no axis rates", Text<Tel>(ValueReply<std::vector<AlpacaRate>>(std::vector<AlpacaRate>{}, 2, 9)),
       R"({"Value":[],"ClientTransactionID":2,"ServerTransactionID":9,"ErrorNumber":0,"ErrorMessage":""})"},
      {"UTC date",
       Text<Tel>(ValueReply<AlpacaDateTime>(AlpacaDateTime::Utc(DateTimeTicks(2025, 3, 14, 21, 7, 45, 1234567)), 1, 2)),
       R"({"Value":"2025-03-14T21:07:45.1234567Z","ClientTransactionID":1,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
  };
  return cases;
}

// The failure of one comparison does not stop the loop, so a single run reports each text that
// differs. An exception thrown by a closure does end the test, and the cases after it are not
// reached.
TEST(AlpacaGolden, RepliesMatchTheirTextsByteForByte) {
  for (const auto& c : GoldenCases()) {
    // All cases share the same assertion line, so without this trace a failure would not say which
    // row it belongs to.
    SCOPED_TRACE(c.name);
    // The left side is a std::string, so this compares contents and not pointers, although
    // expected is a const char*.
    EXPECT_EQ(c.write(), c.expected);
  }
}

}  // namespace
}  // namespace astrovane::alpaca
