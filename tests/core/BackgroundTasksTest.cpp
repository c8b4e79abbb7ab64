#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/BackgroundTasks.h"

namespace astrovane {
namespace {
using namespace Fundamentals;
using namespace std::chrono_literals;

struct ShutdownFixture : ::testing::Test {
  void TearDown() override { ResumeAfterShutdownForTesting(); }
};

// Shut-down stops what registered, ends the waits of running tasks, joins them and starts nothing new.
TEST_F(ShutdownFixture, StopsRegisteredWorkJoinsTasksAndStartsNothingAfter) {
  std::atomic<int> stops{0};
  ShutdownRegistration relay("test relay", [&] { stops++; });
  ShutdownRegistration gone("ended relay", [&] { stops += 100; });
  gone.Reset();  // an owner that ended before shut-down is not called

  std::promise<void> waiting;
  std::atomic<bool> pauseEndedEarly{false};
  ASSERT_TRUE(StartBackgroundTask([&] {
    waiting.set_value();
    // An hour, unless shut-down comes.
    pauseEndedEarly = !PauseUnlessShuttingDown(1h);
  }));
  waiting.get_future().wait();

  EXPECT_TRUE(ShutDownBackgroundWork(60s));
  EXPECT_EQ(stops.load(), 1);
  EXPECT_TRUE(pauseEndedEarly.load());  // joined, so its result is in
  EXPECT_TRUE(ShutdownBegun());
  bool ran = false;
  EXPECT_FALSE(StartBackgroundTask([&] { ran = true; }));
  JoinBackgroundTasks();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(PauseUnlessShuttingDown(1h));  // returns at once
}

// A task that ignores shut-down does not hold the program: the wait ends at the limit and says so.
TEST_F(ShutdownFixture, WorkThatDoesNotEndIsGivenUpAtTheLimit) {
  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE(StartBackgroundTask([released] { released.wait(); }));
  EXPECT_FALSE(ShutDownBackgroundWork(50ms));
  release.set_value();
}

// A thread whose owner ended on it is joined by the task set once it has ended.
TEST_F(ShutdownFixture, AHandedOverThreadIsJoinedAfterItEnds) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> go;
  auto started = go.get_future().share();
  std::thread t([ended, started] {
    started.wait();
    ended->store(true);
  });
  HandOverThread(std::move(t), ended);
  go.set_value();
  EXPECT_TRUE(ShutDownBackgroundWork(60s));
  EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace astrovane
