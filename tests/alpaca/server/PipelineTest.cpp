/*
 * Drives the Alpaca server in process and checks the status, content type and JSON body of its
 * replies. The fixture builds a fresh application for each test and maps the routes; Send then
 * turns a method, a target and an optional form into a context and lets Serve answer it.
 * Transaction numbers belong to the application, so the order of requests inside a test decides
 * which numbers it must expect. The test focuser's counters are static and outlast a single test.
 * The device state builder is also tested alone, with a fixed clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "alpaca/server/AlpacaDeviceState.h"
#include "alpaca/server/AlpacaErrors.h"
#include "alpaca/server/AlpacaManagement.h"
#include "platform/Clock.h"
#include "tests/alpaca/server/ServerTestSupport.h"

namespace astrovane::alpaca {
namespace {
using testing::MakeContext;
using testing::TestFocuser;
using Json = nlohmann::json;

// One run of the host without HTTP: management, the test device and "/".
class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() : application({33333}, stop.get_token()) {
    Program::MapManagement(application);
    testing::RegisterTestFocuser(application);
    application.Endpoints().MapGet0("/", [] { return Program::GetRoot(); });
  }
  AlpacaResult Send(const std::string& method, const std::string& target, std::optional<std::string> form = std::nullopt) {
    auto context = MakeContext(method, target, form);
    return testing::Serve(application, context);
  }
  // Must stay declared before application: members are initialized in declaration order, and the
  // constructor takes a token from this source to build the application.
  std::stop_source stop;
  AlpacaApplication application;
};

// One counter serves management and device requests alike, so the two kinds are mixed here on
// purpose. Each expected number counts the earlier requests that took one, which makes the order
// of the calls part of the test.
TEST_F(PipelineTest, TransactionNumbersAreSharedAndRootTakesNone) {
  auto root = Send("GET", "/");
  EXPECT_EQ(root.Status, 200);
  EXPECT_EQ(root.ContentType, "application/json; charset=utf-8");
  EXPECT_EQ(root.Body,
            R"({"ServerName":"Velsant Alpaca Driver","Manufacturer":"Velsant Corporation","AlpacaApiVersion":1,)"
            R"("DevicePath":"/management/v1/configureddevices"})");
  // The first number is 1 although "/" was served before, which shows that the root request did
  // not use one up.
  EXPECT_EQ(Json::parse(Send("GET", "/management/apiversions?ClientTransactionID=7").Body)["ServerTransactionID"], 1);
  EXPECT_EQ(Json::parse(Send("GET", "/api/v1/focuser/0/position").Body)["ServerTransactionID"], 2);
  // Refused before the pipeline: no number taken.
  EXPECT_EQ(Send("GET", "/api/v1/focuser/1/position").Status, 400);
  EXPECT_EQ(Send("GET", "/api/v1/focuser/%201/position").Status, 404);  // not decoded here: no route
  // A literal blank matches the route, unlike the escaped one above. The number then reads as 1,
  // which this host does not expose, so the answer is 400 and not 404.
  auto blank = MakeContext("GET", "/api/v1/focuser/ 1/position");
  auto refused = testing::Serve(application, blank);
  EXPECT_EQ(refused.Status, 400);
  // The quotes belong to the body: a refusal is a bare JSON string, not the usual reply object,
  // and so has no ServerTransactionID field.
  EXPECT_EQ(refused.Body, "\"Invalid focuser device number. This Alpaca host exposes focuser 0.\"");
  EXPECT_EQ(refused.ContentType, "application/json; charset=utf-8");
  Send("GET", "/");
  // The last number given was 2. The three failed requests and the second "/" in between took
  // none, so this one gets 3.
  EXPECT_EQ(Json::parse(Send("GET", "/management/v1/description").Body)["ServerTransactionID"], 3);
  // Numbering starts again in a new run.
  std::stop_source other;
  // Both applications are alive at this point, so a 1 from the second proves that the counter is
  // held per application and not per process. It needs only the management routes because nothing
  // else is asked of it.
  AlpacaApplication second({33333}, other.get_token());
  Program::MapManagement(second);
  auto context = MakeContext("GET", "/management/apiversions");
  EXPECT_EQ(Json::parse(testing::Serve(second, context).Body)["ServerTransactionID"], 1);
}

// The rows run in order against one application and depend on each other. Each routed row takes
// the next transaction number, so a row added in the middle shifts the numbers of those after it.
// The move in the first row also sets the 12 that the second row reads back.
TEST_F(PipelineTest, RepliesAndErrors) {
  struct Case {
    const char* method;
    const char* target;
    const char* form;
    int status;
    // nullptr stands for a reply that is checked by its parsed fields, while "" demands an empty
    // body.
    const char* body;
  };
  const Case cases[] = {
      {"PUT", "/api/v1/focuser/0/move", "Position=12&ClientTransactionID=9&ClientID=3", 200,
       R"({"ClientTransactionID":9,"ServerTransactionID":1,"ErrorNumber":0,"ErrorMessage":""})"},
      {"GET", "/api/v1/focuser/0/position?clienttransactionid=4", nullptr, 200,
       R"({"Value":12,"ClientTransactionID":4,"ServerTransactionID":2,"ErrorNumber":0,"ErrorMessage":""})"},
      // A device error: HTTP 200, its number and text, Value with the default of the type.
      {"PUT", "/api/v1/focuser/0/halt", "ClientTransactionID=5", 200,
       R"({"ClientTransactionID":5,"ServerTransactionID":3,"ErrorNumber":1032,"ErrorMessage":"Cannot halt after parked!"})"},
      {"GET", "/api/v1/focuser/0/description?ClientTransactionID=6", nullptr, 200,
       R"({"Value":null,"ClientTransactionID":6,"ServerTransactionID":4,"ErrorNumber":1280,"ErrorMessage":"disk on fire"})"},
      // A missing parameter: 400, 1025; the member's own invalid value (also 1025): 200.
      {"PUT", "/api/v1/focuser/0/tempcomp", "ClientTransactionID=7", 400,
       R"({"ClientTransactionID":7,"ServerTransactionID":5,"ErrorNumber":1025,"ErrorMessage":"Missing required parameter TempComp."})"},
      {"PUT", "/api/v1/focuser/0/tempcomp", "TempComp=true", 200,
       R"({"ClientTransactionID":0,"ServerTransactionID":6,"ErrorNumber":1025,"ErrorMessage":"Invalid value has been set in TempComp"})"},
      // Malformed ids: 400 with ClientTransactionID 0, the action not called.
      {"PUT", "/api/v1/focuser/0/move", "Position=99&ClientID=7&ClientTransactionID=abc", 400,
       R"({"ClientTransactionID":0,"ServerTransactionID":7,"ErrorNumber":1025,"ErrorMessage":"Invalid unsigned integer value for ClientTransactionID."})"},
      {"PUT", "/api/v1/focuser/0/move", "Position=99&ClientID=-1&ClientTransactionID=5", 400,
       R"({"ClientTransactionID":0,"ServerTransactionID":8,"ErrorNumber":1025,"ErrorMessage":"Invalid unsigned integer value for ClientID."})"},
      // Both malformed: the ClientID error.
      {"GET", "/api/v1/focuser/0/position?ClientID=x&ClientTransactionID=y", nullptr, 400,
       R"({"Value":0,"ClientTransactionID":0,"ServerTransactionID":9,"ErrorNumber":1025,"ErrorMessage":"Invalid unsigned integer value for ClientID."})"},
      // A value with no JSON form: an error reply instead of a broken one.
      {"GET", "/api/v1/focuser/0/temperature", nullptr, 200, nullptr},
      // Management: ClientID is not looked at, ClientTransactionID is.
      {"GET", "/management/apiversions?ClientID=abc&ClientTransactionID=7", nullptr, 200,
       R"({"Value":[1],"ClientTransactionID":7,"ServerTransactionID":11,"ErrorNumber":0,"ErrorMessage":""})"},
      {"GET", "/management/apiversions?ClientTransactionID=abc", nullptr, 400,
       R"({"Value":null,"ClientTransactionID":0,"ServerTransactionID":12,"ErrorNumber":1025,"ErrorMessage":"Invalid unsigned integer value for ClientTransactionID."})"},
      // No route.
      {"GET", "/api/v1/focuser/0/nosuchmember", nullptr, 404, ""},
      {"DELETE", "/api/v1/focuser/0/position", nullptr, 405, ""},
      {"GET", "/api/v1/focuser/x1/position", nullptr, 404, ""},
  };
  for (const auto& c : cases) {
    // A null form has to become nullopt here, since building a std::string from a null pointer is
    // undefined behavior. It also keeps "no form" apart from "an empty form".
    auto result = Send(c.method, c.target, c.form ? std::optional<std::string>(c.form) : std::nullopt);
    EXPECT_EQ(result.Status, c.status) << c.target;
    if (c.body) {
      EXPECT_EQ(result.Body, c.body) << c.target;
    } else {
      // Only the temperature row gets here. Its body must still parse as JSON, with 1280 as the
      // error and 0, the default of a number, as Value. It takes number 10, which is why the next
      // row expects 11.
      auto json = Json::parse(result.Body);
      EXPECT_EQ(json["ErrorNumber"], 1280);
      EXPECT_TRUE(json["Value"] == 0);
    }
  }
}

// Had the query's 3 been bound as the device number, the first path would be refused like focuser
// 1 is elsewhere, so 200 shows that the route value won. The last path shows that a trailing slash
// still matches the route.
TEST_F(PipelineTest, DeviceNumberFromTheRouteOnly) {
  // Route values with blanks, signs and zeros bind as 0; the query string's deviceNumber is ignored.
  for (const char* path : {"/api/v1/focuser/0/position?deviceNumber=3", "/api/v1/focuser/00/position",
                           "/api/v1/focuser/+0/position", "/api/v1/focuser/-0/position", "/api/v1/focuser/ 0 /position",
                           "/api/v1/focuser/0/position/"}) {
    EXPECT_EQ(Send("GET", path).Status, 200) << path;
  }
  EXPECT_EQ(Send("GET", "/management/apiversions?deviceNumber=3").Status, 200);
}

TEST_F(PipelineTest, AdaptersAreCreatedOnFirstNeedAndDisposedAtTheEnd) {
  // The counters are static and other tests also create focusers, so the checks compare with the
  // values at the start and do not expect absolute counts.
  const int created = TestFocuser::Created.load();
  const int disposed = TestFocuser::Disposed.load();
  Send("GET", "/management/apiversions");
  // A management request must not bring a device to life; the first device request does, and the
  // second reuses the same instance, so Created grows by one and not by two.
  EXPECT_FALSE(application.AnyServiceCreated());
  Send("GET", "/api/v1/focuser/0/position");
  Send("GET", "/api/v1/focuser/0/position");
  EXPECT_EQ(TestFocuser::Created.load(), created + 1);
  application.DisposeServices();
  EXPECT_EQ(TestFocuser::Disposed.load(), disposed + 1);
  // Disposal can be repeated: the second call finds nothing left to dispose of and the count stays
  // where it was.
  application.DisposeServices();
  EXPECT_EQ(TestFocuser::Disposed.load(), disposed + 1);
}

// Eight threads send 50 requests each, alternating between device and management targets so that
// both compete for the same counter. The first device requests may also meet while the focuser is
// still being created.
TEST_F(PipelineTest, ConcurrentRequestsGetDistinctNumbers) {
  constexpr int kThreads = 8;
  constexpr int kEach = 50;
  // Sized before the threads start, so the outer vector never moves. Each thread appends only to
  // its own seen[t], which is why no lock is needed; the results are read after the joins.
  std::vector<std::vector<std::uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const char* target = (i % 2) ? "/management/v1/configureddevices" : "/api/v1/focuser/0/position";
        auto context = MakeContext("GET", target);
        seen[t].push_back(Json::parse(testing::Serve(application, context).Body)["ServerTransactionID"]);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint32_t> all;
  for (const auto& s : seen) all.insert(s.begin(), s.end());
  // 400 distinct values with 1 as the smallest and 400 as the largest leave no room for a repeat
  // or a gap.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint32_t>(kThreads * kEach));
}

TEST_F(PipelineTest, ManagementValues) {
  auto devices = Json::parse(Send("GET", "/management/v1/configureddevices").Body)["Value"];
  // Asserted, not just expected, because the lines below index into the list. Its order is part of
  // the check, and each number is 0 because devices are numbered per type.
  ASSERT_EQ(devices.size(), 4u);
  const char* types[] = {"Telescope", "FilterWheel", "Rotator", "Focuser"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(devices[i]["DeviceType"], types[i]);
    EXPECT_EQ(devices[i]["DeviceNumber"], 0);
  }
  EXPECT_EQ(devices[0]["UniqueID"], "ASCOM.Velsant2019.Telescope");
  EXPECT_EQ(devices[3]["UniqueID"], "ASCOM.VelsantStandalone.Focuser");
  auto description = Json::parse(Send("GET", "/management/v1/description").Body)["Value"];
  EXPECT_EQ(description["ManufacturerVersion"], "10.0.0.0");
  EXPECT_EQ(description["ServerName"], "Velsant Alpaca Driver");
  const std::string location = description["Location"];
  EXPECT_FALSE(location.empty());
  EXPECT_LE(location.size(), 15u);
}

// Add calls the getter at once. A getter that fails with an invalid value, a bad request or "not
// implemented" loses only its own entry, while "not connected" and errors foreign to Alpaca leave
// Add as exceptions. Build puts a TimeStamp after the entries that remain.
TEST(AlpacaDeviceState, EntriesDropOutOrEndTheList) {
  // Ticks are 100 ns long, so 1234567 of them past 23:45:01 must appear as the seven decimals
  // .1234567 in the JSON below.
  platform::SetUtcTicksSourceForTesting([] { return DateTimeTicks(2026, 12, 15, 23, 45, 1, 1234567); });
  AlpacaDeviceStateBuilder builder;
  builder.Add("IsMoving", [] { return true; });
  builder.Add("Position", []() -> std::int32_t { throw AlpacaException::InvalidValue("unreadable"); });
  builder.Add("Slot", []() -> std::int16_t { return -1; });
  builder.Add("Unsupported", []() -> double { throw AlpacaBadRequestException("bad"); });
  auto entries = builder.Build();
  // Four getters were added and two failed, which leaves IsMoving and Slot, plus the TimeStamp.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "IsMoving");
  EXPECT_EQ(entries[1].Name, "Slot");
  // std::get throws unless the variant holds exactly this type, so this also checks that a 16-bit
  // value is not stored as a wider integer.
  EXPECT_EQ(std::get<std::int16_t>(entries[1].Value), -1);
  EXPECT_EQ(entries[2].Name, "TimeStamp");
  std::string json;
  AlpacaStateValueConverter::Write(json, entries[2]);
  EXPECT_EQ(json, R"({"Name":"TimeStamp","Value":"2026-12-15T23:45:01.1234567Z"})");

  AlpacaDeviceStateBuilder none;
  none.Add("A", []() -> bool { throw AlpacaException::NotImplemented("no"); });
  // With no reading left there is no TimeStamp either: the list is empty, not a lone time.
  EXPECT_TRUE(none.Build().empty());

  AlpacaDeviceStateBuilder notConnected;
  notConnected.Add("A", [] { return 1.5; });
  EXPECT_THROW(notConnected.Add("B", []() -> bool { throw AlpacaException::NotConnected("gone"); }), AlpacaException);
  AlpacaDeviceStateBuilder unexpected;
  EXPECT_THROW(unexpected.Add("B", []() -> bool { throw std::runtime_error("boom"); }), std::runtime_error);
  // The time source is set for the whole process, so the fixed one must not outlive this test.
  platform::SetUtcTicksSourceForTesting(nullptr);
}

// The same list seen through the pipeline: the readings come first, the TimeStamp comes last, and
// the whole is an ordinary reply without an error.
TEST_F(PipelineTest, DeviceStateReplies) {
  auto reply = Json::parse(Send("GET", "/api/v1/focuser/0/devicestate").Body);
  ASSERT_EQ(reply["Value"].size(), 3u);
  EXPECT_EQ(reply["Value"][0]["Name"], "IsMoving");
  EXPECT_EQ(reply["Value"][1]["Name"], "Position");
  EXPECT_EQ(reply["Value"][2]["Name"], "TimeStamp");
  EXPECT_EQ(reply["ErrorNumber"], 0);
}

}  // namespace
}  // namespace astrovane::alpaca
