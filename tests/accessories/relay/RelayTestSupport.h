#pragma once
#include "accessories/relay/RelayLoop.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/FilterWheelDevice.h"
#include "tests/simulator/FocuserDevice.h"

namespace astrovane::testing {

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
};

}  // namespace astrovane::testing
