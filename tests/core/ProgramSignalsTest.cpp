#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "core/ProgramSignals.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {

constexpr int kPreviousHandlerCode = 7;
constexpr int kNoStopCode = 3;

volatile sig_atomic_t g_previousHandlerRan = 0;
// A handler the process had before the watcher, for the runs without a stop.
void PreviousHandler(int) { g_previousHandlerRan = 1; }

struct SecondSignalCase {
  const char* name;
  int first;       // 0: no signal before the watcher ends
  bool waitForStop;  // the watcher has turned the first signal into a stop before it ends
  int second;
  int exitCode;  // how the process ends
};
void PrintTo(const SecondSignalCase& c, std::ostream* os) { *os << c.name; }

// The end of the program's exit path, held where the watcher has just ended: a second signal comes
// there, then the process exits as the program does, with 0.
[[noreturn]] void RunExitPath(const SecondSignalCase& c) {
  // With a stop the dispositions before the watcher are the defaults, as in the program: a signal that
  // reached them would end the process by the signal.
  struct sigaction previous {};
  previous.sa_handler = c.first == 0 ? PreviousHandler : SIG_DFL;
  sigemptyset(&previous.sa_mask);
  ::sigaction(SIGINT, &previous, nullptr);
  ::sigaction(SIGTERM, &previous, nullptr);
  {
    Fundamentals::StopOnSignals signals;
    if (c.first != 0) {
      ::raise(c.first);
      const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (c.waitForStop && !signals.Token().stop_requested()) {
        if (std::chrono::steady_clock::now() > cap) std::_Exit(kNoStopCode);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  ::raise(c.second);
  ::raise(c.second);
  // The folder this run of the tests made for itself goes with it.
  std::error_code ec;
  std::filesystem::remove_all(testing::TestRoot(), ec);
  std::exit(g_previousHandlerRan ? kPreviousHandlerCode : 0);
}

class SecondSignal : public ::testing::TestWithParam<SecondSignalCase> {};

// Once a stop came, a further SIGTERM or SIGINT during the rest of the exit path changes nothing: the
// process still ends with 0. Without a stop the handlers from before the watcher are back.
TEST_P(SecondSignal, AtTheEndOfTheExitPath) {
  // A process of its own, started afresh: the watcher's thread must not share a fork with the others.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const SecondSignalCase& c = GetParam();
  EXPECT_EXIT(RunExitPath(c), ::testing::ExitedWithCode(c.exitCode), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SecondSignal,
    ::testing::Values(SecondSignalCase{"TermThenTerm", SIGTERM, true, SIGTERM, 0},
                      SecondSignalCase{"IntThenTerm", SIGINT, true, SIGTERM, 0},
                      SecondSignalCase{"TermThenInt", SIGTERM, true, SIGINT, 0},
                      SecondSignalCase{"TermNotYetSeenByTheWatcherThenTerm", SIGTERM, false, SIGTERM, 0},
                      SecondSignalCase{"NoStopThenTerm", 0, false, SIGTERM, kPreviousHandlerCode},
                      SecondSignalCase{"NoStopThenInt", 0, false, SIGINT, kPreviousHandlerCode}),
    [](const ::testing::TestParamInfo<SecondSignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace astrovane
