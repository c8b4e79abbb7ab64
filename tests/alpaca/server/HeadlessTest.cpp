#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/LiveStatusKeys.h"
#include "core/ProfileSettingsStore.h"
#include "tests/alpaca/server/ServerTestSupport.h"
#include "tests/common/FileText.h"
#include "tests/common/TempEnvironment.h"

#ifdef ASTROVANE_BINARY
namespace astrovane::alpaca {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts "astrovane --alpaca <arguments>" with its data folder below home.
pid_t StartProgram(const fs::path& home, int port, const std::vector<std::string>& arguments) {
  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("VELSANT_ALPACA_PORT", std::to_string(port).c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ASTROVANE_BINARY));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::execv(ASTROVANE_BINARY, argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits at most limit for the child; its wait status, or -1 when it still runs.
int WaitExit(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

std::string ReadLogs(const fs::path& home) {
  std::string text;
  const fs::path logs = home / "data" / "Velsant Astrovane Nex" / "Logs";
  if (!fs::exists(logs)) return text;
  for (const auto& entry : fs::directory_iterator(logs)) text += astrovane::testing::ReadFileText(entry.path());
  return text;
}

bool AcceptsConnections(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A cap against hanging only (30 s): an instrumented build starts slowly.
bool WaitUntilListening(int port) {
  for (int i = 0; i < 1500; ++i) {
    if (AcceptsConnections(port)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::string AskDiscovery(int port, std::chrono::milliseconds wait) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const std::string request = "alpacadiscovery1";
  ::sendto(fd, request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::string reply;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    char buffer[256];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) reply.assign(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

TEST(Headless, ServesUntilSigterm) {
  const fs::path home = astrovane::testing::MakeTempFolder("headless");
  const int port = testing::FreeTcpPort();
  pid_t child = StartProgram(home, port, {"--ALPACA", "--urls=http://127.0.0.1:" + std::to_string(port)});
  ASSERT_GT(child, 0);
  // Wait until the port accepts a connection without sending a request, so the first request below is
  // the server's first transaction however slowly an instrumented build starts.
  ASSERT_TRUE(WaitUntilListening(port));
  const testing::HttpReply description = testing::ParseReply(testing::RawExchange(
      port, "GET /management/v1/description HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 60s));
  ASSERT_EQ(description.Status, 200);
  EXPECT_EQ(description.Json()["Value"]["ServerName"], "Velsant Alpaca Driver");
  EXPECT_EQ(description.Json()["ServerTransactionID"], 1);

  // Discovery on the standard port, shared with any other Alpaca server here: ask from several source
  // ports until ours answers.
  const std::string expected = "{\"AlpacaPort\":" + std::to_string(port) + "}";
  bool answered = false;
  for (int i = 0; i < 40 && !answered; ++i) answered = AskDiscovery(32227, 1000ms) == expected;
  EXPECT_TRUE(answered);

  ASSERT_EQ(::kill(child, SIGTERM), 0);
  // A cap against hanging only: the stop itself takes well under a second.
  const int status = WaitExit(child, 60s);
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    FAIL() << "the server did not stop on SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The focuser's raw commands wait up to seconds for a focuser that is not ready; SIGTERM while a
// hundred of them wait: every client gets its reply or a closed connection, and the program ends with 0.
TEST(Headless, SigtermEndsWaitingRequests) {
  constexpr int kWaiting = 100;
  const fs::path home = astrovane::testing::MakeTempFolder("headless-waits");
  const int port = testing::FreeTcpPort();
  pid_t child = StartProgram(home, port, {"--alpaca", "--urls=http://127.0.0.1:" + std::to_string(port)});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitUntilListening(port));
  std::vector<std::unique_ptr<testing::TestConnection>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    const std::string form = "Command=GP&Raw=false&ClientID=1&ClientTransactionID=" + std::to_string(i + 1);
    waiting.push_back(std::make_unique<testing::TestConnection>(port));
    ASSERT_TRUE(waiting.back()->Send("PUT /api/v1/focuser/0/commandblind HTTP/1.1\r\nHost: x\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                     std::to_string(form.size()) + "\r\n\r\n" + form));
  }
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  const int status = WaitExit(child, 60s);  // a cap against hanging only
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    FAIL() << "the server did not stop on SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < kWaiting; ++i) {
    auto reply = waiting[i]->Receive(10s);
    if (reply.Status == 0) continue;  // closed without a reply
    EXPECT_NE(reply.Json()["ErrorNumber"], 0) << i;
    EXPECT_EQ(reply.Json()["ClientTransactionID"], i + 1) << i;
  }
}

TEST(Headless, SigintStopsItToo) {
  const fs::path home = astrovane::testing::MakeTempFolder("headless-int");
  const int port = testing::FreeTcpPort();
  pid_t child = StartProgram(home, port, {"alpaca", "--urls=http://127.0.0.1:" + std::to_string(port)});
  int statusCode = 0;
  for (int i = 0; i < 500 && statusCode != 200; ++i) {
    statusCode = testing::ParseReply(testing::RawExchange(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1s)).Status;
    if (statusCode != 200) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(statusCode, 200);
  ::kill(child, SIGINT);
  const int status = WaitExit(child, 5s);
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Headless, ATakenPortEndsTheProgramWithAReport) {
  testing::RunningHost holder;
  const fs::path home = astrovane::testing::MakeTempFolder("headless-taken");
  pid_t child = StartProgram(home, holder.Port(), {"--alpaca", "--urls=http://127.0.0.1:" + std::to_string(holder.Port())});
  const int status = WaitExit(child, 10s);
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ASSERT_NE(status, -1);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = ReadLogs(home);
  EXPECT_NE(log.find("=== Unhandled Exception ==="), std::string::npos) << log;
  EXPECT_NE(log.find("Address already in use"), std::string::npos) << log;
}

// The windowed program's live status reaches the Alpaca server of another process by itself: the mount
// store of this process, made as the windowed program makes it, changes "MountTracking" and the server
// alone answers each new value (a cap against hanging only; the store writes within about a second).
TEST(Headless, SeesTheLiveStatusTheWindowedProgramChanges) {
  const fs::path home = astrovane::testing::MakeTempFolder("headless-status");
  auto& store = ProfileSettingsStore::Open((home / "data" / "Velsant Astrovane Nex").string(), "VelsantMount");
  store.SetLiveStatusKeys(Fundamentals::IsMountLiveStatusKey);
  const int port = testing::FreeTcpPort();
  pid_t child = StartProgram(home, port, {"--alpaca", "--urls=http://127.0.0.1:" + std::to_string(port)});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitUntilListening(port));
  auto tracking = [&] {
    const auto reply = testing::ParseReply(testing::RawExchange(
        port, "GET /api/v1/telescope/0/tracking HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 60s));
    return reply.Status == 200 && reply.Json()["Value"] == true;
  };
  for (bool on : {true, false, true}) {
    store.Set("MountTracking", on ? "1" : "0");
    const auto cap = std::chrono::steady_clock::now() + 60s;
    while (tracking() != on && std::chrono::steady_clock::now() < cap) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(tracking(), on);
  }
  ::kill(child, SIGTERM);
  if (WaitExit(child, 60s) == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

}  // namespace
}  // namespace astrovane::alpaca
#endif
