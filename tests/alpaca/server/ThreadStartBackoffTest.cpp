// The refusals of thread starts: the pauses before asking again and the log lines, step by step.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alpaca/server/ThreadStartBackoff.h"

namespace astrovane::alpaca {
namespace {

struct Step {
  std::int64_t atMs;
  bool refused;            // else a thread was made
  bool mayTryBefore;       // MayTry at atMs, before the step
  std::int64_t nextTryMs;  // the first time MayTry holds after the step
  std::string line;        // the log line the step answers; empty for none
};

const std::string kFull =
    "The Alpaca server could not start a thread for a waiting request (no room); until that request is "
    "answered or a thread can be had, the other connections of its group wait, and new connections go to "
    "groups that are not waiting, while there are any.";
std::string Count(int n) {
  return "The Alpaca server could not start a thread for a waiting request " + std::to_string(n) +
         " more time(s) since its last message about it.";
}

TEST(ThreadStartBackoff, PausesDoubleToASecondAndTheRefusalsAreCountedOnceAMinute) {
  const std::vector<Step> steps{
      {1000, true, true, 1010, kFull},           // the first refusal, in full
      {1010, true, true, 1030, ""},              // counted, not told
      {1030, true, true, 1070, ""},
      {1070, true, true, 1150, ""},
      {1150, true, true, 1310, ""},
      {1310, true, true, 1630, ""},
      {1630, true, true, 2270, ""},
      {2270, true, true, 3270, ""},              // 1000 ms at most
      {3270, true, true, 4270, ""},
      {60999, true, true, 61999, ""},            // not quite a minute after the full line
      {61000, true, false, 62000, Count(10)},    // asked early (an announced wait): a minute, ten refusals
      {62000, false, true, 0, ""},               // a thread: no pause; nothing untold
      {63000, true, true, 63010, ""},            // a new streak starts the pause again; counted
      {63010, false, true, 0, ""},               // made: the count waits for its minute
      {121000, true, true, 121010, Count(2)},
      {200000, false, true, 0, ""},              // nothing untold
      {200010, true, true, 200020, Count(1)},    // over a minute since the last line: told at once
      {200020, true, true, 200040, ""},
      {260020, false, true, 0, Count(1)},        // made a minute later: the count is told then
  };
  ThreadStartBackoff backoff;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.atMs);
    EXPECT_EQ(backoff.MayTry(step.atMs), step.mayTryBefore);
    const std::optional<std::string> line = step.refused ? backoff.Refused(step.atMs, "no room") : backoff.Started(step.atMs);
    EXPECT_EQ(line.value_or(""), step.line);
    EXPECT_FALSE(backoff.MayTry(step.nextTryMs - 1));
    EXPECT_TRUE(backoff.MayTry(step.nextTryMs));
  }
}

}  // namespace
}  // namespace astrovane::alpaca
