#pragma once
#include "accessories/relay/AccessoryRelay.h"
#include "accessories/relay/RelayLoop.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "platform/Clock.h"
#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/FilterWheelDevice.h"
#include "tests/simulator/FocuserDevice.h"

namespace astrovane::testing {

// Clocks a test drives while it lives: the program clock (the expiry keys) and the steady clock (the
// poll intervals). Nothing then depends on how fast the machine runs.
class ManualClocks {
 public:
  ManualClocks() {
    platform::SetUtcTicksSourceForTesting([this] { return ticks_.load(); });
    platform::SetSteadyMillisecondsSourceForTesting([this] { return steadyMs_.load(); });
  }
  ~ManualClocks() {
    platform::SetUtcTicksSourceForTesting(nullptr);
    platform::SetSteadyMillisecondsSourceForTesting(nullptr);
  }
  ManualClocks(const ManualClocks&) = delete;
  ManualClocks& operator=(const ManualClocks&) = delete;
  void AdvanceProgram(std::int64_t ms) { ticks_ += ms * 10000; }
  void AdvanceSteady(std::int64_t ms) { steadyMs_ += ms; }
  // Past the poll interval of the relays.
  void NextPoll() { AdvanceSteady(accessories::RelayDurations().pollIntervalMs.load() + 1); }

 private:
  std::atomic<std::int64_t> ticks_{CurrentUtcTicks()};
  std::atomic<std::int64_t> steadyMs_{1'000'000};
};

// Links and stores as every link test has them, short relay waits, and the accessory keys cleared.
class AccessoryRelayTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    accessories::RelayDurations().relayPeriodMs = 20;
    accessories::RelayDurations().pollIntervalMs = 1005;
    accessories::RelayDurations().commandExpireMs = 2000;
    Fundamentals::Durations().commandExpireMs = 2000;
    Fundamentals::FocuserFirmwareDate.Set("");
    Fundamentals::RotatorFirmwareDate.Set("");
    Fundamentals::FilterWheelFirmwareDate.Set("");
    for (const char* key : {"ServerReady", "ASCOMConnections", "ExternalLaunched", "FocuserPosition", "FocuserInMotion",
                            "FocuserInMotionCommandExpireTime", "FocuserTemperature", "RotatorPosition",
                            "RotatorDeltaPosition", "RotatorInMotion", "RotatorInMotionCommandExpireTime",
                            "RotatorReversed", "RotatorReversedCommandExpireTime"})
      Fundamentals::SetFocuserSetting(key, "");
    for (const char* key : {"ServerReady", "ASCOMConnections", "ExternalLaunched", "FilterWheelPosition",
                            "FilterWheelInMotion", "FilterWheelInMotionCommandExpireTime"})
      Fundamentals::SetFilterWheelSetting(key, "");
  }
  void TearDown() override {
    Fundamentals::Durations().commandExpireMs = 2000;
    LinkTest::TearDown();
  }

  // A simulated device on a pseudo-terminal, connected as device.
  sim::DeviceSimulator& Connect(std::unique_ptr<sim::SimulatedDevice> device, CommunicationDevice link) {
    auto& sim = AddSimulator(std::move(device));
    sim.StartPty();
    EXPECT_TRUE(Fundamentals::ConnectByUser(link));
    sim.ClearReceived();
    ClearEvents();
    return sim;
  }

  // Connect, with a device of the simulator whose state answers ":FW1#" with firmware.
  template <class Device>
  sim::DeviceSimulator& ConnectWithFirmware(std::unique_ptr<Device> device, CommunicationDevice link,
                                            const std::string& firmware) {
    sim::DeviceSimulator& sim = Connect(std::move(device), link);
    auto state = sim.As<Device>().GetState();
    state.firmware = firmware;
    sim.As<Device>().SetState(state);
    return sim;
  }

  // The end of one row of a table that connects afresh per row: the relay closed, the device
  // disconnected, and its terminal gone (the fake port list keeps the simulator).
  void EndRow(accessories::AccessoryRelay& relay, sim::DeviceSimulator& sim, CommunicationDevice link) {
    relay.Close();
    Fundamentals::DisconnectByUser(link);
    sim.StopPty();
  }
};

}  // namespace astrovane::testing
