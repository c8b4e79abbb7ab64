/*
 * Checks the members that the devices have in common, using the filter wheel as the example:
 * descriptive routes, the count of connected clients, the readiness check and raw commands. Some
 * tests send HTTP requests to a test server; others hold an adapter directly, to look at its
 * cached readiness or to dispose it. An adapter adds at most one to the stored ASCOMConnections
 * count, however many clients connect through it. Raw commands pass the readiness check first,
 * then the check of their text, and only then go to the queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "alpaca/devices/AlpacaCommandText.h"
#include "alpaca/devices/AlpacaFilterWheel.h"
#include "tests/alpaca/devices/DeviceTestSupport.h"

namespace astrovane::testing {
namespace {

using Fundamentals::GetFilterWheelSetting;
using Fundamentals::SetFilterWheelSetting;
using Params = FormParams;

class CommonMembersTest : public DeviceTest {};

TEST_F(CommonMembersTest, DescriptiveRoutesOfTheFilterWheel) {
  AlpacaServerFixture server;
  const std::string base = "/api/v1/filterwheel/0/";
  struct Case {
    std::string path;
    nlohmann::json value;
  };
  // The last two values hold because no client has connected in this test.
  const std::vector<Case> cases = {
      {"name", "Velsant Filter Wheel"},
      {"description", "Velsant Filter Wheel"},
      {"driverinfo", "Velsant Filter Wheel Driver V10.00"},
      {"driverversion", "10.00"},
      {"interfaceversion", 3},
      {"supportedactions", nlohmann::json::array()},
      {"connecting", false},
      {"connected", false},
  };
  for (const auto& c : cases) {
    const Reply r = server.Get(base + c.path + "?ClientTransactionID=7");
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.ErrorNumber(), 0) << c.path;
    EXPECT_EQ(r.Value(), c.value) << c.path;
    // The number sent in the query has to come back in the reply, so a client can match the two.
    EXPECT_EQ(r.body["ClientTransactionID"], 7) << c.path;
  }
}

TEST_F(CommonMembersTest, ActionAndRawCommandParameters) {
  AlpacaServerFixture server;
  const std::string base = "/api/v1/filterwheel/0/";
  // Both action parameters are read before the member refuses.
  Reply r = server.Put(base + "action", {{"Action", "Spin"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.text.find("Parameters"), std::string::npos) << r.text;
  r = server.Put(base + "action", {{"Action", "Spin"}, {"Parameters", ""}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.ErrorNumber(), 1024);
  EXPECT_EQ(r.ErrorMessage(), "Action Spinis not supported by this filter wheel.");
  // "Raw" is required too.
  r = server.Put(base + "commandblind", {{"Command", "WP"}});
  EXPECT_EQ(r.status, 400);
  // "Raw" is present this time but is not a boolean, which is refused in the same way as a missing
  // one.
  r = server.Put(base + "commandbool", {{"Command", "WP"}, {"Raw", "maybe"}});
  EXPECT_EQ(r.status, 400);
}

// Walks one adapter through connects and disconnects. A stored count that is not a number, or is
// negative, counts as zero: after "letters" or "-7" a connect gives 1.
TEST_F(CommonMembersTest, ConnectedCountsOneClientPerAdapter) {
  AlpacaServerFixture server;
  const std::string base = "/api/v1/filterwheel/0/";
  struct Step {
    std::string stored;  // "ASCOMConnections" before the step ("-" leaves it)
    std::string path;
    Params form;
    std::string expected;
  };
  // The order matters, because only a change of the adapter's own state touches the count. Each
  // step that plants a value is therefore a real change: "5" follows a connect, so the disconnect
  // takes it to 4.
  const std::vector<Step> steps = {
      {"-", "connected", {{"Connected", "true"}}, "1"},
      {"-", "connected", {{"Connected", "True"}}, "1"},  // a second client adds nothing
      {"-", "connect", {}, "1"},
      {"-", "connected", {{"Connected", "false"}}, "0"},
      {"-", "connected", {{"Connected", "false"}}, "0"},  // already disconnected
      {"letters", "connect", {}, "1"},
      {"-", "disconnect", {}, "0"},
      {"-7", "connect", {}, "1"},
      {"0", "disconnect", {}, "0"},  // never below zero
      {"", "connect", {}, "1"},
      {"5", "disconnect", {}, "4"},
  };
  for (const auto& s : steps) {
    // Only the exact text "-" means leave it; "-7" is a value to store.
    if (s.stored != "-") SetFilterWheelSetting("ASCOMConnections", s.stored);
    const Reply r = server.Put(base + s.path, s.form);
    EXPECT_EQ(r.ErrorNumber(), 0) << s.path;
    EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), s.expected) << s.path << " after " << s.stored;
  }
}

// Another server on the same files changes the count while this adapter connects and disconnects: the
// other instance of the store file stands for that process; it meets this one only at the lock file.
TEST_F(CommonMembersTest, ConnectionCountsOfTwoServersAddUp) {
  alpaca::AlpacaFilterWheel wheel;
  auto* store = Fundamentals::FilterWheelStore();
  // The folder part of the store's path, up to the last slash.
  const std::string folder = store->JsonPath().substr(0, store->JsonPath().rfind('/'));
  // "/." names the same folder in another spelling, so Open gives a second instance on the same
  // file; the next line makes sure of that.
  auto& otherProcess = ProfileSettingsStore::Open(folder + "/.", "VelsantFilterWheel");
  ASSERT_NE(&otherProcess, store);
  // The other server counts clients for as long as this adapter connects and disconnects.
  std::atomic<bool> done{false};
  // Needs no atomic: the other thread alone writes it, and this one reads it after the join.
  int added = 0;
  std::thread other([&] {
    // At least 100 rounds, so there is enough counting even if this side finishes early.
    while (!done.load() || added < 100) {
      // Reading and writing the count inside one Update keeps the other side's change from falling
      // between them and being lost.
      otherProcess.Update([](ProfileSettingsStore::Editor& values) {
        values.Set("ASCOMConnections", Fundamentals::NextConnectionCount(values.Get("ASCOMConnections"), true));
      });
      ++added;
    }
  });
  for (int i = 0; i < 200; ++i) {
    wheel.Connect();
    wheel.Disconnect();
  }
  // The 200 pairs above cancel out, so this connect leaves exactly one client of this adapter.
  wheel.Connect();
  done = true;
  other.join();
  // A change given up on a busy lock is written by the store's retry; a generous cap against hanging.
  for (int i = 0; i < 12000 && (store->HasPendingChanges() || otherProcess.HasPendingChanges()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // If the other side added 100, the count must be 101 now and 100 after Dispose; a lost update on
  // either side would change it.
  EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), std::to_string(added + 1));
  wheel.Dispose();
  EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), std::to_string(added));
}

TEST_F(CommonMembersTest, ConnectedAnswersTrueWhateverTheReadinessKey) {
  alpaca::AlpacaFilterWheel wheel;
  EXPECT_FALSE(wheel.Connected());
  wheel.Connect();
  EXPECT_TRUE(wheel.Connected());
  // The connected adapter has looked at the key but not found it ready. Being connected and being
  // ready are separate states.
  EXPECT_FALSE(wheel.Common().ReadinessCached());
  SetFilterWheelSetting("ServerReady", "1");
  // This call does more than check: it looks at the key again, which is what makes the cached
  // value true on the next line.
  EXPECT_TRUE(wheel.Connected());
  EXPECT_TRUE(wheel.Common().ReadinessCached());
  // Dispose removes the client.
  wheel.Dispose();
  EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), "0");
  EXPECT_FALSE(wheel.Connected());
}

// The same request answers 1031 before ServerReady is set and 1035 after it, which fixes the order
// of the two checks.
TEST_F(CommonMembersTest, RawCommandsCheckReadinessThenTheCommand) {
  AlpacaServerFixture server;
  const std::string base = "/api/v1/filterwheel/0/";
  Reply r = server.Put(base + "commandblind", {{"Command", ""}, {"Raw", "false"}});
  EXPECT_EQ(r.ErrorNumber(), 1031);
  EXPECT_EQ(r.ErrorMessage(), "Filter wheel are disconnected when invoking CommandBlind");
  SetFilterWheelSetting("ServerReady", "1");
  for (const char* member : {"CommandBlind", "CommandBool", "CommandString"}) {
    std::string path = member;
    // Route names are lower case while the error text keeps the mixed case. The cast is needed
    // because tolower is undefined for negative char values.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r = server.Put(base + path, {{"Command", ""}, {"Raw", "false"}});
    EXPECT_EQ(r.ErrorNumber(), 1035) << member;
    EXPECT_EQ(r.ErrorMessage(), std::string(member) + " failed.");
  }
  // Without a relay nothing is queued: blind succeeds, bool is false, string is empty.
  EXPECT_EQ(server.Put(base + "commandblind", {{"Command", "WP"}, {"Raw", "false"}}).ErrorNumber(), 0);
  r = server.Put(base + "commandbool", {{"Command", "WP"}, {"Raw", "false"}});
  EXPECT_EQ(r.ErrorNumber(), 0);
  EXPECT_EQ(r.Value(), false);
  r = server.Put(base + "commandstring", {{"Command", "WP"}, {"Raw", "false"}});
  EXPECT_EQ(r.Value(), "");
}

// A body and a whole frame have the same limit of 64 characters, and the frame's two marks count:
// ":" + 62 + "#" is 64 and passes, with 63 it is 65 and fails.
TEST_F(CommonMembersTest, RawCommandTextIsOneCommandOfPrintableAscii) {
  struct Case {
    std::string command;
    bool raw;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"WP", false, true},
      {"WM 03", false, true},
      {":WP#", true, true},
      {std::string(64, 'A'), false, true},
      {std::string(65, 'A'), false, false},
      {":" + std::string(62, 'A') + "#", true, true},
      {":" + std::string(63, 'A') + "#", true, false},
      {"WP#:WM07", false, false},  // a second command chained on
      {"A:B", false, false},
      {"WP\r", false, false},
      {"W\x01P", false, false},
      {"W\xC3\xA9", false, false},
      {"WP", true, false},       // raw must be framed
      {":WP#:WM07#", true, false},
      {":WP", true, false},
      {":W\nP#", true, false},
  };
  for (const auto& c : cases) {
    // Unframed text must not contain the marks, because they are added later: "WP#:WM07" would
    // become ":WP#:WM07#", two commands in one.
    const bool accepted = c.raw ? alpaca::IsSingleCommandFrame(c.command) : alpaca::IsCommandBody(c.command);
    EXPECT_EQ(accepted, c.accepted) << c.command << " raw " << c.raw;
  }
  AlpacaServerFixture server;
  // Needed to get past the readiness check, which would otherwise answer 1031 before the text is
  // looked at.
  SetFilterWheelSetting("ServerReady", "1");
  FakeRelay relay(kFilterWheelCommandQueueName);
  const Reply r = server.Put("/api/v1/filterwheel/0/commandblind", {{"Command", "WP#:WM07"}, {"Raw", "false"}});
  EXPECT_EQ(r.ErrorNumber(), 1025);
  EXPECT_TRUE(relay.Commands().empty());
}

TEST_F(CommonMembersTest, RawCommandsReachTheQueue) {
  AlpacaServerFixture server;
  SetFilterWheelSetting("ServerReady", "1");
  FakeRelay relay(kFilterWheelCommandQueueName);
  // For CommandBool the reply "1" gives true, while "0" and "7" give false; CommandString hands
  // "7" back as it is.
  relay.SetReply(":FI#", "0");
  relay.SetReply(":XX#", "1");
  relay.SetReply(":YY#", "7");
  const std::string base = "/api/v1/filterwheel/0/";
  struct Case {
    std::string path, command, raw;
    nlohmann::json value;  // null: no value
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"commandbool", "FI", "false", false, ":FI#"},
      {"commandbool", ":FI#", "true", false, ":FI#"},
      {"commandbool", "XX", "false", true, ":XX#"},
      {"commandbool", "YY", "false", false, ":YY#"},
      {"commandstring", "YY", "false", "7", ":YY#"},
      {"commandblind", ":ZZ#", "true", nullptr, ":ZZ#"},
  };
  for (const auto& c : cases) {
    // Drops the recorded commands; the replies set above stay in force for the later rows.
    relay.Clear();
    const Reply r = server.Put(base + c.path, {{"Command", c.command}, {"Raw", c.raw}});
    EXPECT_EQ(r.ErrorNumber(), 0) << c.command;
    if (!c.value.is_null()) {
      EXPECT_EQ(r.Value(), c.value) << c.command;
    }
    EXPECT_TRUE(WaitUntil([&] { return relay.Commands() == std::vector<std::string>{c.sent}; })) << c.command;
  }
  // A relay that does not answer: the wait ends after the queue's time-out with false.
  AlpacaQueueTimeoutMs() = 100;
  relay.SetSilent(true);
  // XX was answered with "1" above, so the false here comes from the time-out and not from a
  // reply.
  const Reply r = server.Put(base + "commandbool", {{"Command", "XX"}, {"Raw", "false"}});
  EXPECT_EQ(r.Value(), false);
}

// The first command finds the key "1" and keeps that result, so the next two pass although the key
// is "0" by then. Connect looks again, and the command after it is refused.
TEST_F(CommonMembersTest, ReadinessStaysCachedUntilAConnectedRequestLooks) {
  alpaca::AlpacaFilterWheel wheel;
  SetFilterWheelSetting("ServerReady", "1");
  EXPECT_NO_THROW(wheel.CommandBlind("WP", false));
  SetFilterWheelSetting("ServerReady", "0");
  EXPECT_NO_THROW(wheel.CommandBlind("WP", false));
  wheel.Connected();  // not connected: the key is not looked at
  EXPECT_NO_THROW(wheel.CommandBlind("WP", false));
  wheel.Connect();  // finds the key "0"
  try {
    wheel.CommandBlind("WP", false);
    // Reached only when the command did not throw, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const alpaca::AlpacaException& e) {
    EXPECT_EQ(e.ErrorNumber(), 1031);
  }
  wheel.Dispose();
}

// Sixteen threads send five requests each, about a third of them disconnects, so connects and
// disconnects overlap on one adapter.
TEST_F(CommonMembersTest, ManyClientsConnectingAtOnceCountOnce) {
  AlpacaServerFixture server;
  std::vector<std::thread> clients;
  // Atomic because the client threads add to it at the same time.
  std::atomic<int> failures{0};
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) {
        const Reply r = server.Put("/api/v1/filterwheel/0/connected",
                                   {{"Connected", (i + k) % 3 == 0 ? "false" : "true"}, {"ClientID", "3"}});
        if (r.ErrorNumber() != 0) ++failures;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Which request came last is up to the scheduler, so this one forces a known state. A connect
  // counted twice would leave the count above 1.
  server.Put("/api/v1/filterwheel/0/connected", {{"Connected", "true"}});
  EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), "1");
  server.Put("/api/v1/filterwheel/0/connected", {{"Connected", "false"}});
  EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), "0");
}

}  // namespace
}  // namespace astrovane::testing
