#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "accessories/relay/FilterWheelRelay.h"
#include "accessories/relay/FocuserRotatorRelay.h"
#include "core/BackgroundTasks.h"
#include "core/link/LinkDurations.h"
#include "platform/Clock.h"
#include "tests/accessories/relay/RelayTestSupport.h"

namespace astrovane::testing {
namespace {

using accessories::FilterWheelRelay;
using accessories::FocuserRotatorRelay;
using D = CommunicationDevice;

using RelaySequenceTest = AccessoryRelayTest;

// An owner that ends its relay from one of the relay's own hooks, on the relay's thread: the relay logs
// it, its thread ends after that pass, and nothing of the ended relay is touched (the sanitizer build
// would report it).
TEST_F(RelaySequenceTest, ARelayEndedOnItsOwnThreadLogsAndEndsCleanly) {
  struct Case {
    const char* name;
    bool focuser;
    bool fromPoll;  // ended in the display hook of a poll, else in the close request
  };
  const Case cases[] = {{"focuser/rotator relay", true, true},
                        {"focuser/rotator relay", true, false},
                        {"filter-wheel relay", false, true},
                        {"filter-wheel relay", false, false}};
  // Every row needs the firmware check to pass: a reply that a loaded machine delivers late must not
  // count as missing, or the check closes the relay before the poll this test ends it in.
  Fundamentals::LinkDurations().serialConnectedTimeoutMs = 60000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fromPoll ? " in a poll" : " in its close"));
    auto& sim = c.focuser ? Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser)
                          : Connect(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel);
    const int before = CountInLog(std::string("ERROR: The ") + c.name + " was destroyed by its own thread");
    std::mutex ownerMutex;  // the owner's own guard of its pointer
    std::unique_ptr<accessories::AccessoryRelay> relay;
    std::atomic<bool> ended{false};
    auto end = [&] {
      std::unique_ptr<accessories::AccessoryRelay> dying;
      {
        std::lock_guard lock(ownerMutex);
        dying = std::move(relay);
      }
      dying.reset();
      ended = true;
    };
    std::function<void()> inPoll = c.fromPoll ? std::function<void()>(end) : nullptr;
    std::function<void()> inClose = c.fromPoll ? nullptr : std::function<void()>(end);
    {
      std::lock_guard lock(ownerMutex);
      if (c.focuser)
        relay = std::make_unique<FocuserRotatorRelay>(accessories::FocuserRotatorRelayHooks{inPoll, inPoll, inClose});
      else
        relay = std::make_unique<FilterWheelRelay>(accessories::FilterWheelRelayHooks{inPoll, inClose});
      relay->Start();
    }
    // The close request comes once the device is gone.
    if (!c.fromPoll) {
      ASSERT_TRUE(WaitUntil([&] { return sim.CountReceived(":FW1#") == 1; }));
      Fundamentals::ClearConnected(c.focuser ? D::Focuser : D::FilterWheel);
    }
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, 60000));
    EXPECT_TRUE(WaitUntil([&] {
      return CountInLog(std::string("ERROR: The ") + c.name + " was destroyed by its own thread") == before + 1;
    }));
    EXPECT_EQ(Fundamentals::GetFocuserSetting("ServerReady") == "1" || Fundamentals::GetFilterWheelSetting("ServerReady") == "1",
              false);
    // The handed-over thread is joined like every background task.
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::DisconnectByUser(c.focuser ? D::Focuser : D::FilterWheel);
    sim.StopPty();
  }
}

// The idle polls count their interval on the steady clock: a step of the system time backwards
// neither stops them nor makes them come early.
TEST_F(RelaySequenceTest, IdlePollsFollowTheSteadyClockNotTheSystemTime) {
  std::atomic<std::int64_t> steady{1'000'000};
  std::atomic<std::int64_t> ticks{CurrentUtcTicks()};
  platform::SetSteadyMillisecondsSourceForTesting([&] { return steady.load(); });
  platform::SetUtcTicksSourceForTesting([&] { return ticks.load(); });
  auto& sim = Connect(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel);
  {
    FilterWheelRelay relay;
    relay.OnRelayTimerElapsed(false);  // the firmware check
    relay.OnRelayTimerElapsed(false);  // the first idle pass polls at once
    EXPECT_EQ(sim.CountReceived(":WP#"), 1);
    ticks -= 3600LL * 10'000'000;  // the system time goes back an hour
    steady += 1000;
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(sim.CountReceived(":WP#"), 1);  // not yet: 1000 ms
    steady += 6;
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(sim.CountReceived(":WP#"), 2);
    ticks += 7200LL * 10'000'000;  // and forward two hours: no extra poll
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(sim.CountReceived(":WP#"), 2);
  }
  platform::SetSteadyMillisecondsSourceForTesting(nullptr);
  platform::SetUtcTicksSourceForTesting(nullptr);
}

// Shut-down closes a relay that its panel has not closed yet and joins its thread.
TEST_F(RelaySequenceTest, ShutdownClosesARelayStillRunning) {
  Connect(std::make_unique<sim::FocuserDevice>(false), D::Focuser);
  FocuserRotatorRelay relay;
  relay.Start();
  EXPECT_TRUE(Fundamentals::ShutDownBackgroundWork(std::chrono::seconds(60)));
  EXPECT_TRUE(relay.IsClosed());
  EXPECT_EQ(Fundamentals::GetFocuserSetting("ServerReady"), "0");
  Fundamentals::ResumeAfterShutdownForTesting();
}

}  // namespace
}  // namespace astrovane::testing
