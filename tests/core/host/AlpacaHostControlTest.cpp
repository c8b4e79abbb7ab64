/*
 * Checks how the program starts, stops, retries and moves its Alpaca server, and which port it
 * reports, without opening a socket. A fake runner takes the server's place: the host control
 * calls it on another thread, it records its arguments and port, then waits for a stop request or
 * throws. The tests drive the public functions and wait on the fake's counters before they look at
 * its records. Settings, environment variables and the installed runner are shared by the whole
 * process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/host/AlpacaHostControl.h"
#include "tests/common/FileText.h"

namespace astrovane {
namespace {
using namespace Fundamentals;
using namespace std::chrono_literals;

using testing::ReadFileText;

// A stand-in for the server: records each start, runs until stopped (or, when told, fails at once or
// ignores the stop for a while).
struct FakeServer {
  // What one call of the runner received. An empty port means the server was left to choose its
  // own, which differs from being given the default number.
  struct Start {
    std::vector<std::string> arguments;
    std::optional<int> port;
  };
  // Guards all the fields below once a server thread is running. The test must not hold it while
  // it waits for a server to end, because the server needs it to finish.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Start> starts;
  // Counts servers that have started and not yet ended. It can reach 2 when an old server is slow
  // to stop.
  int running = 0;
  std::string failWith;
  bool holdAfterStop = false;  // a stopped server goes on until the test lets it end

  // The returned function keeps a pointer to this object, so every server thread must have ended
  // before the object is destroyed.
  AlpacaHostRunner Runner() {
    return [this](const std::vector<std::string>& arguments, std::optional<int> port, std::stop_token stop) {
      std::unique_lock lock(mutex);
      // Recorded before the failure check, so that a start that throws is still counted by
      // WaitStarts although it never counts as running.
      starts.push_back({arguments, port});
      if (!failWith.empty()) {
        changed.notify_all();
        throw std::runtime_error(failWith);
      }
      ++running;
      changed.notify_all();
      std::condition_variable_any stopped;
      // The predicate is always false, so only the stop request ends this wait. The mutex is
      // released meanwhile, which lets the test read the records and lets a second server start.
      stopped.wait(lock, stop, [] { return false; });
      changed.wait(lock, [&] { return !holdAfterStop; });
      --running;
      changed.notify_all();
    };
  }
  // Returns as soon as the count is exactly the one asked for; the 60 seconds are only a limit for
  // a test that would otherwise hang. A server that is already running satisfies a count of 1 at
  // once.
  bool WaitRunning(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return running == count; });
  }
  bool WaitStarts(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return starts.size() == count; });
  }
};

class AlpacaHostControlTest : public ::testing::Test {
 protected:
  // The stores must be open before a setting is written. Clearing the saved port and both
  // variables keeps a developer's own environment from changing the results.
  void SetUp() override {
    OpenStores();
    SetSetting("AlpacaPort", "");
    ::unsetenv(kAlpacaPortVariable);
    ::unsetenv(kMountAlpacaPortVariable);
    SetAlpacaHostRunner(server.Runner());
  }
  // The order matters: the server is stopped, all its threads are joined, and only then is the
  // runner removed, since those threads use the fixture's fake server. The stop time is put back
  // because it is shared by later tests.
  void TearDown() override {
    StopAlpacaHost();
    WaitForStoppedAlpacaHosts();
    SetAlpacaHostRunner(nullptr);
    HostDurations().stopWaitMs.store(2000);
    ::unsetenv(kAlpacaPortVariable);
    ::unsetenv(kMountAlpacaPortVariable);
  }
  // Waits until the start has ended (failed starts end on their own).
  bool WaitNotRunning() {
    // Polls for about five seconds at most, because the host control offers no event for a start
    // that ended by itself.
    for (int i = 0; i < 500; ++i) {
      if (!IsAlpacaHostRunning()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  FakeServer server;
};

TEST_F(AlpacaHostControlTest, PortRules) {
  struct Case {
    const char* saved;
    const char* alpacaVariable;  // nullptr: unset
    const char* mountVariable;
    int configured;
  };
  // The saved port comes first, then the two variables in the order of the columns, then 33333. A
  // saved value outside the TCP range is skipped, as "70000" with 4000 shows. An empty variable
  // counts as unset, so the row with "x" moves on to 5555. Spaces around the number and a leading
  // plus are accepted.
  const Case cases[] = {
      {"", nullptr, nullptr, 33333},
      {"8080", "4000", "5000", 8080},
      {" +8080 ", nullptr, nullptr, 8080},
      {"0", "4000", nullptr, 4000},
      {"70000", "4000", nullptr, 4000},
      {"x", "", "5555", 5555},
      {"", nullptr, " +4000 ", 4000},
      // The server's own rule: an unreadable preferred variable gives 33333, not the other variable.
      {"", "abc", "4000", 33333},
      {"", "4000.0", nullptr, 33333},
      // Not limited to TCP ports: the server refuses it and the program shows what it tried.
      {"", "70000", nullptr, 70000},
  };
  // Both variables are set or removed in every round, so no value carries over from the row
  // before.
  for (const auto& c : cases) {
    SetSetting("AlpacaPort", c.saved);
    if (c.alpacaVariable) ::setenv(kAlpacaPortVariable, c.alpacaVariable, 1); else ::unsetenv(kAlpacaPortVariable);
    if (c.mountVariable) ::setenv(kMountAlpacaPortVariable, c.mountVariable, 1); else ::unsetenv(kMountAlpacaPortVariable);
    EXPECT_EQ(GetConfiguredAlpacaPort(), c.configured) << c.saved << " / " << (c.alpacaVariable ? c.alpacaVariable : "-");
    EXPECT_EQ(GetAlpacaPort(), c.configured);
  }
  int port = 0;
  EXPECT_TRUE(TryParseAlpacaPort("65535", port));
  EXPECT_EQ(port, 65535);
  // A refused text still writes to the output: it becomes 33333 and does not keep the 65535 from
  // the call before.
  EXPECT_FALSE(TryParseAlpacaPort("65536", port));
  EXPECT_EQ(port, 33333);
  EXPECT_FALSE(TryParseAlpacaPort("", port));
}

TEST_F(AlpacaHostControlTest, StartsWithoutPortUnlessOneIsSaved) {
  ::setenv(kAlpacaPortVariable, "4000", 1);
  // "--alpaca" is meant for the program itself and is taken out before the arguments reach the
  // server, while the others keep their order.
  StartAlpacaHostOnConfiguredPort({"a", "--alpaca", "b"});
  ASSERT_TRUE(server.WaitRunning(1));
  EXPECT_TRUE(IsAlpacaHostRunning());
  EXPECT_EQ(GetAlpacaPort(), 4000);
  {
    // Held only within this block. StopAlpacaHost below waits for the server, and the server
    // cannot end while the test owns its mutex.
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.starts[0].arguments, (std::vector<std::string>{"a", "b"}));
    // The port shown is 4000, but the server gets none, because a port from a variable is left for
    // the server to read. Only a saved port is passed on, as the second start shows.
    EXPECT_FALSE(server.starts[0].port.has_value());
  }
  StopAlpacaHost();
  EXPECT_FALSE(IsAlpacaHostRunning());
  EXPECT_TRUE(server.WaitRunning(0));

  SetSetting("AlpacaPort", "8080");
  StartAlpacaHostOnConfiguredPort({});
  ASSERT_TRUE(server.WaitRunning(1));
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.starts[1].port, 8080);
}

TEST_F(AlpacaHostControlTest, ARunningServerIsNeverReplaced) {
  StartAlpacaHostOnConfiguredPort({"first"});
  ASSERT_TRUE(server.WaitRunning(1));
  StartAlpacaHost({"second"}, 9000, true);
  RetryAlpacaHost();
  // Nothing signals that a start did not happen, so a wrongly started second server is given a
  // short time to appear in the records.
  std::this_thread::sleep_for(50ms);
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.starts.size(), 1u);
  EXPECT_EQ(server.running, 1);
}

TEST_F(AlpacaHostControlTest, FailureIsLoggedAndRetryStartsAgain) {
  // Empties the log so that the search below can only find what this test caused.
  ResetLogForTesting();
  SetSetting("AlpacaPort", "8081");
  server.failWith = "Failed to listen on http://0.0.0.0:8081: Address already in use.\n";
  StartAlpacaHostOnConfiguredPort({"x"});
  // First waits until the runner has been called, then until the host control has noticed the
  // failure. The exception is handled after the start is recorded, so the first wait alone would
  // be too early.
  ASSERT_TRUE(server.WaitStarts(1));
  ASSERT_TRUE(WaitNotRunning());
  SetSetting("AlpacaPort", "");
  ::setenv(kAlpacaPortVariable, "4001", 1);
  EXPECT_EQ(GetAlpacaPort(), 4001);  // the configured port, not the failed one
  const std::string log = ReadFileText(GetLogFilePath());
  // The error's type and message, its line end escaped.
  EXPECT_NE(log.find("Alpaca host failed: std::runtime_error: Failed to listen on http://0.0.0.0:8081: "
                     "Address already in use.\\n\r\n"),
            std::string::npos)
      << log;

  {
    // The runner reads this text under the same mutex, and the retry must see it empty or it would
    // fail again.
    std::lock_guard lock(server.mutex);
    server.failWith.clear();
  }
  RetryAlpacaHost();
  ASSERT_TRUE(server.WaitRunning(1));
  std::lock_guard lock(server.mutex);
  ASSERT_EQ(server.starts.size(), 2u);
  // A retry reuses the remembered arguments but works out the port afresh. The saved 8081 has been
  // cleared since, so the server now gets no port.
  EXPECT_EQ(server.starts[1].arguments, (std::vector<std::string>{"x"}));
  EXPECT_FALSE(server.starts[1].port.has_value());
}

TEST_F(AlpacaHostControlTest, ChangeOfPortRestartsWithTheFirstArguments) {
  StartAlpacaHostOnConfiguredPort({"--urls=http://127.0.0.1:5000"});
  ASSERT_TRUE(server.WaitRunning(1));
  ChangeAlpacaPort(70000);  // refused: nothing changes
  EXPECT_EQ(GetSetting("AlpacaPort"), "");
  // Saves the port and restarts a running server in one call, with the arguments of the first
  // start.
  ChangeAlpacaPort(8080);
  EXPECT_EQ(GetSetting("AlpacaPort"), "8080");
  // The old server alone already satisfies a running count of 1, so the second start has to be
  // seen first. After that, a count of 1 means that the old one has ended.
  ASSERT_TRUE(server.WaitStarts(2));
  ASSERT_TRUE(server.WaitRunning(1));
  EXPECT_EQ(GetAlpacaPort(), 8080);
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.starts[1].port, 8080);
  EXPECT_EQ(server.starts[1].arguments, (std::vector<std::string>{"--urls=http://127.0.0.1:5000"}));
}

// The server's side says where it listens; the port shown follows it, and the configured port stands in
// where it cannot tell.
TEST_F(AlpacaHostControlTest, ThePortShownIsWhereTheServerSaysItListens) {
  std::mutex mutex;
  // Keeps each question put to the port function below. It has a mutex of its own because the
  // question may come from another thread than the test's.
  std::vector<std::pair<std::vector<std::string>, std::optional<int>>> asked;
  SetAlpacaHostRunner(server.Runner(), [&](const std::vector<std::string>& arguments, std::optional<int> port) {
    std::lock_guard lock(mutex);
    asked.emplace_back(arguments, port);
    if (!arguments.empty() && arguments[0] == "--urls=bad") return std::optional<int>();
    return std::optional<int>(port.value_or(6001));
  });
  StartAlpacaHostOnConfiguredPort({"--alpaca", "--urls=x"});
  ASSERT_TRUE(server.WaitRunning(1));
  EXPECT_EQ(GetAlpacaPort(), 6001);
  EXPECT_EQ(GetNextAlpacaPort(), 6001);
  SetSetting("AlpacaPort", "8080");
  // The next port follows the saved setting at once, even though the server already running was
  // started without it. That is what lets the program show where a restart would lead.
  EXPECT_EQ(GetNextAlpacaPort(), 8080);
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().first, (std::vector<std::string>{"--urls=x"}));
    EXPECT_FALSE(asked.front().second.has_value());
    EXPECT_EQ(asked.back().second, 8080);
  }
  StopAlpacaHost();
  SetSetting("AlpacaPort", "");
  EXPECT_EQ(GetAlpacaPort(), 6001);  // where a retry would listen

  ::setenv(kAlpacaPortVariable, "4002", 1);
  StartAlpacaHostOnConfiguredPort({"--urls=bad"});
  ASSERT_TRUE(server.WaitRunning(1));
  // The function answers nothing for "--urls=bad", so the port comes from the variable, for the
  // running server and for the next start alike.
  EXPECT_EQ(GetAlpacaPort(), 4002);
  EXPECT_EQ(GetNextAlpacaPort(), 4002);
}

TEST_F(AlpacaHostControlTest, StopWaitsAtMostItsTimeAndShutDownJoinsTheRest) {
  // Shortened from the usual two seconds so that the stop gives up quickly on a server that will
  // not end.
  HostDurations().stopWaitMs.store(50);
  server.holdAfterStop = true;
  StartAlpacaHostOnConfiguredPort({});
  ASSERT_TRUE(server.WaitRunning(1));
  // The server does not end until it is let go, yet the stop returns.
  StopAlpacaHost();
  // The answer concerns the current host, not its threads: the old server is still held at this
  // point, as the count of 2 below confirms.
  EXPECT_FALSE(IsAlpacaHostRunning());
  // A new start does not wait for the old server.
  StartAlpacaHostOnConfiguredPort({});
  ASSERT_TRUE(server.WaitRunning(2));
  {
    std::lock_guard lock(server.mutex);
    server.holdAfterStop = false;
  }
  // The held server sleeps on this condition and does not see the changed flag until it is woken.
  server.changed.notify_all();
  StopAlpacaHost();
  // Waits for both threads, the one given up earlier and the one just stopped, so the count read
  // next must be 0.
  WaitForStoppedAlpacaHosts();
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.running, 0);
}

TEST_F(AlpacaHostControlTest, WithoutARunnerTheStartFailsAndIsLogged) {
  ResetLogForTesting();
  // Takes away the runner that the fixture installed. The start is still accepted and then fails
  // on its own, so the caller sees the same outcome as with a server that throws.
  SetAlpacaHostRunner(nullptr);
  StartAlpacaHostOnConfiguredPort({});
  ASSERT_TRUE(WaitNotRunning());
  StopAlpacaHost();
  EXPECT_NE(ReadFileText(GetLogFilePath()).find("Alpaca host failed: "), std::string::npos);
}

}  // namespace
}  // namespace astrovane
