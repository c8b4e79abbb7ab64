#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "tests/common/FileText.h"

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

// The log written since start bytes, counted where it holds text.
std::size_t CountInLogSince(std::size_t start, const std::string& text) {
  const std::string log = testing::ReadFileText(GetLogFilePath());
  std::size_t count = 0;
  for (auto at = log.find(text, std::min(start, log.size())); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// A body whose thread the system refuses is kept, not lost and not an error: it is told once, runs on
// the next thread of the set that comes free, or on a thread a later retry gets once the system has
// one again; one still kept at shut-down is dropped unrun and lets go of what it holds, and a shut-down
// refused its helper thread still runs its steps.
TEST_F(ShutdownFixture, ABodyRefusedAThreadIsKeptUntilAThreadCanRunIt) {
  const std::size_t logStart = testing::ReadFileText(GetLogFilePath()).size();
  struct Refused {
    Refused() { RefusedBackgroundThreadStartsForTesting().store(1 << 30); }
    ~Refused() { RefusedBackgroundThreadStartsForTesting().store(0); }
  };
  auto refused = std::make_unique<Refused>();
  // One task of the set holds its thread until released (its own start is the one refusal let through).
  RefusedBackgroundThreadStartsForTesting().store(0);
  std::promise<std::thread::id> busy;
  std::promise<void> release;
  ASSERT_TRUE(StartBackgroundTask([&busy, released = release.get_future().share()] {
    busy.set_value(std::this_thread::get_id());
    released.wait();
  }));
  const std::thread::id busyThread = busy.get_future().get();
  RefusedBackgroundThreadStartsForTesting().store(1 << 30);

  std::promise<std::thread::id> keptRan;
  EXPECT_TRUE(StartBackgroundTask([&] { keptRan.set_value(std::this_thread::get_id()); }, "the first kept body"));
  EXPECT_EQ(KeptBackgroundTasks(), 1u);
  RetryKeptBackgroundTasks();  // still no thread: kept, and not told again
  EXPECT_EQ(KeptBackgroundTasks(), 1u);
  EXPECT_EQ(CountInLogSince(logStart, "WARNING: No thread could be started for the first kept body (Resource "
                                      "temporarily unavailable); it runs once a thread comes free."), 1u);
  release.set_value();
  EXPECT_EQ(keptRan.get_future().get(), busyThread);
  JoinBackgroundTasks();
  EXPECT_EQ(CountInLogSince(logStart, "A thread came free for the first kept body; it runs now."), 1u);

  // No task of the set comes free: a retry once the system has threads again starts it.
  std::promise<void> secondRan;
  EXPECT_TRUE(StartBackgroundTask([&] { secondRan.set_value(); }, "the second kept body"));
  EXPECT_EQ(KeptBackgroundTasks(), 1u);
  RefusedBackgroundThreadStartsForTesting().store(0);
  RetryKeptBackgroundTasks();
  secondRan.get_future().wait();
  EXPECT_EQ(KeptBackgroundTasks(), 0u);
  JoinBackgroundTasks();  // no thread of the set is left to take the next body

  RefusedBackgroundThreadStartsForTesting().store(1 << 30);
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> heldWatch = held;
  std::atomic<bool> thirdRan{false};
  EXPECT_TRUE(StartBackgroundTask([held = std::move(held), &thirdRan] { thirdRan = true; }, "the third kept body"));
  // The shut-down's own helper thread is refused too: its steps run on the caller's thread.
  std::atomic<int> stops{0};
  ShutdownRegistration relay("test relay", [&] { stops++; });
  EXPECT_TRUE(ShutDownBackgroundWork(60s));
  EXPECT_EQ(stops.load(), 1);
  EXPECT_EQ(CountInLogSince(logStart, "WARNING: No thread could be started for the shut-down's steps"), 1u);
  EXPECT_TRUE(heldWatch.expired());
  EXPECT_EQ(KeptBackgroundTasks(), 0u);
  refused.reset();
  RetryKeptBackgroundTasks();
  JoinBackgroundTasks();
  EXPECT_FALSE(thirdRan.load());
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
