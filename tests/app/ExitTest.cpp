#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/ProfileSettingsStore.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/MountDevice.h"
#include "tests/common/FileText.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: a cap against hanging on a loaded machine, never a verdict on speed.
constexpr auto kExitCap = 120s;

// One run of the real program with its own data and lock folders; standard error goes to a file.
struct ProgramRun {
  fs::path home;
  pid_t pid = -1;
  int status = -1;

  fs::path Data() const { return home / "data"; }
  std::string StandardError() const { return testing::ReadFileText(home / "stderr.txt"); }
  std::string Log() const {
    std::string text;
    const fs::path logs = Data() / "Velsant Astrovane Nex" / "Logs";
    if (fs::exists(logs))
      for (const auto& entry : fs::directory_iterator(logs)) text += testing::ReadFileText(entry.path());
    return text;
  }

  void Start(int port, const std::vector<std::string>& arguments) {
    fs::create_directories(home / "run");
    const std::string errorFile = (home / "stderr.txt").string();
    pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_DATA_HOME", Data().c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
      ::setenv("VELSANT_ALPACA_PORT", std::to_string(port).c_str(), 1);
      ::unsetenv("ASPNETCORE_URLS");
      // The windowed program draws into memory: no display is needed.
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      std::vector<char*> argv{const_cast<char*>(ASTROVANE_BINARY)};
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execv(ASTROVANE_BINARY, argv.data());
      ::_exit(127);
    }
  }

  // Waits for the end (at most the cap, then kills it); true when it ended by itself.
  bool WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + kExitCap;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
  }
  bool ExitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

  ~ProgramRun() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// One HTTP exchange on loopback (Connection: close); the status code, 0 when nothing came.
int HttpStatus(int port, const std::string& request, std::string* body = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 60000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  if (body) {
    const auto split = reply.find("\r\n\r\n");
    *body = split == std::string::npos ? std::string() : reply.substr(split + 4);
  }
  return std::stoi(reply.substr(9, 3));
}

std::string Put(const std::string& path, const std::string& form) {
  return "PUT " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
}

// Waits until the server answers on the port; false when the program ended first.
bool WaitUntilServing(ProgramRun& run, int port) {
  const auto deadline = std::chrono::steady_clock::now() + kExitCap;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HttpStatus(port, "GET /management/apiversions HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") == 200)
      return true;
    if (::waitpid(run.pid, &run.status, WNOHANG) == run.pid) {
      run.pid = -1;
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

struct SignalCase {
  const char* name;
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class ServerAloneExit : public ::testing::TestWithParam<SignalCase> {};

// The server alone after the focuser has been used: a signal ends it in order, with exit code 0 and
// no abort on the way out.
TEST_P(ServerAloneExit, AFocuserMoveThenTheSignalEndsTheProgramWithZero) {
  ProgramRun run;
  run.home = testing::MakeTempFolder(std::string("exit-") + GetParam().name);
  // The program's side of the focuser counts as up, so the Alpaca focuser takes the move.
  {
    auto& store = ProfileSettingsStore::Open((run.Data() / "Velsant Astrovane Nex").string(), "VelsantFocuser");
    store.Set("ServerReady", "1");
    store.Set("FocuserMaxSteps", "50000");
  }
  const int port = testing::FreeTcpPort();
  run.Start(port, {"--alpaca", "--urls=http://127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(WaitUntilServing(run, port)) << run.StandardError();

  EXPECT_EQ(HttpStatus(port, Put("/api/v1/focuser/0/connected", "Connected=True&ClientID=1&ClientTransactionID=1")), 200);
  std::string body;
  EXPECT_EQ(HttpStatus(port, Put("/api/v1/focuser/0/move", "Position=1200&ClientID=1&ClientTransactionID=2"), &body), 200);
  // No focuser relay runs in the server alone: the move is refused, but it went through the move gate.
  EXPECT_NE(body.find("\"ErrorNumber\":"), std::string::npos) << body;

  ASSERT_EQ(::kill(run.pid, GetParam().signal), 0);
  ASSERT_TRUE(run.WaitForExit()) << "the program did not end on the signal";
  EXPECT_TRUE(run.ExitedWith(0)) << "status " << run.status << "\n" << run.StandardError();
  EXPECT_EQ(run.StandardError().find("terminate called"), std::string::npos) << run.StandardError();
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerAloneExit,
                         ::testing::Values(SignalCase{"sigterm", SIGTERM}, SignalCase{"sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A taken port: the program says which port it could not have, logs the report and exits with 1.
TEST(ServerAloneStart, ATakenPortIsNamedOnStandardErrorAndEndsWithOne) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  ProgramRun run;
  run.home = testing::MakeTempFolder("exit-taken");
  run.Start(port, {"--alpaca", "--urls=http://127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(run.WaitForExit());
  ::close(holder);
  EXPECT_TRUE(run.ExitedWith(1)) << "status " << run.status;
  const std::string error = run.StandardError();
  EXPECT_NE(error.find("port " + std::to_string(port)), std::string::npos) << error;
  EXPECT_NE(error.find("Address already in use"), std::string::npos) << error;
  const std::string log = run.Log();
  EXPECT_NE(log.find("=== Unhandled Exception ==="), std::string::npos) << log;
  EXPECT_NE(log.find("IsTerminating: True"), std::string::npos) << log;
}

#ifndef ASTROVANE_HAVE_WINDOWS
// A build without windows (the sanitizer builds) starts and stops the Alpaca host and ends with 1.
TEST(WindowedExit, WithoutWindowsTheStartSaysSoAndEndsInOrder) {
  ProgramRun run;
  run.home = testing::MakeTempFolder("exit-windowed");
  run.Start(testing::FreeTcpPort(), {});
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_TRUE(run.ExitedWith(1)) << "status " << run.status << "\n" << run.StandardError();
  EXPECT_NE(run.StandardError().find("main window is not available"), std::string::npos) << run.StandardError();
  EXPECT_EQ(run.Log().find("=== Unhandled Exception ==="), std::string::npos) << run.Log();
}
#else
// The windowed program opens its main window and serves Alpaca until it is told to stop; a signal
// closes the window without a question and the program ends in order with 0.
TEST(WindowedExit, TheSignalClosesTheMainWindowAndEndsInOrder) {
  ProgramRun run;
  run.home = testing::MakeTempFolder("exit-windowed");
  {
    // A connected client would normally make closing ask first: a signal must not wait for an answer.
    auto& store = ProfileSettingsStore::Open((run.Data() / "Velsant Astrovane Nex").string(), "VelsantMount");
    store.Set("ExternalLaunched", "1");
  }
  const int port = testing::FreeTcpPort();
  run.Start(port, {});
  ASSERT_TRUE(WaitUntilServing(run, port)) << run.StandardError();
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  ASSERT_TRUE(run.WaitForExit()) << "the program did not end on the signal";
  EXPECT_TRUE(run.ExitedWith(0)) << "status " << run.status << "\n" << run.StandardError();
  EXPECT_EQ(run.Log().find("=== Unhandled Exception ==="), std::string::npos) << run.Log();
}

// The whole road: the simulated mount saved as a custom network address is connected at start-up, the
// Main tab's relay runs, and an Alpaca client's tracking request reaches the mount.
TEST(WindowedProgram, AnAlpacaTrackingRequestReachesTheSimulatedMount) {
  sim::DeviceSimulator mount(std::make_unique<sim::MountDevice>());
  const int mountPort = mount.StartTcp();
  ProgramRun run;
  run.home = testing::MakeTempFolder("windowed-mount");
  {
    auto& store = ProfileSettingsStore::Open((run.Data() / "Velsant Astrovane Nex").string(), "VelsantMount");
    store.Set("MountCommunicationType", "1");
    store.Set("MountCommunicationEthernetPreset", "2");
    store.Set("MountCommunicationIPSegment1", "127");
    store.Set("MountCommunicationIPSegment2", "0");
    store.Set("MountCommunicationIPSegment3", "0");
    store.Set("MountCommunicationIPSegment4", "1");
    store.Set("MountCommunicationSocket", std::to_string(mountPort));
  }
  const int port = testing::FreeTcpPort();
  run.Start(port, {});
  ASSERT_TRUE(WaitUntilServing(run, port)) << run.StandardError();

  // The relay is up once the Main tab has said so in the mount store.
  const fs::path mountStore = run.Data() / "Velsant Astrovane Nex" / "VelsantMount.json";
  const auto deadline = std::chrono::steady_clock::now() + kExitCap;
  while (testing::ReadFileText(mountStore).find("\"AstrovaneReady\": \"1\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  std::string body;
  HttpStatus(port, Put("/api/v1/telescope/0/connected", "Connected=True&ClientID=7&ClientTransactionID=1"), &body);
  const bool accepted = body.find("\"ErrorNumber\":0") != std::string::npos;
  ASSERT_TRUE(accepted) << body;
  // The simulated mount starts out tracking: off, then on again, each must reach it.
  int transaction = 2;
  for (const char* value : {"False", "True"}) {
    const std::string form = std::string("Tracking=") + value + "&ClientID=7&ClientTransactionID=" + std::to_string(transaction++);
    ASSERT_EQ(HttpStatus(port, Put("/api/v1/telescope/0/tracking", form), &body), 200);
    EXPECT_NE(body.find("\"ErrorNumber\":0"), std::string::npos) << body;
  }
  bool reached = false;
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    reached = mount.CountReceived(":ST0#") > 0 && mount.CountReceived(":ST1#") > 0;
    if (!reached) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(reached) << "the mount did not receive :ST0# and :ST1#\n" << run.Log();

  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_TRUE(run.ExitedWith(0)) << "status " << run.status << "\n" << run.StandardError();
}

#endif

}  // namespace
}  // namespace astrovane
