#pragma once
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/Startup.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountAstronomy.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/DomeDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::testing {

// The relay against simulated devices: short waits, a mount whose clock shows a fixed date (so the Sun
// and the Moon stand where the tests expect them whatever day they run), and a message box that the
// test answers.
class RelayTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    Fundamentals::ResetLiveStatusKeys();
    ui_ = std::make_shared<ui::FakeUiBridge>();
    ui::InstallUiBridge(ui_);
    auto& d = RelayDurations();
    d.relayPeriodMs = 20;
    d.idlePollIntervalMs = 60;
    d.restartDelayMs = 200;
    d.questionSliceMs = 10;
    Fundamentals::Durations().commandExpireMs = 2000;
    Fundamentals::RestartRequested = false;
    SharedMountStatus().SunWarningOnce = false;
  }

  void TearDown() override {
    relay_.reset();
    ui::InstallUiBridge(nullptr);
    ui_->Stop();
    platform::SetUtcTicksSourceForTesting({});
    platform::SetSteadyMillisecondsSourceForTesting({});
    Fundamentals::RestartRequested = false;
    auto& d = RelayDurations();
    d.relayPeriodMs = 50;
    d.idlePollIntervalMs = 1005;
    d.restartDelayMs = 3000;
    d.questionSliceMs = 50;
    d.idleRecheckMs = 1000;
    LinkTest::TearDown();
  }

  // 2025-01-19 00:00 UTC: the Sun near 20 h, -20 deg, the Moon far from it.
  static constexpr std::int64_t kMountDateMsSinceJ2000 = 790516800000LL;
  static constexpr double kMountJulianDate = 2460694.5;

  struct Place {
    double ra = 0.0;   // degrees
    double dec = 0.0;  // degrees
  };
  // Where the relay sees a body now: the same inputs it computes with (mount clock, reported site).
  static Place BodyNow(int body) {
    Fundamentals::AstronomyState state;
    Fundamentals::UpdateLocalSiderealTime(state);
    Place p;
    Fundamentals::GetSolarSystemBodyPosition(state, body, p.ra, p.dec);
    return p;
  }
  // The slew target, as a client sets it through the mount's queue.
  static void SetTarget(double ra, double dec) {
    ra = ra - 360.0 * std::floor(ra / 360.0);
    const auto raUnits = static_cast<long long>(std::nearbyint(ra * 360000.0)) % 129600000;
    const auto decUnits = static_cast<long long>(std::nearbyint(dec * 360000.0));
    EXPECT_EQ(Alpaca(fmt::format(":SRA{:09}#", raUnits), 1), "1");
    EXPECT_EQ(Alpaca(fmt::format(":Sd{}{:08}#", decUnits < 0 ? '-' : '+', std::llabs(decUnits)), 1), "1");
  }

  // Where a body stands now in altitude and azimuth, by the program's own transform.
  struct Horizontal {
    double altitude = 0.0;
    double azimuth = 0.0;
  };
  static Horizontal HorizontalNow(const Place& place) {
    Fundamentals::AstronomyState state;
    Fundamentals::UpdateLocalSiderealTime(state);
    Fundamentals::EquatorialToHorizontal(state, state.LocalSiderealTime - place.ra, place.dec);
    return {state.ResultAltitude, state.ResultAzimuth};
  }
  // The alt-az target, as a client sets it through the mount's queue.
  static void SetHorizontalTarget(const Horizontal& h) {
    const auto azUnits = static_cast<long long>(std::nearbyint(h.azimuth * 360000.0)) % 129600000;
    const auto altUnits = static_cast<long long>(std::nearbyint(h.altitude * 360000.0));
    EXPECT_EQ(Alpaca(fmt::format(":Sz{:09}#", azUnits), 1), "1");
    EXPECT_EQ(Alpaca(fmt::format(":Sa{}{:08}#", altUnits < 0 ? '-' : '+', std::llabs(altUnits)), 1), "1");
  }
  // Holds the program's steady clock, and with it the mount clock the relay computes with, still from
  // here on: what a test computes is what the relay computes, however slow the machine. (The relay's
  // idle polls stop with it.)
  void HoldSteadyClock() {
    const std::int64_t now = SteadyMilliseconds();
    platform::SetSteadyMillisecondsSourceForTesting([now] { return now; });
  }

  // A simulated mount's clock set to the fixed date; other devices are left alone.
  sim::DeviceSimulator& ConnectMount(std::unique_ptr<sim::SimulatedDevice> device) {
    if (auto* mount = dynamic_cast<sim::MountDevice*>(device.get())) {
      const auto sinceJ2000 = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count() -
                              946728000000LL;
      mountClockOffsetMs_ = kMountDateMsSinceJ2000 - sinceJ2000;
      auto st = mount->GetState();
      st.clockOffsetMs = mountClockOffsetMs_;
      mount->SetState(st);
    }
    auto& sim = AddSimulator(std::move(device));
    UseTcp(CommunicationDevice::Mount, sim.StartTcp());
    EXPECT_TRUE(Fundamentals::ConnectByUser(CommunicationDevice::Mount));
    return sim;
  }
  sim::DeviceSimulator& ConnectMount(int model = 26) { return ConnectMount(std::make_unique<sim::MountDevice>(model)); }
  sim::DeviceSimulator& ConnectDome(int type) {
    auto& sim = AddSimulator(std::make_unique<sim::DomeDevice>(type));
    UseTcp(CommunicationDevice::Dome, sim.StartTcp());
    EXPECT_TRUE(Fundamentals::ConnectByUser(CommunicationDevice::Dome));
    return sim;
  }

  // The Main tab's relay: constructed, startup reads done, and (unless asked not to) running.
  MountDomeRelay& MakeRelay(bool start = true, bool startupReads = true) {
    relay_ = std::make_unique<MountDomeRelay>();
    if (startupReads) relay_->ReadStartupStatus();
    if (start) relay_->Start();
    return *relay_;
  }

  // A request of the Alpaca side.
  static std::string Alpaca(const std::string& command, int length, int timeoutMs = 3000) {
    std::string reply;
    EXPECT_TRUE(InProcessCommandQueue::TrySendByName(kMountCommandQueueName, command, length, nullptr, timeoutMs, reply));
    return reply;
  }

  static std::string Key(const std::string& key) { return Fundamentals::GetSetting(key); }
  static std::string Display(MountText index) { return SharedMountStatus().DisplayStrings.Get(index).value_or("<null>"); }

  std::shared_ptr<ui::FakeUiBridge> ui_;
  std::unique_ptr<MountDomeRelay> relay_;
  // The simulated mount's clock minus the computer's.
  long long mountClockOffsetMs_ = 0;
};

}  // namespace astrovane::testing
