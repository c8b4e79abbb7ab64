/*
 * Checks that repeated failures are logged once per place and message until the place is cleared,
 * and that the number of different messages is limited. Both tests raise failures through Fail and
 * count lines in the log file. They delete that file first so that counts start at zero, and clear
 * their places at the end so that no remembered failure reaches another test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/FailureLog.h"
#include "core/Log.h"
#include "tests/common/FileText.h"

namespace astrovane {
namespace {
using namespace Fundamentals;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// LogFailure gets only the place and finds the exception as the one being handled, so it must be
// called inside the catch.
void Fail(const std::string& place, const std::string& message) {
  try {
    throw std::runtime_error(message);
  } catch (...) {
    LogFailure(place);
  }
}

TEST(FailureLog, EachKindOnceUntilThePlaceWorksAgain) {
  ResetLogForTesting();
  std::filesystem::remove(GetLogFilePath());
  for (int i = 0; i < 5; ++i) Fail("Test relay pass", "link lost");
  Fail("Test relay pass", "bad\nreply");
  Fail("Other place", "link lost");
  std::string log = testing::ReadFileText(GetLogFilePath());
  EXPECT_EQ(Count(log, "ERROR: Test relay pass failed: std::runtime_error: link lost"), 1u) << log;
  // The line break appears as a backslash and an n, which keeps the entry on one line.
  EXPECT_EQ(Count(log, "ERROR: Test relay pass failed: std::runtime_error: bad\\nreply"), 1u) << log;
  EXPECT_EQ(Count(log, "ERROR: Other place failed: std::runtime_error: link lost"), 1u) << log;

  ClearFailure("Test relay pass");
  Fail("Test relay pass", "link lost");
  Fail("Other place", "link lost");  // not cleared: still quiet
  log = testing::ReadFileText(GetLogFilePath());
  // One line from the first five failures and one after the clearing make 2.
  EXPECT_EQ(Count(log, "ERROR: Test relay pass failed: std::runtime_error: link lost"), 2u) << log;
  EXPECT_EQ(Count(log, "ERROR: Other place failed"), 1u) << log;
  ClearFailure("Test relay pass");
  ClearFailure("Other place");
}

TEST(FailureLog, MessagesThatChangeEveryTimeStopAfterAFewKinds) {
  ResetLogForTesting();
  std::filesystem::remove(GetLogFilePath());
  for (int i = 0; i < 50; ++i) Fail("Counting place", "attempt " + std::to_string(i));
  const std::string log = testing::ReadFileText(GetLogFilePath());
  // Of 50 different messages only the first few kinds are written, 4 lines in all.
  EXPECT_EQ(Count(log, "ERROR: Counting place failed"), 4u) << log;
  ClearFailure("Counting place");
}

}  // namespace
}  // namespace astrovane
