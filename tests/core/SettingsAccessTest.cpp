#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/BackgroundTasks.h"
#include "core/LongWait.h"
#include "core/Settings.h"
#include "platform/Clock.h"

namespace astrovane {
namespace {
using namespace Fundamentals;

constexpr std::int64_t kTicksJ2000 = 630823248000000000LL;  // Julian ms 211813488000000

struct SettingsFixture : ::testing::Test {
  void SetUp() override {
    OpenStores();
    now = kTicksJ2000;
    platform::SetUtcTicksSourceForTesting([this] { return now.load(); });
  }
  void TearDown() override {
    platform::SetUtcTicksSourceForTesting(nullptr);
    JoinBackgroundTasks();
  }
  std::atomic<std::int64_t> now{0};
};

TEST(SettingsClosed, StoresNotOpenReadEmptyAndIgnoreWrites) {
  CloseStoresForTesting();
  SetSetting("X", "1");
  EXPECT_EQ(GetSetting("X"), "");
  EXPECT_EQ(GetFocuserSetting("X"), "");
  EXPECT_EQ(GetFilterWheelSetting("X"), "");
  OpenStores();
}

TEST_F(SettingsFixture, EachAccessorUsesItsStore) {
  SetSetting(false, "Where", "mount");
  SetSetting(true, "Where", "general");
  SetFocuserSetting("Where", "focuser");
  SetFilterWheelSetting("Where", "wheel");
  EXPECT_EQ(GetSetting(false, "Where"), "mount");
  EXPECT_EQ(GetSetting(true, "Where"), "general");
  EXPECT_EQ(GetFocuserSetting("Where"), "focuser");
  EXPECT_EQ(GetFilterWheelSetting("Where"), "wheel");
  EXPECT_NE(MountStore()->JsonPath().find("/Velsant Astrovane Nex/VelsantMount.json"), std::string::npos);
  EXPECT_NE(GeneralStore()->JsonPath().find("/Velsant/Velsant.json"), std::string::npos);
}

TEST_F(SettingsFixture, MountSlewingCombinesAxes) {
  struct Case {
    const char* current;
    int ra, dec;
    const char* expected;
  };
  const Case cases[] = {{"01", 1, 9, "11"}, {"1", 1, 9, "10"},  {"10", 9, 9, "10"},
                        {"11", 0, 1, "01"}, {"10", -1, 0, "10"}, {"01", 9, 0, "00"}};
  for (const auto& c : cases) {
    SetSetting("MountSlewing", c.current);
    now = kTicksJ2000 + 10000 * 5;
    SetMountSlewing(c.ra, c.dec);
    EXPECT_EQ(GetSetting("MountSlewing"), c.expected) << c.current << " " << c.ra << "," << c.dec;
    EXPECT_EQ(GetSetting("MountSlewingCommandExpireTime"), "211813488002005");
  }
}

TEST_F(SettingsFixture, LiveStatusWritersSetTheCompanion) {
  SetMountTracking(true);
  EXPECT_EQ(GetSetting("MountTracking"), "1");
  EXPECT_EQ(GetSetting("MountTrackingCommandExpireTime"), "211813488002000");
  ClearMountParked();
  EXPECT_EQ(GetSetting("MountParked"), "0");
  SetRotatorReversed(true);
  EXPECT_EQ(GetFocuserSetting("RotatorReversed"), "1");
  EXPECT_EQ(GetFocuserSetting("RotatorReversedCommandExpireTime"), "211813488002000");
}

// A poll writes only over a claim that has passed: a companion time strictly before its now. What a
// companion without a time means is the caller's choice.
TEST_F(SettingsFixture, WriteUnlessClaimedHonoursTheCompanion) {
  constexpr std::int64_t kNow = 211813488000000;
  using W = CompanionWithoutTime;
  struct Case {
    std::string companion;
    W withoutTime;
    bool written;
  };
  const Case cases[] = {{"211813487999999", W::Claims, true}, {"211813488000000", W::Claims, false},
                        {"211813488000001", W::Claims, false}, {"0", W::Claims, true},
                        {"", W::Claims, false},               {"abc", W::Claims, false},
                        {"", W::Lapsed, true},                {"abc", W::Lapsed, true},
                        {"211813488000001", W::Lapsed, false}};
  ProfileSettingsStore* store = FocuserStore();
  for (const auto& c : cases) {
    store->Set("FocuserInMotion", "1");
    store->Set("FocuserInMotionCommandExpireTime", c.companion);
    WriteUnlessClaimed(store, "FocuserInMotion", "0", kNow, c.withoutTime);
    EXPECT_EQ(store->Get("FocuserInMotion"), c.written ? "0" : "1") << "'" << c.companion << "'";
    EXPECT_EQ(store->Get("FocuserInMotionCommandExpireTime"), c.companion);
  }
}

TEST_F(SettingsFixture, IsInMotionFollowsKeyAndCompanion) {
  struct Case {
    const char* key;
    std::string companion;
    bool expected;
  };
  const Case cases[] = {{"1", "0", true},
                        {"0", "211813488001500", true},
                        {"0", "211813487999999", false},
                        {"0", "abc", false},
                        {"0", " 211813488001500 ", true},
                        {"0", "0", false}};
  for (const auto& c : cases) {
    SetFocuserSetting("FocuserInMotion", c.key);
    SetFocuserSetting("FocuserInMotionCommandExpireTime", c.companion);
    EXPECT_EQ(IsInMotion(true), c.expected) << c.key << " " << c.companion;
  }
  SetFocuserSetting("RotatorInMotion", "1");
  EXPECT_TRUE(IsInMotion(false));
}

// Another writer replaces the value right after the setter's write: no read-back ever sees it, the
// setter gives up after its confirm time, and it does not write again, so the other value stays.
TEST_F(SettingsFixture, ConfirmedWriteGivesUpAfterItsTime) {
  Durations().confirmMs = 100;
  const std::string path = MountStore()->JsonPath();
  // A second store on the same file, as another process would have it.
  auto& other = ProfileSettingsStore::Open(path.substr(0, path.rfind('/')) + "/./", "VelsantMount");
  ASSERT_NE(&other, MountStore());
  int writesBetween = 0;
  SetBeforeConfirmHookForTesting([&] {
    ++writesBetween;
    other.Set("Contested", "theirs");
  });
  SetSetting("Contested", "mine");
  SetBeforeConfirmHookForTesting(nullptr);
  Durations().confirmMs = 500;
  EXPECT_EQ(writesBetween, 1);
  EXPECT_EQ(GetSetting("Contested"), "theirs") << "the setter wrote its value again after giving up";
  EXPECT_EQ(other.Get("Contested"), "theirs");

  // Without the other writer the same write confirms and holds.
  SetSetting("Contested", "mine");
  EXPECT_EQ(GetSetting("Contested"), "mine");
  EXPECT_EQ(other.Get("Contested"), "mine");
}

// Zero and negative waits do not wait: they return (a hang would be caught by the cap), and no bound on
// their time is asserted. A positive wait lasts at least its time.
TEST_F(SettingsFixture, WaitMillisecondsWaits) {
  for (double ms : {0.0, -5.0}) {
    auto done = std::async(std::launch::async, [ms] { WaitMilliseconds(ms); });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << ms;
  }
  const auto start = std::chrono::steady_clock::now();
  WaitMilliseconds(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(SettingsFixture, ExclusiveMovesWaitForTheDeviceToStop) {
  platform::SetUtcTicksSourceForTesting(nullptr);
  Durations().moveGatePollMs = 5;
  // Both devices idle, whatever an earlier test of this program left in the store.
  for (const char* key : {"FocuserInMotion", "FocuserInMotionCommandExpireTime", "RotatorInMotion",
                          "RotatorInMotionCommandExpireTime"})
    SetFocuserSetting(key, "0");
  std::atomic<int> order{0};
  int firstRan = -1;
  int secondRan = -1;
  using R = MoveGateResult;
  ASSERT_EQ(RunExclusiveMove(true, [&] {
    firstRan = order++;
    SetFocuserSetting("FocuserInMotion", "1");
  }), R::Ran);
  std::thread second([&] { RunExclusiveMove(false, [&] { secondRan = order++; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(secondRan, -1);  // still waiting: the focuser moves
  SetFocuserSetting("FocuserInMotion", "0");
  second.join();
  EXPECT_EQ(firstRan, 0);
  EXPECT_EQ(secondRan, 1);
  JoinBackgroundTasks();

  // A gate that cannot be had in time: the move does not run and the caller learns it.
  SetFocuserSetting("FocuserInMotion", "1");
  ASSERT_EQ(RunExclusiveMove(true, [] {}), R::Ran);
  Durations().moveGateWaitMs = 50;
  bool ran = false;
  EXPECT_EQ(RunExclusiveMove(true, [&] { ran = true; }), R::Busy);
  EXPECT_FALSE(ran);
  SetFocuserSetting("FocuserInMotion", "0");
  JoinBackgroundTasks();
  Durations().moveGateWaitMs = 240000;
  Durations().moveGatePollMs = 100;

  // An action that throws frees the gate at once.
  EXPECT_THROW(RunExclusiveMove(true, [] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(RunExclusiveMove(true, [] {}), R::Ran);
  JoinBackgroundTasks();
}

// A move waiting for the gate gives up as soon as the host stops, not after the full wait.
TEST_F(SettingsFixture, AStoppingHostEndsTheWaitForTheMoveGate) {
  platform::SetUtcTicksSourceForTesting(nullptr);
  Durations().moveGatePollMs = 5;
  SetFocuserSetting("FocuserInMotion", "1");
  ASSERT_EQ(RunExclusiveMove(true, [] {}), MoveGateResult::Ran);  // the gate stays taken: the focuser moves
  std::stop_source host;
  std::promise<MoveGateResult> waiting;
  bool ran = false;
  std::thread mover([&] { waiting.set_value(RunExclusiveMove(false, [&] { ran = true; }, host.get_token())); });
  auto result = waiting.get_future();
  // The wait is up to 240 s; whatever it has reached, a stop ends it.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  host.request_stop();
  EXPECT_EQ(result.get(), MoveGateResult::Stopped);
  mover.join();
  EXPECT_FALSE(ran);
  // A stop that came before the call refuses at once too.
  EXPECT_EQ(RunExclusiveMove(true, [&] { ran = true; }, host.get_token()), MoveGateResult::Stopped);
  EXPECT_FALSE(ran);
  SetFocuserSetting("FocuserInMotion", "0");
  JoinBackgroundTasks();
  Durations().moveGatePollMs = 100;
}

// Every thread start of the task set fails while it lives, as a process limit makes them fail.
struct RefusedTaskThreads {
  static constexpr int kMany = 1 << 30;
  RefusedTaskThreads() { RefusedBackgroundThreadStartsForTesting().store(kMany); }
  ~RefusedTaskThreads() { RefusedBackgroundThreadStartsForTesting().store(0); }
  static bool NoneAsked() { return RefusedBackgroundThreadStartsForTesting().load() == kMany; }
};

// Told when its thread begins a long wait: a mover has found the gate taken.
struct GateWaitWatch : LongWaitOwner {
  void BeginLongWait() override {
    if (!told.exchange(true)) began.set_value();
  }
  std::stop_token Stopping() const override { return stop.get_token(); }
  std::atomic<bool> told{false};
  std::promise<void> began;
  std::stop_source stop;
};

// With no thread to be had, a move that was sent is answered as sent, and the next focuser or rotator
// move waits while the first one's device reads as moving (its key, then its companion's time on the
// program clock), or until the release cap has passed for a device that never reads still. The gate
// asks for no thread at all.
TEST_F(SettingsFixture, UnderRefusedThreadsAMoveIsAnsweredAsSentAndTheNextWaitsUntilItEnds) {
  using namespace std::chrono_literals;
  using R = MoveGateResult;
  Durations().moveGatePollMs = 1;
  RefusedTaskThreads refused;
  struct Case {
    bool firstFocuser;
    bool deviceStops;  // else the cap frees the gate
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.firstFocuser) + std::to_string(c.deviceStops));
    for (const char* key : {"FocuserInMotion", "FocuserInMotionCommandExpireTime", "RotatorInMotion",
                            "RotatorInMotionCommandExpireTime"})
      SetFocuserSetting(key, "0");
    Durations().moveGateReleaseMaxMs = c.deviceStops ? 120000 : 30;
    const std::string key = c.firstFocuser ? "FocuserInMotion" : "RotatorInMotion";
    std::vector<std::string> order;
    // The action queues the move; the device's status then says it moves, as the relay's prediction does.
    EXPECT_EQ(RunExclusiveMove(c.firstFocuser, [&] {
      order.push_back("first");
      SetFocuserSetting(key, "1");
    }), R::Ran);
    GateWaitWatch watch;
    auto second = std::async(std::launch::async, [&] {
      SetLongWaitOwner(&watch);
      const R result = RunExclusiveMove(!c.firstFocuser, [&] { order.push_back("second"); });
      SetLongWaitOwner(nullptr);
      return result;
    });
    if (c.deviceStops) {
      watch.began.get_future().wait();
      // The device moves, then only its companion says so: the mover keeps looking and waits.
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
      SetFocuserSetting(key + "CommandExpireTime", "211813488001000");
      SetFocuserSetting(key, "0");
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
      now = kTicksJ2000 + 10000LL * 1001;  // past the companion
    }
    EXPECT_EQ(second.get(), R::Ran);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    now = kTicksJ2000;
  }
  EXPECT_TRUE(RefusedTaskThreads::NoneAsked());
  Durations().moveGateReleaseMaxMs = 120000;
  Durations().moveGatePollMs = 100;
  SetFocuserSetting("FocuserInMotion", "0");
}

// Shut-down frees the gate of a move still turning and starts no new release.
TEST_F(SettingsFixture, ShutdownEndsTheMoveGateRelease) {
  platform::SetUtcTicksSourceForTesting(nullptr);
  SetFocuserSetting("FocuserInMotion", "1");
  ASSERT_EQ(RunExclusiveMove(true, [] {}), MoveGateResult::Ran);
  EXPECT_TRUE(ShutDownBackgroundWork(std::chrono::seconds(60)));
  EXPECT_FALSE(StartBackgroundTask([] {}));
  // The gate is free again although the focuser still reads moving.
  Durations().moveGateWaitMs = 60000;
  EXPECT_EQ(RunExclusiveMove(true, [] {}), MoveGateResult::Ran);  // its release is not started: freed at once
  EXPECT_EQ(RunExclusiveMove(true, [] {}), MoveGateResult::Ran);
  ResumeAfterShutdownForTesting();
  Durations().moveGateWaitMs = 240000;
  SetFocuserSetting("FocuserInMotion", "0");
}

}  // namespace
}  // namespace astrovane
