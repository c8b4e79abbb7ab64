// Handlers that wait (parks, slews, device replies) beside quick ones: the quick ones go on, the waiting
// ones answer on their own connections in order, a refused thread leaves the server whole, and a stop
// ends every wait.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alpaca/server/AlpacaHttpServer.h"
#include "core/Log.h"
#include "tests/alpaca/server/ServerTestSupport.h"
#include "tests/common/FileText.h"

namespace astrovane::alpaca {
namespace {
using namespace std::chrono_literals;
using testing::TestConnection;
using testing::TestFocuser;

const std::string kQuickGet = "GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n";

std::string Put(const std::string& member, std::uint32_t transaction) {
  const std::string form = "ClientID=1&ClientTransactionID=" + std::to_string(transaction);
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
  const std::string log = Fundamentals::GetLogFilePath();
  const auto CountFailures = [&] {
    const std::string text = astrovane::testing::ReadFileText(log);
    std::size_t count = 0;
    for (auto at = text.find("could not start a thread"); at != std::string::npos; at = text.find("could not start a thread", at + 1))
      ++count;
    return count;
  };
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
