// Handlers that wait (parks, slews, device replies) beside quick ones: the quick ones go on, the waiting
// ones answer on their own connections in order, a refused thread leaves the server whole, and a stop
// ends every wait.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alpaca/server/AlpacaHttpServer.h"
#include "core/Log.h"
#include "platform/Clock.h"
#include "tests/alpaca/server/ServerTestSupport.h"
#include "tests/common/FileText.h"

namespace astrovane::alpaca {
namespace {
using namespace std::chrono_literals;
using testing::TestConnection;
using testing::TestFocuser;

const std::string kQuickGet = "GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n";

std::string Put(const std::string& member, std::uint32_t transaction, int lane = 0) {
  const std::string form =
      "ClientID=1&ClientTransactionID=" + std::to_string(transaction) + "&Lane=" + std::to_string(lane);
  return "PUT /api/v1/focuser/0/" + member + " HTTP/1.1\r\nHost: x\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
         "\r\n\r\n" + form;
}

// Waits (with a cap against hanging) until count parks wait; the number waiting then.
int WaitForParks(int count) {
  for (int i = 0; i < 60000 && TestFocuser::Parking.load() < count; ++i) std::this_thread::sleep_for(2ms);
  return TestFocuser::Parking.load();
}

// Opens count connections, each sending one request built from its index.
std::vector<std::unique_ptr<TestConnection>> SendEach(int port, int count, const std::function<std::string(int)>& request) {
  std::vector<std::unique_ptr<TestConnection>> connections;
  for (int i = 0; i < count; ++i) {
    connections.push_back(std::make_unique<TestConnection>(port));
    EXPECT_TRUE(connections.back()->Send(request(i))) << i;
  }
  return connections;
}

// Quick requests on a few kept-alive connections, every one answered.
void ServeQuickClients(int port) {
  std::vector<std::unique_ptr<TestConnection>> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(std::make_unique<TestConnection>(port));
  for (int round = 0; round < 25; ++round) {
    for (auto& client : clients) ASSERT_TRUE(client->Send(kQuickGet));
    for (auto& client : clients) ASSERT_EQ(client->Receive().Status, 200) << round;
  }
}

bool EnoughDescriptors(rlim_t needed) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed;
}

struct LimitOfWaiting {
  explicit LimitOfWaiting(std::size_t limit) : saved(AlpacaHttpServer::WaitingHandlersLimit().exchange(limit)) {}
  ~LimitOfWaiting() { AlpacaHttpServer::WaitingHandlersLimit().store(saved); }
  std::size_t saved;
};

// Lines of the log that hold text.
std::size_t CountLogLines(const std::string& text) {
  const std::string log = astrovane::testing::ReadFileText(Fundamentals::GetLogFilePath());
  std::size_t count = 0;
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Waits (with a cap against hanging) until done() holds; whether it does.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 60000 && !done(); ++i) std::this_thread::sleep_for(2ms);
  return done();
}

struct RefusedThreads {
  RefusedThreads() { AlpacaHttpServer::RefusedThreadStartsForTesting().store(1 << 30); }
  ~RefusedThreads() { AlpacaHttpServer::RefusedThreadStartsForTesting().store(0); }
};

TEST(WaitingHandlers, ManyWaitsHoldUpNoQuickClientAndEachAnswersItsOwnRequest) {
  constexpr int kWaiting = 300;
  if (!EnoughDescriptors(2 * kWaiting + 100)) GTEST_SKIP() << "too few file descriptors";
  testing::RunningHost host;
  auto parks = SendEach(host.Port(), kWaiting, [](int i) { return Put("park", 1000 + i); });
  ASSERT_EQ(WaitForParks(kWaiting), kWaiting);
  ServeQuickClients(host.Port());
  // Every quick request was answered while all the parks still waited.
  EXPECT_EQ(TestFocuser::Parking.load(), kWaiting);
  TestFocuser::ReleaseParks();
  for (int i = 0; i < kWaiting; ++i) {
    auto reply = parks[i]->Receive();
    ASSERT_EQ(reply.Status, 200) << i;
    EXPECT_EQ(reply.Json()["ErrorNumber"], 0) << i;
    EXPECT_EQ(reply.Json()["ClientTransactionID"], 1000 + i) << i;
  }
}

TEST(WaitingHandlers, BeyondTheLimitANewWaitIsRefusedAtOnce) {
  LimitOfWaiting limit(4);
  testing::RunningHost host;
  auto parks = SendEach(host.Port(), 4, [](int i) { return Put("park", 10 + i); });
  ASSERT_EQ(WaitForParks(4), 4);
  // Announced and unannounced waits alike: the announced one is refused, the other waits its turn.
  for (std::uint32_t transaction : {20u, 21u}) {
    TestConnection late(host.Port());
    ASSERT_TRUE(late.Send(Put("park", transaction)));
    auto reply = late.Receive();
    ASSERT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Json()["ErrorNumber"], 1035);
    EXPECT_NE(reply.Json()["ErrorMessage"].get<std::string>().find("4 requests waiting"), std::string::npos);
    EXPECT_EQ(reply.Json()["ClientTransactionID"], transaction);
  }
  ServeQuickClients(host.Port());
  TestFocuser::ReleaseParks();
  for (auto& park : parks) EXPECT_EQ(park->Receive().Json()["ErrorNumber"], 0);
}

TEST(WaitingHandlers, PipelinedRequestsKeepTheirOrderAroundAWait) {
  testing::RunningHost host;
  TestConnection client(host.Port());
  ASSERT_TRUE(client.Send("GET /api/v1/focuser/0/position?ClientTransactionID=1 HTTP/1.1\r\nHost: x\r\n\r\n" +
                          Put("park", 2) +
                          "GET /api/v1/focuser/0/position?ClientTransactionID=3 HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(WaitForParks(1), 1);
  ServeQuickClients(host.Port());
  TestFocuser::ReleaseParks();
  for (int transaction = 1; transaction <= 3; ++transaction) {
    auto reply = client.Receive();
    ASSERT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Json()["ClientTransactionID"], transaction);
    EXPECT_EQ(reply.Json()["ErrorNumber"], 0);
  }
}

TEST(WaitingHandlers, ARefusedThreadLeavesTheGroupItsThreadAndIsLoggedOnce) {
  const auto CountFailures = [] { return CountLogLines("could not start a thread"); };
  const std::size_t failuresBefore = CountFailures();
  testing::RunningHost host;
  ASSERT_EQ(host.Get("/").Status, 200);  // every thread of the server is up
  {
    // No thread can be made: an announced wait and one only the watchdog sees each keep their group,
    // whose other requests are answered once they end: late, never lost.
    RefusedThreads refused;
    TestConnection announced(host.Port()), unannounced(host.Port());
    ASSERT_TRUE(announced.Send(Put("park", 1)));
    ASSERT_TRUE(unannounced.Send(Put("findhome", 2)));
    ASSERT_EQ(WaitForParks(2), 2);
    auto others = SendEach(host.Port(), 40, [](int) { return kQuickGet; });
    // Long enough for the watchdog to have tried several times.
    std::this_thread::sleep_for(100ms);
    TestFocuser::ReleaseParks();
    EXPECT_EQ(announced.Receive().Json()["ClientTransactionID"], 1);
    EXPECT_EQ(unannounced.Receive().Json()["ClientTransactionID"], 2);
    for (auto& other : others) EXPECT_EQ(other->Receive().Status, 200);
  }
  EXPECT_EQ(CountFailures(), failuresBefore + 1);
  // Threads can be made again: the groups and the watchdog work as before.
  for (const char* member : {"park", "findhome"}) {
    TestConnection waiting(host.Port());
    ASSERT_TRUE(waiting.Send(Put(member, 7)));
    ASSERT_EQ(WaitForParks(1), 1);
    auto others = SendEach(host.Port(), 40, [](int) { return kQuickGet; });
    for (auto& other : others) ASSERT_EQ(other->Receive().Status, 200) << member;
    TestFocuser::ReleaseParks();
    EXPECT_EQ(waiting.Receive().Json()["ErrorNumber"], 0) << member;
  }
  host.Stop();
  EXPECT_NO_THROW(host.Run().get());
}

// Room for one more thread, as a process limit leaves it: the first wave's first wait gets a thread of
// its own, every later wait stays on its group's thread. The second wave's request that reaches the
// first wait's group holds that group's new thread in a wait of its own; the first wave's replies still
// go out when their waits end, not when the second wave's do.
TEST(WaitingHandlers, AFinishedWaitIsAnsweredWhileItsGroupsNewThreadWaitsWithoutAThreadOfItsOwn) {
  constexpr int kFirstLane = 1, kSecondLane = 2;
  const int groups = static_cast<int>(AlpacaHttpServer::ServingGroupCount());
  // The second wave's wait announced (refused a thread) or not (the watchdog is refused one).
  for (const char* secondWave : {"park", "findhome"}) {
    SCOPED_TRACE(secondWave);
    testing::RunningHost host;
    ASSERT_EQ(host.Get("/").Status, 200);  // every thread of the server is up
    std::vector<std::unique_ptr<TestConnection>> first;
    first.push_back(std::make_unique<TestConnection>(host.Port()));
    ASSERT_TRUE(first.back()->Send(Put("park", 0, kFirstLane)));
    ASSERT_EQ(WaitForParks(1), 1);
    RefusedThreads refused;
    // Consecutive connections go to the groups in turn: one wait on each group.
    for (int i = 1; i < groups; ++i) {
      first.push_back(std::make_unique<TestConnection>(host.Port()));
      ASSERT_TRUE(first.back()->Send(Put("park", static_cast<std::uint32_t>(i), kFirstLane)));
    }
    ASSERT_EQ(WaitForParks(groups), groups);
    auto second = SendEach(host.Port(), groups, [&](int i) {
      return Put(secondWave, static_cast<std::uint32_t>(100 + i), kSecondLane);
    });
    // The other groups' threads wait in the first wave still; the first wait's group took one.
    ASSERT_EQ(WaitForParks(groups + 1), groups + 1);
    TestFocuser::ReleaseParks(kFirstLane);
    for (int i = 0; i < groups; ++i) {
      auto reply = first[i]->Receive(30s);
      ASSERT_EQ(reply.Status, 200) << i;
      EXPECT_EQ(reply.Json()["ClientTransactionID"], i) << i;
      EXPECT_EQ(reply.Json()["ErrorNumber"], 0) << i;
    }
    // The other groups' threads have read their second-wave requests meanwhile; all of them wait.
    ASSERT_EQ(WaitForParks(groups), groups);
    TestFocuser::ReleaseParks(kSecondLane);
    for (int i = 0; i < groups; ++i) {
      auto reply = second[i]->Receive();
      ASSERT_EQ(reply.Status, 200) << i;
      EXPECT_EQ(reply.Json()["ClientTransactionID"], 100 + i) << i;
      EXPECT_EQ(reply.Json()["ErrorNumber"], 0) << i;
    }
    host.Stop();
    EXPECT_NO_THROW(host.Run().get());
  }
}

// A process limit that lasts: the refusal is logged once in full, then counted at most once a minute,
// and the system is asked again only after a pause (driven by the test's steady clock) that grows.
TEST(WaitingHandlers, ALongRefusalIsLoggedOnceThenCountedAndAskedForAfterGrowingPauses) {
  std::atomic<std::int64_t> steadyMs{7'000'000};
  platform::SetSteadyMillisecondsSourceForTesting([&] { return steadyMs.load(); });
  struct RestoreClock {
    ~RestoreClock() { platform::SetSteadyMillisecondsSourceForTesting({}); }
  } restoreClock;
  const std::size_t fullBefore = CountLogLines("could not start a thread for a waiting request (");
  const std::size_t countsBefore = CountLogLines("more time(s) since its last message");
  testing::RunningHost host;
  ASSERT_EQ(host.Get("/").Status, 200);
  RefusedThreads refused;
  const int refusable = AlpacaHttpServer::RefusedThreadStartsForTesting().load();
  const auto asked = [&] { return refusable - AlpacaHttpServer::RefusedThreadStartsForTesting().load(); };
  // A wait the handler did not announce: the watchdog asks for a thread for it, again and again.
  TestConnection waiting(host.Port());
  ASSERT_TRUE(waiting.Send(Put("findhome", 1)));
  ASSERT_TRUE(WaitUntil([&] { return asked() >= 1; }));
  // The clock stands: the watchdog ticks on, and asks no more.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(asked(), 1);
  // The pause doubles up to a second: not asked a millisecond early, asked once it is over.
  int expected = 1;
  for (std::int64_t pause : {10, 20, 40, 80, 160, 320, 640, 1000, 1000}) {
    steadyMs += pause - 1;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(asked(), expected) << pause;
    steadyMs += 1;
    ++expected;
    ASSERT_TRUE(WaitUntil([&] { return asked() >= expected; })) << pause;
    EXPECT_EQ(asked(), expected) << pause;
  }
  // Two and a half minutes more of refusals, once a second.
  for (int second = 0; second < 150; ++second) {
    steadyMs += 1000;
    ++expected;
    ASSERT_TRUE(WaitUntil([&] { return asked() >= expected; })) << second;
  }
  TestFocuser::ReleaseParks();
  EXPECT_EQ(waiting.Receive().Json()["ClientTransactionID"], 1);
  host.Stop();
  EXPECT_NO_THROW(host.Run().get());
  EXPECT_EQ(CountLogLines("could not start a thread for a waiting request ("), fullBefore + 1);
  // About 153 s after the first refusal: a count at 60 s and one at 120 s.
  EXPECT_EQ(CountLogLines("more time(s) since its last message"), countsBefore + 2);
}

TEST(WaitingHandlers, AStopEndsEveryWaitWithAReplyOrAClosedConnection) {
  constexpr int kWaiting = 100;
  if (!EnoughDescriptors(2 * kWaiting + 100)) GTEST_SKIP() << "too few file descriptors";
  auto host = std::make_unique<testing::RunningHost>();
  auto parks = SendEach(host->Port(), kWaiting, [](int i) { return Put(i % 2 ? "park" : "findhome", 100 + i); });
  ASSERT_EQ(WaitForParks(kWaiting), kWaiting);
  host->Stop();
  EXPECT_NO_THROW(host->Run().get());
  for (int i = 0; i < kWaiting; ++i) {
    auto reply = parks[i]->Receive();
    if (reply.Status == 0) continue;  // closed without a reply
    EXPECT_EQ(reply.Json()["ErrorMessage"], "Park was interrupted.") << i;
    EXPECT_EQ(reply.Json()["ClientTransactionID"], 100 + i) << i;
  }
  EXPECT_EQ(TestFocuser::Parking.load(), 0);
}

}  // namespace
}  // namespace astrovane::alpaca
