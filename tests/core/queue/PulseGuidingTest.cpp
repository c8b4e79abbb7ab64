/*
 * Exercises the pulse guiding holder that lies between the callers that record guide pulses and
 * the relay that sends them. Start records a pulse for each axis whose duration is not zero and
 * releases the signal, TakePending hands the waiting durations over once, and MarkSent then gives
 * an axis the moment its pulse really ends. IsGuiding and the two estimates work from those
 * records and the time passed in, so the expected values don't depend on the machine's clock. A
 * static current holder lets callers reach the same object without a reference, and tests that
 * create one clear it again.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/queue/InProcessPulseGuiding.h"

namespace astrovane {
namespace {

// Times are passed as 64-bit ticks. The tests add offsets to this fixed base, and failure messages
// print the offset from it.
constexpr std::int64_t T = 638000000000000000LL;
constexpr std::int64_t Ms = 10000;  // ticks per millisecond

// Until MarkSent is called a pulse counts as running for 2000 ms from its start, whatever its
// duration: the 500 ms pulse still guides at 1000 ms and has ended at exactly 2000 ms.
TEST(PulseGuiding, ARecordedPulseRunsForTwoSecondsUntilTheRelayTakesItOnce) {
  auto signal = std::make_shared<CountingSignal>(1000);
  InProcessPulseGuiding p(signal);
  ASSERT_TRUE(p.Start(0, 500, 0, 0, 0, 0, T));
  EXPECT_EQ(signal->Count(), 1);
  EXPECT_TRUE(p.IsGuiding(T + 1000 * Ms));
  EXPECT_FALSE(p.IsGuiding(T + 2000 * Ms));
  // Starting from 9 shows that TakePending writes both outputs, including a 0 for the axis without
  // a pulse. The second call returns false and still sets both to 0, so a caller can't reuse old
  // durations.
  std::int32_t ra = 9, dec = 9;
  ASSERT_TRUE(p.TakePending(ra, dec));
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(dec, 500);
  EXPECT_FALSE(p.TakePending(ra, dec));
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(dec, 0);
}

// With no duration there is nothing to record, so the coordinates and rates passed along aren't
// kept either and the declination estimate stays unavailable.
TEST(PulseGuiding, BothDurationsZeroIsRefusedAndSignalsNothing) {
  auto signal = std::make_shared<CountingSignal>(1000);
  InProcessPulseGuiding p(signal);
  EXPECT_FALSE(p.Start(0, 0, 1, 2, 3, 4, T));
  EXPECT_EQ(signal->Count(), 0);
  EXPECT_FALSE(p.IsGuiding(T));
  double v = 0;
  EXPECT_FALSE(p.EstimateDeclination(T, v));
}

// The rate is in degrees per second and the sign of the duration gives the direction. At 200 ms
// the estimate is 10 - 0.004 * 0.2 = 9.9992.
TEST(PulseGuiding, DeclinationEstimateFollowsThePulseUntilOneSecondAfterItsEnd) {
  InProcessPulseGuiding p(nullptr);
  ASSERT_TRUE(p.Start(0, -500, 0, 10.0, 0, 0.004, T));
  std::int32_t ra = 0, dec = 0;
  ASSERT_TRUE(p.TakePending(ra, dec));
  // The second argument is the end of the pulse, not its start. Movement stops there, so at 1000
  // and at 1500 ms the estimate is 10 - 0.004 * 0.55 = 9.9978, and at 1550 ms, one second after
  // the end, it is gone. A time before the start gives the starting value, 10.0.
  p.MarkSent(false, T + 550 * Ms);
  struct Case {
    std::int64_t at;
    bool available;
    double degrees;
  };
  const std::vector<Case> cases = {
      {T + 200 * Ms, true, 9.9992}, {T + 1000 * Ms, true, 9.9978}, {T + 1500 * Ms, true, 9.9978},
      {T + 1550 * Ms, false, 0},    {T - 10 * Ms, true, 10.0},
  };
  for (const auto& c : cases) {
    double d = -1;
    EXPECT_EQ(p.EstimateDeclination(c.at, d), c.available) << c.at - T;
    if (c.available) {
      EXPECT_NEAR(d, c.degrees, 1e-12) << c.at - T;
    }
  }
  EXPECT_TRUE(p.IsGuiding(T + 549 * Ms));
  EXPECT_FALSE(p.IsGuiding(T + 550 * Ms));
}

// Right ascension is in hours but its rate is in degrees per second, hence the division by 15. One
// second at 0.004 adds about 0.000267 h, so 23.9999 passes 24 and comes out near 0.000167.
TEST(PulseGuiding, RightAscensionEstimateWrapsIntoTheDay) {
  InProcessPulseGuiding p(nullptr);
  ASSERT_TRUE(p.Start(1000, 0, 23.9999, 0, 0.004, 0, T));
  double h = -1;
  ASSERT_TRUE(p.EstimateRightAscension(T + 1000 * Ms, h));
  EXPECT_NEAR(h, 23.9999 + 0.004 / 15 - 24, 1e-9);
  // West runs the other way, and below 0 it wraps to the end of the day.
  ASSERT_TRUE(p.Start(-1000, 0, 0.0001, 0, 0.004, 0, T));
  ASSERT_TRUE(p.EstimateRightAscension(T + 1000 * Ms, h));
  EXPECT_NEAR(h, 24 + 0.0001 - 0.004 / 15, 1e-9);
  // This pulse was not marked as sent, so it ends at 2000 ms and its estimate runs out one second
  // later, at exactly 3000 ms.
  EXPECT_FALSE(p.EstimateRightAscension(T + 3000 * Ms, h));
}

// A zero duration leaves that axis alone, so the 700 ms pulse survives two later declination
// calls, while 300 replaces 200 instead of being added to it.
TEST(PulseGuiding, ALaterPulseReplacesTheOneNotYetSentAndAnIdleAxisKeepsItsPulse) {
  InProcessPulseGuiding p(nullptr);
  ASSERT_TRUE(p.Start(700, 0, 1, 0, 0.004, 0, T));
  ASSERT_TRUE(p.Start(0, 200, 0, 5, 0, 0.004, T + 10 * Ms));
  ASSERT_TRUE(p.Start(0, 300, 0, 5, 0, 0.004, T + 20 * Ms));
  std::int32_t ra = 0, dec = 0;
  ASSERT_TRUE(p.TakePending(ra, dec));
  EXPECT_EQ(ra, 700);
  EXPECT_EQ(dec, 300);
  p.Reset();
  EXPECT_FALSE(p.IsGuiding(T));
  double v = 0;
  EXPECT_FALSE(p.EstimateRightAscension(T, v));
}

// Expects no current holder at the start, so a test that creates one must clear it before it ends.
TEST(PulseGuiding, TheCurrentHolderIsReachedStaticallyAndClearedOnlyByItsOwner) {
  bool guiding = true;
  double v = 0;
  EXPECT_EQ(InProcessPulseGuiding::GetCurrent(), nullptr);
  EXPECT_FALSE(InProcessPulseGuiding::TryIsGuiding(T, guiding));
  EXPECT_FALSE(guiding);
  EXPECT_FALSE(InProcessPulseGuiding::TryGetRightAscension(T, v));

  auto first = InProcessPulseGuiding::CreateCurrent(nullptr);
  auto second = InProcessPulseGuiding::CreateCurrent(nullptr);
  EXPECT_EQ(InProcessPulseGuiding::GetCurrent(), second);
  // The second holder has already replaced the first, so clearing with the first must leave the
  // second in place.
  InProcessPulseGuiding::ClearCurrent(first);
  EXPECT_EQ(InProcessPulseGuiding::GetCurrent(), second);
  second->Start(0, 100, 0, 20.0, 0, 0.01, T);
  EXPECT_TRUE(InProcessPulseGuiding::TryIsGuiding(T + Ms, guiding));
  EXPECT_TRUE(guiding);
  EXPECT_TRUE(InProcessPulseGuiding::TryGetDeclination(T + 1000 * Ms, v));
  // An unsent pulse is estimated by elapsed time, not by its 100 ms duration: 20 + 0.01 * 1 s =
  // 20.01.
  EXPECT_NEAR(v, 20.01, 1e-12);
  InProcessPulseGuiding::ClearCurrent(second);
  EXPECT_EQ(InProcessPulseGuiding::GetCurrent(), nullptr);
}

// Four request threads record pulses while the relay takes them: no pulse is taken with the wrong axis
// or sign, and the last pulse of each axis is never lost (it is what the relay takes last).
TEST(PulseGuiding, RequestThreadsAndTheRelayShareTheHolder) {
  auto signal = std::make_shared<CountingSignal>(1000);
  auto holder = InProcessPulseGuiding::CreateCurrent(signal);
  std::atomic<bool> stop{false};
  std::atomic<std::int32_t> lastRa{0}, lastDec{0};
  std::atomic<int> wrong{0}, taken{0};
  std::thread relay([&] {
    while (!stop.load()) {
      std::int32_t ra = 0, dec = 0;
      // The short wait lets the loop look at the stop flag even when no permit arrives.
      // TakePending runs only after a permit was acquired.
      if (signal->AcquireFor(std::chrono::milliseconds(2)) && holder->TakePending(ra, dec)) {
        ++taken;
        // Odd clients guide in right ascension only (positive), even ones in declination (negative).
        if (ra < 0 || ra > 300 || dec > 0 || dec < -300) ++wrong;
        // One take can carry pulses of both axes, recorded by different clients, so each axis is
        // checked and marked as sent on its own.
        if (ra) {
          lastRa = ra;
          holder->MarkSent(true, T + 100 * Ms);
        }
        if (dec) {
          lastDec = dec;
          holder->MarkSent(false, T + 100 * Ms);
        }
      }
    }
  });
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([c] {
      for (int i = 1; i <= 300; ++i) {
        auto h = InProcessPulseGuiding::GetCurrent();
        // Clients 1 and 3 record +1 to +300 in right ascension, clients 0 and 2 record -1 to -300
        // in declination. The zero for the other axis keeps them from erasing each other's pulses.
        if (h) h->Start(c % 2 ? i : 0, c % 2 ? 0 : -i, 1.0, 2.0, 0.004, 0.004, T);
        bool g = false;
        double v = 0;
        InProcessPulseGuiding::TryIsGuiding(T + i * Ms, g);
        InProcessPulseGuiding::TryGetDeclination(T + i * Ms, v);
      }
    });
  for (auto& t : clients) t.join();
  // Every client's last pulse is its 300 ms one, so that is the last thing recorded on each axis. A
  // generous cap only guards against hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((lastRa.load() != 300 || lastDec.load() != -300) && std::chrono::steady_clock::now() < deadline) {
    // Releases another permit each round, so that the relay looks again at a pulse that is still
    // waiting.
    holder->Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The relay loop ends only on this flag, so it has to be set before the join.
  stop.store(true);
  relay.join();
  EXPECT_EQ(lastRa.load(), 300);
  EXPECT_EQ(lastDec.load(), -300);
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  std::int32_t ra = 0, dec = 0;
  EXPECT_FALSE(holder->TakePending(ra, dec));
  InProcessPulseGuiding::ClearCurrent(holder);
}

}  // namespace
}  // namespace astrovane
