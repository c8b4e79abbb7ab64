#pragma once
#include "core/Startup.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/RelayAstronomy.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/DomeDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::testing {

// The relay against simulated devices: short waits, an astronomy whose Sun and Moon the test places, and
// a message box that the test answers.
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
    RelayAstronomy a;
    a.localSiderealTime = [](double, double, double) { return SiderealTimeResult{90.0, 12.5}; };
    a.sunPosition = [this](double, double, double) {
      std::lock_guard lock(astronomyMutex_);
      return sun_;
    };
    a.moonPosition = [this](double, double, double) {
      std::lock_guard lock(astronomyMutex_);
      return moon_;
    };
    a.equatorialToHorizontal = [](double hourAngle, double declination, double, double) {
      return HorizontalPosition{declination / 2, hourAngle < 0 ? hourAngle + 360 : hourAngle};
    };
    InstallRelayAstronomy(std::move(a));
  }

  void TearDown() override {
    relay_.reset();
    ui::InstallUiBridge(nullptr);
    ui_->Stop();
    InstallRelayAstronomy({});
    platform::SetUtcTicksSourceForTesting({});
    platform::SetSteadyMillisecondsSourceForTesting({});
    Fundamentals::RestartRequested = false;
    auto& d = RelayDurations();
    d.relayPeriodMs = 50;
    d.idlePollIntervalMs = 1005;
    d.restartDelayMs = 3000;
    d.questionSliceMs = 50;
    LinkTest::TearDown();
  }

  void PlaceSun(double ra, double dec) {
    std::lock_guard lock(astronomyMutex_);
    sun_ = {ra, dec};
  }
  void PlaceMoon(double ra, double dec) {
    std::lock_guard lock(astronomyMutex_);
    moon_ = {ra, dec};
  }

  sim::DeviceSimulator& ConnectMount(std::unique_ptr<sim::SimulatedDevice> device) {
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
  static std::string Display(std::size_t index) { return SharedMountStatus().DisplayStrings.Get(index).value_or("<null>"); }

  std::shared_ptr<ui::FakeUiBridge> ui_;
  std::unique_ptr<MountDomeRelay> relay_;

 private:
  std::mutex astronomyMutex_;
  EquatorialPosition sun_{300.0, -20.0};
  EquatorialPosition moon_{30.0, 10.0};
};

}  // namespace astrovane::testing
