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
    // The second wave's first request goes to the one group whose thread is free, the first wait's, and
    // holds its new thread; the rest, sent once it waits, wait behind the held groups.
    std::vector<std::unique_ptr<TestConnection>> second;
    const auto sendSecond = [&](int i) {
      second.push_back(std::make_unique<TestConnection>(host.Port()));
      EXPECT_TRUE(second.back()->Send(Put(secondWave, static_cast<std::uint32_t>(100 + i), kSecondLane)));
    };
    sendSecond(0);
    ASSERT_EQ(WaitForParks(groups + 1), groups + 1);
    for (int i = 1; i < groups; ++i) sendSecond(i);
    TestFocuser::ReleaseParks(kFirstLane);
    for (int i = 0; i < groups; ++i) {
      auto reply = first[i]->Receive(30s);
      ASSERT_EQ(reply.Status, 200) << i;
      EXPECT_EQ(reply.Json()["ClientTransactionID"], i) << i;
      EXPECT_EQ(reply.Json()["ErrorNumber"], 0) << i;
    }
    // The groups' threads read the second wave's requests (where each went depends on when it was
    // accepted): each release ends the parks that wait by then, until every one has answered.
    for (int i = 0; i < groups; ++i) {
      testing::HttpReply reply;
      for (int look = 0; look < 6000 && reply.Status == 0; ++look) {
        TestFocuser::ReleaseParks(kSecondLane);
        reply = second[i]->Receive(10ms);
      }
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

// A wait refused a thread holds its group's thread: a client that connects now is given to another group
// and answered while that wait goes on.
TEST(WaitingHandlers, ANewConnectionIsNotGivenToAGroupHeldInAHandler) {
  testing::RunningHost host;
  ASSERT_EQ(host.Get("/").Status, 200);  // every thread of the server is up
  RefusedThreads refused;
  TestConnection waiting(host.Port());
  ASSERT_TRUE(waiting.Send(Put("park", 1)));
  ASSERT_EQ(WaitForParks(1), 1);
  const int clients = 2 * static_cast<int>(AlpacaHttpServer::ServingGroupCount());
  for (int i = 0; i < clients; ++i) {
    TestConnection fresh(host.Port());
    ASSERT_TRUE(fresh.Send(kQuickGet));
    ASSERT_EQ(fresh.Receive(30s).Status, 200) << i << ": answered only after the wait on its group";
  }
  EXPECT_EQ(TestFocuser::Parking.load(), 1);
  TestFocuser::ReleaseParks();
  EXPECT_EQ(waiting.Receive().Json()["ErrorNumber"], 0);
}

// A stop while a wait without a thread of its own holds its group: the requests that came meanwhile on
// the group's other connections are read and answered as not started; none is closed unanswered.
TEST(WaitingHandlers, AStopAnswersTheRequestsQueuedBehindAGroupHeldInAHandler) {
  auto host = std::make_unique<testing::RunningHost>();
  ASSERT_EQ(host->Get("/").Status, 200);
  // Kept-alive connections spread over every group, each served once.
  const int clients = 4 * static_cast<int>(AlpacaHttpServer::ServingGroupCount());
  auto connections = SendEach(host->Port(), clients, [](int) { return kQuickGet; });
  for (auto& connection : connections) ASSERT_EQ(connection->Receive().Status, 200);
  RefusedThreads refused;
  ASSERT_TRUE(connections[0]->Send(Put("park", 1)));
  ASSERT_EQ(WaitForParks(1), 1);
  for (int i = 1; i < clients; ++i)
    ASSERT_TRUE(connections[i]->Send("GET /api/v1/focuser/0/position?ClientTransactionID=" + std::to_string(100 + i) +
                                     " HTTP/1.1\r\nHost: x\r\n\r\n"));
  host->Stop();
  EXPECT_NO_THROW(host->Run().get());
  const auto park = connections[0]->Receive();
  ASSERT_EQ(park.Status, 200);
  EXPECT_EQ(park.Json()["ErrorMessage"], "Park was interrupted.");
  int notStarted = 0;
  for (int i = 1; i < clients; ++i) {
    const auto reply = connections[i]->Receive();
    ASSERT_EQ(reply.Status, 200) << i << ": closed without a reply";
    EXPECT_EQ(reply.Json()["ClientTransactionID"], 100 + i) << i;
    if (reply.Json()["ErrorNumber"] == 0) continue;  // answered before the stop, on a group that was free
    EXPECT_EQ(reply.Json()["ErrorNumber"], 1035) << i;
    EXPECT_EQ(reply.Json()["ErrorMessage"], "The request was not started: the server is stopping.") << i;
    ++notStarted;
  }
  EXPECT_GE(notStarted, 1) << "no request waited behind the held group";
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
