#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "alpaca/server/AlpacaHost.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/host/AlpacaHostControl.h"
#include "tests/alpaca/server/ServerTestSupport.h"
#include "tests/common/FileText.h"

namespace astrovane::alpaca {
namespace {
using namespace std::chrono_literals;

// The program's host control driving the real server. The runner keeps every run on 127.0.0.1: the
// port that host control passes becomes a loopback address.
class HostControlWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    Fundamentals::OpenStores();
    Fundamentals::SetSetting("AlpacaPort", "");
    Fundamentals::SetAlpacaHostRunner(
        [](const std::vector<std::string>&, std::optional<int> port, std::stop_token stop) {
          AlpacaHostSetup setup;
          setup.DiscoveryPort = 0;
          Program::Run({"--urls=http://127.0.0.1:" + std::to_string(port.value_or(1))}, std::nullopt, stop, setup);
        });
  }
  void TearDown() override {
    Fundamentals::StopAlpacaHost();
    Fundamentals::WaitForStoppedAlpacaHosts();
    Fundamentals::SetAlpacaHostRunner(nullptr);
    Fundamentals::SetSetting("AlpacaPort", "");
  }
  static int WaitStatus(int port, int wanted) {
    int status = 0;
    for (int i = 0; i < 300 && status != wanted; ++i) {
      status = testing::ParseReply(testing::RawExchange(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1s)).Status;
      if (status != wanted) std::this_thread::sleep_for(10ms);
    }
    return status;
  }
};

TEST_F(HostControlWithServer, StartStopAndRestartOnANewPort) {
  const int first = testing::FreeTcpPort();
  Fundamentals::SetSetting("AlpacaPort", std::to_string(first));
  Fundamentals::StartAlpacaHostOnConfiguredPort({"--alpaca"});
  ASSERT_EQ(WaitStatus(first, 200), 200);
  EXPECT_TRUE(Fundamentals::IsAlpacaHostRunning());
  EXPECT_EQ(Fundamentals::GetAlpacaPort(), first);

  const int second = testing::FreeTcpPort();
  Fundamentals::ChangeAlpacaPort(second);
  ASSERT_EQ(WaitStatus(second, 200), 200);
  EXPECT_EQ(WaitStatus(first, 0), 0);  // nobody listens on the old port
  EXPECT_EQ(Fundamentals::GetAlpacaPort(), second);

  Fundamentals::StopAlpacaHost();
  EXPECT_FALSE(Fundamentals::IsAlpacaHostRunning());
  EXPECT_EQ(WaitStatus(second, 0), 0);
}

TEST_F(HostControlWithServer, ATakenPortIsLoggedAndRetried) {
  Fundamentals::ResetLogForTesting();
  auto holder = std::make_unique<testing::RunningHost>();
  const int port = holder->Port();
  Fundamentals::SetSetting("AlpacaPort", std::to_string(port));
  Fundamentals::StartAlpacaHostOnConfiguredPort({});
  for (int i = 0; i < 300 && Fundamentals::IsAlpacaHostRunning(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Fundamentals::IsAlpacaHostRunning());
  const std::string log = astrovane::testing::ReadFileText(Fundamentals::GetLogFilePath());
  EXPECT_NE(log.find("Alpaca host failed: std::runtime_error: Failed to listen on http://127.0.0.1:" +
                     std::to_string(port) + ": Address already in use."),
            std::string::npos)
      << log;

  // Once the port is free, the retry starts the server.
  holder.reset();
  Fundamentals::RetryAlpacaHost();
  EXPECT_EQ(WaitStatus(port, 200), 200);
  EXPECT_TRUE(Fundamentals::IsAlpacaHostRunning());
}

// The program's own runner: the arguments and the saved port reach the server as they are.
class HostControlWithOverride : public HostControlWithServer {
 protected:
  void SetUp() override {
    HostControlWithServer::SetUp();
    ::unsetenv("ASPNETCORE_URLS");
    ::unsetenv("VELSANT_ALPACA_PORT");
    Fundamentals::SetAlpacaHostRunner(
        [](const std::vector<std::string>& arguments, std::optional<int> port, std::stop_token stop) {
          AlpacaHostSetup setup;
          setup.DiscoveryPort = 0;
          Program::Run(arguments, port, stop, setup);
        },
        Program::GetListeningPort);
  }
  void TearDown() override {
    HostControlWithServer::TearDown();
    ::unsetenv("ASPNETCORE_URLS");
  }
  // Whether a connection to address:port is accepted. A server bound to 127.0.0.1 refuses one to
  // 127.0.0.2; one bound to every address accepts it.
  static bool Accepts(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &to.sin_addr);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return accepted;
  }
};

TEST_F(HostControlWithOverride, TheOverrideKeepsItsHostAndNamesThePortShown) {
  struct Case {
    bool inArguments;  // else ASPNETCORE_URLS
    bool restricted;   // the override names 127.0.0.1; else there is none
  };
  const Case cases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "arguments " << c.inArguments << ", restricted " << c.restricted);
    Fundamentals::SetSetting("AlpacaPort", "");
    const int first = testing::FreeTcpPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(first);
    std::vector<std::string> arguments;
    if (c.restricted && c.inArguments) arguments.push_back("--urls=" + url);
    if (c.restricted && !c.inArguments) ::setenv("ASPNETCORE_URLS", url.c_str(), 1);
    if (!c.restricted) ::setenv("VELSANT_ALPACA_PORT", std::to_string(first).c_str(), 1);

    // No saved port: the server listens where the override (or the port rule) says, and says so.
    Fundamentals::StartAlpacaHostOnConfiguredPort(arguments);
    ASSERT_EQ(WaitStatus(first, 200), 200);
    EXPECT_EQ(Fundamentals::GetAlpacaPort(), first);
    EXPECT_EQ(Fundamentals::GetNextAlpacaPort(), first);
    EXPECT_EQ(Accepts("127.0.0.2", first), !c.restricted);

    // A saved port decides the port; the override's host stays.
    const int second = testing::FreeTcpPort();
    Fundamentals::ChangeAlpacaPort(second);
    ASSERT_EQ(WaitStatus(second, 200), 200);
    EXPECT_EQ(Fundamentals::GetAlpacaPort(), second);
    EXPECT_EQ(Accepts("127.0.0.2", second), !c.restricted);
    Fundamentals::StopAlpacaHost();
    ::unsetenv("ASPNETCORE_URLS");
    ::unsetenv("VELSANT_ALPACA_PORT");
  }
}

}  // namespace
}  // namespace astrovane::alpaca
