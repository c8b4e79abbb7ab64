#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "alpaca/server/AlpacaDiscoveryService.h"
#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaHttpServer.h"
#include "alpaca/server/AlpacaLog.h"
#include "alpaca/server/AlpacaRequest.h"
#include "tests/alpaca/server/ServerTestSupport.h"

namespace astrovane::alpaca {
namespace {
using namespace std::chrono_literals;
using testing::HttpReply;
using testing::ParseReply;
using testing::RawExchange;
using testing::RunningHost;
using Json = nlohmann::json;

TEST(AlpacaHost, PathChecksOverHttp) {
  RunningHost host;
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;  // nullptr: not checked (a JSON reply)
  };
  const Case cases[] = {
      {"GET", "/api/v1/focuser/0/position", 200, nullptr},
      {"GET", "/api/v1/Focuser/0/position", 400, "Alpaca request paths are case-sensitive."},
      {"GET", "/api/v1/FILTERWHEEL/0/position", 400, "Alpaca request paths are case-sensitive."},
      {"GET", "/api/v1/focuser/0/Position", 404, ""},
      {"GET", "/API/v1/focuser/0/position", 404, ""},
      {"GET", "/Management/v1/description", 404, ""},
      {"GET", "/api/V1/Telescope/0/tracking", 404, ""},
      {"GET", "/api/v1/telescope/1/tracking", 400, "Invalid telescope device number. This Alpaca host exposes telescope 0."},
      {"GET", "/api/v1/filterwheel/-3/position", 400,
       "Invalid filter wheel device number. This Alpaca host exposes filter wheel 0."},
      {"GET", "/api/v1/filterwheel/99999999999/position", 400,
       "Invalid filter wheel device number. This Alpaca host exposes filter wheel 0."},
      {"GET", "/api/v1/rotator/1", 400, "Invalid rotator device number. This Alpaca host exposes rotator 0."},
      {"GET", "//api//v1//telescope//2//connected", 400,
       "Invalid telescope device number. This Alpaca host exposes telescope 0."},
      {"GET", "/api/v1/focuser/+0/position", 200, nullptr},
      {"GET", "/api/v1/focuser/00/position?ClientID=1", 200, nullptr},
      {"GET", "/api/v1/focuser/x1/position", 404, ""},
      {"GET", "/api/v1/focuser/+/position", 404, ""},
      // An accented capital is no capital here.
      {"GET", "/api/v1/focuser/0/%C3%89", 404, ""},
      // A blank around the number (percent-encoded) passes the checks and reaches the pipeline's own.
      {"GET", "/api/v1/focuser/%200/position", 200, nullptr},
      {"GET", "/api/v1/focuser/%201/position", 400,
       "\"Invalid focuser device number. This Alpaca host exposes focuser 0.\""},
      {"PUT", "/api/v1/Focuser/0/move", 400, "Alpaca request paths are case-sensitive."},
      {"POST", "/api/v1/focuser/0/move", 405, ""},
  };
  for (const auto& c : cases) {
    auto reply = ParseReply(RawExchange(host.Port(), std::string(c.method) + " " + c.path +
                                                         " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(reply.Status, c.status) << c.method << " " << c.path;
    if (c.body) {
      EXPECT_EQ(reply.Body, c.body) << c.path;
    }
  }
}

TEST(AlpacaHost, RootManagementAndTransactions) {
  RunningHost host;
  auto root = host.Get("/");
  EXPECT_EQ(root.Status, 200);
  EXPECT_NE(root.Headers.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  EXPECT_EQ(root.Json()["DevicePath"], "/management/v1/configureddevices");
  auto first = host.Get("/management/v1/description?ClientTransactionID=7");
  EXPECT_EQ(first.Json()["ServerTransactionID"], 1);
  EXPECT_EQ(first.Json()["ClientTransactionID"], 7);
  host.Get("/");
  auto second = host.Get("/management/apiversions?ClientID=abc");
  EXPECT_EQ(second.Json()["ServerTransactionID"], 2);
  EXPECT_EQ(second.Json()["ClientTransactionID"], 0);
  EXPECT_EQ(second.Json()["Value"], Json::array({1}));
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["ServerTransactionID"], 3);
  EXPECT_EQ(host.Get("/management/v1/configureddevices").Json()["ServerTransactionID"], 4);
}

TEST(AlpacaHost, FormsAndBodies) {
  RunningHost host;
  // A PUT without Content-Length reaches the pipeline with an empty form.
  auto bare = ParseReply(RawExchange(host.Port(), "PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(bare.Status, 400);
  EXPECT_EQ(bare.Json()["ErrorMessage"], "Missing required parameter Position.");
  auto withQuery = ParseReply(RawExchange(
      host.Port(), "PUT /api/v1/focuser/0/move?Position=3&ClientTransactionID=8 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(withQuery.Status, 200);
  EXPECT_EQ(withQuery.Json()["ClientTransactionID"], 8);
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 3);

  auto form = host.Put("/api/v1/focuser/0/move", "Position=5&clientid=2&ClientTransactionID=4");
  EXPECT_EQ(form.Status, 200);
  EXPECT_EQ(form.Json()["ErrorNumber"], 0);
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 5);

  // Chunked and multipart bodies.
  auto chunked = ParseReply(RawExchange(host.Port(),
                                        "PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "a\r\nPosition=6\r\n0\r\n\r\n"));
  EXPECT_EQ(chunked.Status, 200);
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 6);
  const std::string multipart =
      "--b0\r\nContent-Disposition: form-data; name=\"Position\"\r\n\r\n7\r\n--b0\r\nContent-Disposition: form-data; "
      "name=\"upload\"; filename=\"x\"\r\n\r\nPosition=8\r\n--b0--\r\n";
  auto parts = ParseReply(RawExchange(host.Port(), "PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                   "Content-Type: multipart/form-data; boundary=b0\r\nContent-Length: " +
                                                       std::to_string(multipart.size()) + "\r\n\r\n" + multipart));
  EXPECT_EQ(parts.Status, 200);
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 7);
  // A form the reader cannot read: an unexpected failure, 1280 with HTTP 200.
  auto noBoundary = ParseReply(RawExchange(host.Port(), "PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                        "Content-Type: multipart/form-data\r\nContent-Length: " +
                                                            std::to_string(multipart.size()) + "\r\n\r\n" + multipart));
  EXPECT_EQ(noBoundary.Status, 200);
  EXPECT_EQ(noBoundary.Json()["ErrorNumber"], 1280);
  EXPECT_EQ(noBoundary.Json()["ClientTransactionID"], 0);
}

TEST(AlpacaHost, RefusedBodiesKeepTheConnectionInStep) {
  RunningHost host;
  // One connection: a refused PUT whose body arrives after its headers, then a GET.
  testing::TestConnection connection(host.Port());
  ASSERT_TRUE(connection.Connected());
  connection.Send("PUT /api/v1/Focuser/0/move HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: 10\r\n\r\n");
  // Gives the server the chance to see the headers alone; the verdict does not depend on it.
  std::this_thread::sleep_for(50ms);
  connection.Send("Position=9");
  auto refused = connection.Receive();
  EXPECT_EQ(refused.Status, 400);
  EXPECT_EQ(refused.Body, "Alpaca request paths are case-sensitive.");
  connection.Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n");
  auto next = connection.Receive();
  ASSERT_EQ(next.Status, 200);
  EXPECT_EQ(next.Json()["Value"], 0);
}

TEST(AlpacaHost, AGetWithAFormBodyHasItsFormRead) {
  RunningHost host;
  testing::TestConnection connection(host.Port());
  ASSERT_TRUE(connection.Connected());
  connection.Send("GET /api/v1/focuser/0/echo?Name=Position HTTP/1.1\r\nHost: x\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\nPosition=4");
  auto echo = connection.Receive();
  ASSERT_EQ(echo.Status, 200);
  EXPECT_EQ(echo.Json()["Value"], "4");
  // A GET body that is no form is read and dropped: the next request is read where it begins.
  connection.Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                  "Content-Length: 5\r\n\r\nhello");
  auto position = connection.Receive();
  ASSERT_EQ(position.Status, 200);
  EXPECT_EQ(position.Json()["Value"], 0);
  // A client that waits for leave to send its body gets it.
  connection.Send("PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\n");
  EXPECT_EQ(connection.Receive().Status, 100);
  connection.Send("Position=6");
  auto moved = connection.Receive();
  ASSERT_EQ(moved.Status, 200);
  EXPECT_EQ(moved.Json()["ErrorNumber"], 0);
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 6);
}

// A form of exactly n bytes with distinct tiny keys ("k0=&k1=&..."), padded by its last value.
std::string TinyKeysForm(std::size_t n) {
  std::string form;
  for (std::size_t i = 0; form.size() + 32 < n; ++i) form += "k" + std::to_string(i) + "=&";
  form += "z=";
  form.append(n - form.size(), 'x');
  return form;
}

// A reply larger than the socket takes in one send (a client with a small receive buffer) goes out in
// pieces, whole, and its connection reads on after it.
TEST(AlpacaHost, AReplyLargerThanTheSocketTakesAtOnceArrivesWhole) {
  RunningHost host;
  const std::string text(3 * 1024 * 1024, 'x');
  const std::string form = "Name=Text&Text=" + text;
  testing::TestConnection connection(host.Port(), 4096);
  ASSERT_TRUE(connection.Send("PUT /api/v1/focuser/0/echo HTTP/1.1\r\nHost: x\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(form.size()) + "\r\n\r\n" + form));
  // Nothing is read for a moment, so the server's first send finds the buffers full (the reply arrives
  // whole however long this takes).
  std::this_thread::sleep_for(200ms);
  auto reply = connection.Receive();
  ASSERT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Json()["ErrorMessage"], text);
  ASSERT_TRUE(connection.Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(connection.Receive().Json()["Value"], 0);
}

TEST(AlpacaHost, LargeFormsAreRefusedWhileOthersAreServed) {
  RunningHost host;
  auto moveHeader = [](std::size_t length) {
    return "PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // A body of the largest size read, all tiny keys: another client is answered while it arrives, and it
  // is refused by its number of values.
  const std::string form = TinyKeysForm(kFormBodyLimit);
  testing::TestConnection big(host.Port());
  ASSERT_TRUE(big.Connected());
  ASSERT_TRUE(big.Send(moveHeader(form.size()) + form.substr(0, form.size() / 2)));
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 0);
  ASSERT_TRUE(big.Send(form.substr(form.size() / 2)));
  auto refused = big.Receive();
  ASSERT_EQ(refused.Status, 200);
  EXPECT_EQ(refused.Json()["ErrorNumber"], 1280);
  EXPECT_EQ(refused.Json()["ErrorMessage"], "Form value count limit 1024 exceeded.");
  // The connection is still in step.
  big.Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(big.Receive().Status, 200);

  // Exactly as many values as a form may carry are taken.
  std::string most;
  for (std::size_t i = 0; i + 1 < kFormValueCountLimit; ++i) most += "f" + std::to_string(i) + "=&";
  most += "Position=5";
  auto taken = host.Put("/api/v1/focuser/0/move", most);
  ASSERT_EQ(taken.Status, 200);
  EXPECT_EQ(taken.Json()["ErrorNumber"], 0);
  EXPECT_EQ(host.Get("/api/v1/focuser/0/position").Json()["Value"], 5);

  // A body beyond the limit is answered without being read, and the connection closes after the reply.
  testing::TestConnection tooLarge(host.Port());
  ASSERT_TRUE(tooLarge.Send(moveHeader(kFormBodyLimit + 1)));
  auto reply = tooLarge.Receive();
  ASSERT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Json()["ErrorNumber"], 1280);
  EXPECT_EQ(reply.Json()["ErrorMessage"], "The request body is too large.");
  EXPECT_NE(reply.Headers.find("Connection: close"), std::string::npos) << reply.Headers;
}

TEST(AlpacaHost, IdleKeptAliveConnectionsHoldUpNobody) {
  // Both ends of every connection live in this process.
  constexpr std::size_t kIdle = 500;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 4 * kIdle) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4 * kIdle);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 2 * kIdle + 100) GTEST_SKIP() << "too few file descriptors: " << limit.rlim_cur;

  RunningHost host;
  std::vector<std::unique_ptr<testing::TestConnection>> idle;
  for (std::size_t i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<testing::TestConnection>(host.Port()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
    // Each has been served once and is kept open.
    ASSERT_TRUE(idle.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(idle.back()->Receive().Status, 200) << i;
  }
  testing::TestConnection client(host.Port());
  for (int i = 0; i < 50; ++i) {
    client.Send("PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: " + std::to_string(9 + std::to_string(i).size()) + "\r\n\r\nPosition=" + std::to_string(i));
    auto reply = client.Receive();
    ASSERT_EQ(reply.Status, 200) << i;
    ASSERT_EQ(reply.Json()["ErrorNumber"], 0) << i;
  }
  // The first idle connection is still open and served.
  idle.front()->Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(idle.front()->Receive().Json()["Value"], 49);
  // A stop closes them all.
  host.Stop();
  for (std::size_t i = 0; i < kIdle; ++i) ASSERT_TRUE(idle[i]->WaitClosed()) << i;
}

TEST(AlpacaHost, AStopEndsABodyThatIsStillArriving) {
  RunningHost host;
  testing::TestConnection slow(host.Port());
  ASSERT_TRUE(slow.Send("PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\nPosition=1&"));
  std::atomic<int> sent{0};
  std::atomic<bool> done{false};
  // One byte at a time, until the connection is gone.
  std::thread trickle([&] {
    while (!done.load() && sent.load() < 100000 - 11) {
      if (!slow.Send("x")) break;
      ++sent;
      std::this_thread::sleep_for(2ms);
    }
  });
  for (int i = 0; i < 30000 && sent.load() < 20; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_GE(sent.load(), 20);
  host.Stop();  // returns: the trickling body does not hold it
  EXPECT_TRUE(slow.WaitClosed());
  done.store(true);
  trickle.join();
}

TEST(AlpacaHost, BurstsOfNewConnectionsAreServed) {
  RunningHost host;
  std::atomic<int> failures{0};
  for (int round = 0; round < 10; ++round) {
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
      clients.emplace_back([&] {
        for (int k = 0; k < 5; ++k) {
          // A connection of its own for every request.
          auto reply = ParseReply(RawExchange(host.Port(),
                                              "PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\n"
                                              "Position=1",
                                              60s));
          if (reply.Status != 200) {
            ++failures;
            ADD_FAILURE() << "status " << reply.Status;
          }
        }
      });
    }
    for (auto& client : clients) client.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(AlpacaHost, TakenPortFailsAtOnce) {
  RunningHost first;
  ASSERT_EQ(first.Get("/").Status, 200);
  std::stop_source stop;
  auto second = Program::RunAsync({"--urls=http://127.0.0.1:" + std::to_string(first.Port())}, stop.get_token());
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  try {
    second.get();
    ADD_FAILURE() << "the second run started";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
  }
  // A port outside 1..65535 is refused before anything binds.
  EXPECT_THROW(Program::RunAsync({}, 70000, stop.get_token()).get(), std::invalid_argument);
  EXPECT_THROW(Program::RunAsync({}, 0, stop.get_token()).get(), std::invalid_argument);
  EXPECT_EQ(first.Get("/").Status, 200);
}

TEST(AlpacaHost, StopEndsWaitingMembersAndARestartNumbersAfresh) {
  const int disposedBefore = testing::TestFocuser::Disposed.load();
  auto host = std::make_unique<RunningHost>();
  EXPECT_EQ(host->Get("/management/apiversions").Json()["ServerTransactionID"], 1);
  // A member that waits minutes, as a park does.
  std::thread parking([&, port = host->Port()] {
    auto reply = ParseReply(RawExchange(port, "PUT /api/v1/focuser/0/park HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                              "Content-Length: 0\r\n\r\n", 120s));
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Json()["ErrorMessage"], "Park was interrupted.");
  });
  for (int i = 0; i < 30000 && testing::TestFocuser::Parking.load() == 0; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(testing::TestFocuser::Parking.load(), 1);
  // Meanwhile every other connection is served, those that share the parking one's threads included.
  {
    std::vector<std::unique_ptr<testing::TestConnection>> others;
    for (int i = 0; i < 40; ++i) others.push_back(std::make_unique<testing::TestConnection>(host->Port()));
    for (auto& other : others) other->Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n");
    for (auto& other : others) EXPECT_EQ(other->Receive().Status, 200);
  }
  // An idle keep-alive connection must not hold the stop either.
  testing::TestConnection idle(host->Port());
  ASSERT_TRUE(idle.Connected());
  host->Stop();  // returns: neither the waiting member nor the idle connection holds it
  parking.join();
  EXPECT_TRUE(idle.WaitClosed());
  EXPECT_EQ(testing::TestFocuser::Disposed.load(), disposedBefore + 1);
  host.reset();

  RunningHost again;
  EXPECT_EQ(again.Get("/management/apiversions").Json()["ServerTransactionID"], 1);
}

TEST(AlpacaHost, QuickHandlersNeverBringAnotherThread) {
  // Only a handler inside for ten minutes would count as waiting here, so a busy machine that holds a
  // thread back mid-request changes nothing.
  struct Restore {
    std::int64_t saved = AlpacaHttpServer::BlockedHandlerTimeMs().exchange(600000);
    ~Restore() { AlpacaHttpServer::BlockedHandlerTimeMs().store(saved); }
  } restore;
  RunningHost host;
  ASSERT_EQ(host.Get("/").Status, 200);  // every thread of the server is up
  const std::size_t before = testing::CountThreads();
  // Enough connections to give every group several, each first request of a group included.
  std::vector<std::unique_ptr<testing::TestConnection>> clients;
  for (int i = 0; i < 24; ++i) clients.push_back(std::make_unique<testing::TestConnection>(host.Port()));
  for (int round = 0; round < 20; ++round) {
    const std::string form = "Position=" + std::to_string(round);
    for (auto& client : clients)
      ASSERT_TRUE(client->Send("PUT /api/v1/focuser/0/move HTTP/1.1\r\nHost: x\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(form.size()) + "\r\n\r\n" + form));
    for (auto& client : clients) {
      auto reply = client->Receive();
      ASSERT_EQ(reply.Status, 200) << round;
      ASSERT_EQ(reply.Json()["ErrorNumber"], 0) << round;
    }
  }
  EXPECT_EQ(testing::CountThreads(), before);
}

TEST(AlpacaHost, AWaitingHandlerHandsItsConnectionsToAnotherThreadThatEndsAfterIt) {
  RunningHost host;
  ASSERT_EQ(host.Get("/").Status, 200);  // every thread of the server is up
  const std::size_t before = testing::CountThreads();
  testing::TestConnection parking(host.Port());
  ASSERT_TRUE(parking.Send("PUT /api/v1/focuser/0/park HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
  for (int i = 0; i < 30000 && testing::TestFocuser::Parking.load() == 0; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(testing::TestFocuser::Parking.load(), 1);
  // Connections are shared out in turn, so some of these share the parking one's group: all are served
  // while the park waits.
  {
    std::vector<std::unique_ptr<testing::TestConnection>> others;
    for (int i = 0; i < 40; ++i) others.push_back(std::make_unique<testing::TestConnection>(host.Port()));
    for (auto& other : others) ASSERT_TRUE(other->Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n"));
    for (auto& other : others) ASSERT_EQ(other->Receive().Status, 200);
  }
  EXPECT_GT(testing::CountThreads(), before);
  // The park ends: its reply comes on its own connection, which serves on.
  testing::TestFocuser::ReleaseParks();
  auto parked = parking.Receive();
  ASSERT_EQ(parked.Status, 200);
  EXPECT_EQ(parked.Json()["ErrorNumber"], 0);
  ASSERT_TRUE(parking.Send("GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(parking.Receive().Status, 200);
  // The thread that waited ends; one thread per group is left.
  for (int i = 0; i < 30000 && testing::CountThreads() != before; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(testing::CountThreads(), before);
}

TEST(AlpacaHost, ListeningAddresses) {
  ::unsetenv("ASPNETCORE_URLS");
  ::unsetenv("VELSANT_ALPACA_PORT");
  ::unsetenv("VELSANT_MOUNT_ALPACA_PORT");
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> port;
    const char* environment;  // ASPNETCORE_URLS, nullptr: unset
    bool overrides;
    std::vector<std::string> urls;  // empty: refused
  };
  const Case cases[] = {
      {{}, std::nullopt, nullptr, false, {"http://0.0.0.0:33333"}},
      {{"--URLS=http://127.0.0.1:4000"}, std::nullopt, nullptr, true, {"http://127.0.0.1:4000"}},
      {{"--urls", "http://*:4001;http://localhost:4002"}, std::nullopt, nullptr, true,
       {"http://0.0.0.0:4001", "http://127.0.0.1:4002"}},
      {{"Urls=http://[::1]:4003"}, std::nullopt, nullptr, true, {"http://[::1]:4003"}},
      {{"--urlsfoo"}, std::nullopt, nullptr, true, {"http://127.0.0.1:5000"}},
      {{"/urls=http://127.0.0.1:4000"}, std::nullopt, nullptr, false, {"http://0.0.0.0:33333"}},
      {{"-urls=http://127.0.0.1:4000"}, std::nullopt, nullptr, false, {"http://0.0.0.0:33333"}},
      {{}, std::nullopt, "http://127.0.0.1:4004", true, {"http://127.0.0.1:4004"}},
      {{}, std::nullopt, " ", true, {}},
      {{"--urls=http://127.0.0.1:4005"}, std::nullopt, "http://127.0.0.1:4004", true, {"http://127.0.0.1:4005"}},
      // A passed port decides the port; the override's hosts stay, each bound once.
      {{"--urls=http://127.0.0.1:4000"}, 5555, "http://127.0.0.1:4004", true, {"http://127.0.0.1:5555"}},
      {{}, 5555, "http://127.0.0.1:4004", true, {"http://127.0.0.1:5555"}},
      {{"--urls", "http://[::1]:4001;http://localhost:4002;http://127.0.0.1:4003"}, 5555, nullptr, true,
       {"http://[::1]:5555", "http://127.0.0.1:5555"}},
      {{"--urlsfoo"}, 5555, nullptr, true, {"http://127.0.0.1:5555"}},
      {{}, 5555, nullptr, false, {"http://0.0.0.0:5555"}},
      {{"--urls=https://127.0.0.1:4000"}, 5555, nullptr, true, {}},
      {{"--urls=https://127.0.0.1:4000"}, std::nullopt, nullptr, true, {}},
      {{"--urls=http://127.0.0.1:70000"}, std::nullopt, nullptr, true, {}},
      {{"--urls=http://127.0.0.1:x"}, std::nullopt, nullptr, true, {}},
      {{"--urls=http://[::1%0a]:4000"}, std::nullopt, nullptr, true, {}},
      {{"--urls=http://300.1.1.1:4000"}, std::nullopt, nullptr, true, {}},
      {{"--urls=http://observatory.local:4006/ignored"}, std::nullopt, nullptr, true, {"http://0.0.0.0:4006"}},
  };
  for (const auto& c : cases) {
    if (c.environment) ::setenv("ASPNETCORE_URLS", c.environment, 1); else ::unsetenv("ASPNETCORE_URLS");
    const std::string label = (c.arguments.empty() ? std::string("-") : c.arguments[0]) + " " +
                              (c.environment ? c.environment : "-");
    EXPECT_EQ(Program::HasUrlOverride(c.arguments), c.overrides) << label;
    const auto options = AlpacaHostOptions::FromEnvironment(c.port);
    if (c.urls.empty()) {
      EXPECT_THROW(Program::GetListenAddresses(c.arguments, c.port, options), std::invalid_argument) << label;
      continue;
    }
    std::vector<std::string> urls;
    for (const auto& address : Program::GetListenAddresses(c.arguments, c.port, options)) urls.push_back(address.Url());
    EXPECT_EQ(urls, c.urls) << label;
  }
  ::unsetenv("ASPNETCORE_URLS");

  // The port announced and shown: the first IPv4 address's, else the first address's.
  ::setenv("VELSANT_ALPACA_PORT", "4567", 1);
  struct AnnouncedCase {
    std::vector<std::string> arguments;
    std::optional<int> port;
    std::optional<int> listening;
  };
  const AnnouncedCase announced[] = {
      {{}, std::nullopt, 4567},
      {{}, 5555, 5555},
      {{"--urls=http://127.0.0.1:4000"}, std::nullopt, 4000},
      {{"--urls=http://127.0.0.1:4000"}, 5555, 5555},
      {{"--urls=http://[::1]:4001;http://127.0.0.1:4002;http://0.0.0.0:4003"}, std::nullopt, 4002},
      {{"--urls=http://[::1]:4001;http://[::]:4002"}, std::nullopt, 4001},
      {{"--urls=http://127.0.0.1:x"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : announced)
    EXPECT_EQ(Program::GetListeningPort(c.arguments, c.port), c.listening) << (c.arguments.empty() ? "-" : c.arguments[0]);
  ::unsetenv("VELSANT_ALPACA_PORT");

  struct PortCase {
    const char* alpaca;
    const char* mount;
    int port;
  };
  const PortCase ports[] = {{nullptr, nullptr, 33333}, {"abc", "4000", 33333}, {"", " +4000 ", 4000},
                            {"4000.0", nullptr, 33333}, {"-1", nullptr, -1}, {"70000", nullptr, 70000}};
  for (const auto& p : ports) {
    if (p.alpaca) ::setenv("VELSANT_ALPACA_PORT", p.alpaca, 1); else ::unsetenv("VELSANT_ALPACA_PORT");
    if (p.mount) ::setenv("VELSANT_MOUNT_ALPACA_PORT", p.mount, 1); else ::unsetenv("VELSANT_MOUNT_ALPACA_PORT");
    EXPECT_EQ(AlpacaHostOptions::FromEnvironment(std::nullopt).Port, p.port) << (p.alpaca ? p.alpaca : "-");
    EXPECT_EQ(AlpacaHostOptions::FromEnvironment(1234).Port, 1234);
  }
  EXPECT_EQ(AlpacaHostOptions::FromEnvironmentVariable("VELSANT_ALPACA_PORT", 1).Port, 70000);
  ::unsetenv("VELSANT_ALPACA_PORT");
  ::unsetenv("VELSANT_MOUNT_ALPACA_PORT");
}

// --- discovery -------------------------------------------------------------------------------------

// A client socket that asks discovery questions and reads the replies with the address they came from.
class DiscoveryAsker {
 public:
  DiscoveryAsker() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~DiscoveryAsker() { ::close(fd_); }
  DiscoveryAsker(const DiscoveryAsker&) = delete;
  DiscoveryAsker& operator=(const DiscoveryAsker&) = delete;

  void Ask(int port, const std::string& datagram = "alpacadiscovery1", const char* to = "127.0.0.1") const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, to, &address.sin_addr);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
  }
  // The next reply, or "" when none comes within the wait; from: the address it came from.
  std::string Reply(std::chrono::milliseconds wait, std::string* from = nullptr) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return "";
    char buffer[256];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n <= 0) return "";
    if (from) {
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
      *from = text;
    }
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  // Nothing has come (no wait).
  bool NothingCame() const {
    char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  int fd_;
};

// Sends one datagram to 127.0.0.1:port; the reply, or "" when none comes within the wait.
std::string AskDiscovery(int port, const std::string& datagram, std::chrono::milliseconds wait = 500ms) {
  DiscoveryAsker asker;
  asker.Ask(port, datagram);
  return asker.Reply(wait);
}

// Discovery on an I/O context run by a thread of its own, as the host runs it on its accepting thread.
class RunningDiscovery {
 public:
  RunningDiscovery(int port, std::vector<Program::ListenAddress> listening = {{"0.0.0.0", 33333}})
      : service_(context_, {33333}, listening, port) {
    service_.Start();
    thread_ = std::thread([this] { context_.run(); });
  }
  ~RunningDiscovery() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    work_.reset();
    context_.stop();
    thread_.join();
    service_.Stop();
  }
  const AlpacaDiscoveryService& Service() const { return service_; }

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{context_.get_executor()};
  AlpacaDiscoveryService service_;
  std::thread thread_;
};

TEST(AlpacaDiscovery, AnswersTheRequestAndNothingElse) {
  const int port = testing::FreeUdpPort();
  RunningDiscovery discovery(port);
  ASSERT_TRUE(discovery.Service().IsListening());
  EXPECT_EQ(AskDiscovery(port, "alpacadiscovery1"), R"({"AlpacaPort":33333})");
  for (const char* ok : {"ALPACADISCOVERY1", "AlpacaDiscovery1", " \talpacadiscovery1\r\n"})
    EXPECT_EQ(AskDiscovery(port, ok), R"({"AlpacaPort":33333})") << ok;
  const std::string silent[] = {std::string("alpacadiscovery1\0", 17), "alpacadiscovery2", "alpacadiscovery",
                                "alpacadiscovery1x", "alpac\xE1" "discovery1", "", std::string(3000, 'a')};
  for (const auto& datagram : silent) EXPECT_EQ(AskDiscovery(port, datagram, 200ms), "") << datagram.substr(0, 20);
  // Still answering after the silences.
  EXPECT_EQ(AskDiscovery(port, "alpacadiscovery1"), R"({"AlpacaPort":33333})");
  discovery.Stop();
  EXPECT_FALSE(discovery.Service().IsListening());
}

TEST(AlpacaDiscovery, TheScopeIsTheAddressesTheServerListensOn) {
  const auto at = [](const char* address) { return ::inet_addr(address); };
  struct Case {
    std::vector<Program::ListenAddress> listening;
    int announced;
    const char* question;  // the local address the question came to
    std::optional<int> port;
  };
  const Case cases[] = {
      {{{"0.0.0.0", 33333}}, 33333, "192.168.1.5", 33333},
      {{{"0.0.0.0", 33333}}, 33333, "127.0.0.1", 33333},
      {{{"127.0.0.1", 6401}}, 6401, "127.0.0.1", 6401},
      {{{"127.0.0.1", 6401}}, 6401, "192.168.1.5", std::nullopt},
      // Another loopback address is not one the server listens on either.
      {{{"127.0.0.1", 6401}}, 6401, "127.0.0.2", std::nullopt},
      {{{"192.168.1.5", 6401}}, 6401, "192.168.1.5", 6401},
      {{{"192.168.1.5", 6401}}, 6401, "127.0.0.1", std::nullopt},
      // Each of several hosts, with the port the server listens on there.
      {{{"127.0.0.1", 6401}, {"192.168.1.5", 6402}}, 6401, "192.168.1.5", 6402},
      {{{"127.0.0.1", 6401}, {"192.168.1.5", 6402}}, 6401, "127.0.0.1", 6401},
      {{{"127.0.0.1", 6401}, {"192.168.1.5", 6402}}, 6401, "10.0.0.1", std::nullopt},
      // The announced port wins where the server listens on it.
      {{{"0.0.0.0", 6402}, {"127.0.0.1", 6401}}, 6401, "127.0.0.1", 6401},
      {{{"0.0.0.0", 6402}, {"127.0.0.1", 6401}}, 6401, "10.0.0.1", 6402},
      // "::" takes IPv4 as well; an IPv4-mapped address is its IPv4 address; "::1" no IPv4 at all.
      {{{"::", 6401}}, 6401, "10.0.0.1", 6401},
      {{{"::ffff:127.0.0.1", 6401}}, 6401, "127.0.0.1", 6401},
      {{{"::ffff:127.0.0.1", 6401}}, 6401, "10.0.0.1", std::nullopt},
      {{{"::1", 6401}}, 6401, "127.0.0.1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiscoveryScope(c.listening, c.announced).PortAt(at(c.question)), c.port)
        << c.listening.front().Host << " (" << c.listening.size() << ") asked at " << c.question;
  }
}

TEST(AlpacaDiscovery, ALoopbackServerDoesNotAnswerAtAnAddressItDoesNotListenOn) {
  // The host listens on 127.0.0.1 only: a question sent to 127.0.0.2 (as a neighbour's to this computer's
  // network address) is not answered, since a connection there would be refused.
  RunningHost host;
  ASSERT_EQ(host.Get("/").Status, 200);
  DiscoveryAsker elsewhere, here;
  elsewhere.Ask(host.DiscoveryPort(), "alpacadiscovery1", "127.0.0.2");
  here.Ask(host.DiscoveryPort(), "alpacadiscovery1", "127.0.0.1");
  std::string from;
  // A cap against hanging only.
  EXPECT_EQ(here.Reply(60s, &from), R"({"AlpacaPort":)" + std::to_string(host.Port()) + "}");
  EXPECT_EQ(from, "127.0.0.1");
  // Questions are answered in turn, so an answer to the first would be here by now.
  EXPECT_TRUE(elsewhere.NothingCame());

  // A server that listens on 127.0.0.2 answers there, from there, and not at 127.0.0.1.
  RunningHost other({"--urls=http://127.0.0.2:" + std::to_string(testing::FreeTcpPort())});
  DiscoveryAsker first, second;
  first.Ask(other.DiscoveryPort(), "alpacadiscovery1", "127.0.0.1");
  second.Ask(other.DiscoveryPort(), "alpacadiscovery1", "127.0.0.2");
  EXPECT_NE(second.Reply(60s, &from), "");
  EXPECT_EQ(from, "127.0.0.2");
  EXPECT_TRUE(first.NothingCame());
}

TEST(AlpacaDiscovery, SharesItsPortAndAnnouncesThePortItListensOn) {
  std::mutex mutex;
  std::vector<AlpacaLogEntry> warnings;
  SetAlpacaLogSink([&](const AlpacaLogEntry& e) {
    std::lock_guard lock(mutex);
    if (e.Level == AlpacaLogLevel::Warning) warnings.push_back(e);
  });
  const int port = testing::FreeUdpPort();
  // Another program holds the port with address reuse.
  int other = ::socket(AF_INET, SOCK_DGRAM, 0);
  int yes = 1;
  ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  {
    // The host listens where its override says, and discovery names that port, not the port rule's.
    ::setenv("VELSANT_ALPACA_PORT", "4567", 1);
    RunningHost host({}, port);
    ::unsetenv("VELSANT_ALPACA_PORT");
    ASSERT_EQ(host.Get("/").Status, 200);
    // The kernel spreads datagrams over the sockets sharing the port: ask from several source ports.
    const std::string expected = R"({"AlpacaPort":)" + std::to_string(host.Port()) + "}";
    std::string reply;
    for (int i = 0; i < 40 && reply.empty(); ++i) reply = AskDiscovery(port, "alpacadiscovery1", 100ms);
    EXPECT_EQ(reply, expected);
    host.Stop();
  }
  ::close(other);
  SetAlpacaLogSink(nullptr);
  EXPECT_TRUE(warnings.empty());
}

TEST(AlpacaDiscovery, ATakenPortDisablesDiscoveryOnly) {
  std::mutex mutex;
  std::vector<AlpacaLogEntry> warnings;
  SetAlpacaLogSink([&](const AlpacaLogEntry& e) {
    std::lock_guard lock(mutex);
    if (e.Level == AlpacaLogLevel::Warning) warnings.push_back(e);
  });
  const int port = testing::FreeUdpPort();
  int exclusive = ::socket(AF_INET, SOCK_DGRAM, 0);  // no address reuse
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::bind(exclusive, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  {
    RunningHost host({}, port);
    EXPECT_EQ(host.Get("/").Status, 200);
    host.Stop();
  }
  ::close(exclusive);
  SetAlpacaLogSink(nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].EventName, "DiscoveryPortUnavailable");
  EXPECT_EQ(warnings[0].EventId, 1);
  EXPECT_NE(warnings[0].Message.find("Alpaca discovery is disabled because UDP port " + std::to_string(port) +
                                     " could not be opened."),
            std::string::npos);
}

}  // namespace
}  // namespace astrovane::alpaca
