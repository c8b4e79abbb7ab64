/*
 * Sends HTTP requests to a real server and checks both the answers and the commands that arrive at
 * simulated accessories. Each request passes through the adapter, the queue and a real relay,
 * which writes to the simulator; the relay's polls carry the device's state back into the settings
 * store, from which the tests also read. SetUp therefore builds from the device upwards
 * (simulators, relays, first polls, server), and TearDown takes the server and then the relays
 * down. The table tests run their steps in order on one fixture, so a step may depend on the
 * motion or offset left by an earlier one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "accessories/relay/FilterWheelRelay.h"
#include "accessories/relay/FocuserRotatorRelay.h"
#include "alpaca/devices/AlpacaDeviceCommon.h"
#include "core/link/LinkDurations.h"
#include "tests/accessories/relay/RelayTestSupport.h"
#include "tests/alpaca/devices/DeviceTestSupport.h"

namespace astrovane::testing {
namespace {

using D = CommunicationDevice;
using Fundamentals::GetFilterWheelSetting;
using Fundamentals::GetFocuserSetting;
using Fundamentals::SetFilterWheelSetting;
using Fundamentals::SetFocuserSetting;

// The whole road of a request: HTTP server, adapter, queue, relay, link, simulated device.
class AccessoriesEndToEndTest : public AccessoryRelayTest {
 protected:
  void SetUp() override {
    AccessoryRelayTest::SetUp();
    // Short polling and expiry times keep the tests quick: motion has to end and be polled before
    // a new position can be read.
    accessories::RelayDurations().pollIntervalMs = 30;
    Fundamentals::Durations().commandExpireMs = 300;
    Fundamentals::Durations().moveGateReleaseMaxMs = 10000;
    Fundamentals::Durations().moveGatePollMs = 10;
    alpaca::DeviceDurations().readinessWaitMs = 3000;
    // The simulators answer everything: a reply a loaded machine reads late must not count as missing,
    // or the relays' firmware checks fail and close them before the polls waited for below.
    Fundamentals::LinkDurations().serialConnectedTimeoutMs = 60000;
    focuser_ = &Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser);
    wheel_ = &Connect(std::make_unique<sim::FilterWheelDevice>(8), D::FilterWheel);
    auto focuserState = focuser_->As<sim::FocuserDevice>().GetState();
    // GetState is kept as a local copy here, so the changed moveMs takes effect only through
    // SetState.
    focuserState.moveMs = 100;
    focuser_->As<sim::FocuserDevice>().SetState(focuserState);
    auto wheelState = wheel_->As<sim::FilterWheelDevice>().GetState();
    wheelState.moveMs = 100;
    wheel_->As<sim::FilterWheelDevice>().SetState(wheelState);
    // The upper limit behind the table's focuser moves: 12345 is accepted, 30000 is refused with
    // 1025.
    SetFocuserSetting("FocuserMaxSteps", "20000");
    focuserRelay_ = std::make_unique<accessories::FocuserRotatorRelay>();
    wheelRelay_ = std::make_unique<accessories::FilterWheelRelay>();
    focuserRelay_->Start();
    wheelRelay_->Start();
    // The firmware checks and the first polls.
    ASSERT_TRUE(WaitUntil([&] { return GetFocuserSetting("RotatorPosition") == "0"; }));
    // Both stores must hold a polled position before the server starts; otherwise the first
    // requests could meet a relay still busy with its firmware check.
    ASSERT_TRUE(WaitUntil([&] { return GetFilterWheelSetting("FilterWheelPosition") == "0"; }));
    server_ = std::make_unique<AlpacaServerFixture>();
    // Drops the commands of the start-up, so that a test sees only what its own requests cause.
    focuser_->ClearReceived();
    wheel_->ClearReceived();
  }
  void TearDown() override {
    // The server goes first, while the relays can still answer a request in progress.
    server_.reset();
    focuserRelay_.reset();
    wheelRelay_.reset();
    Fundamentals::Durations().moveGateReleaseMaxMs = 0;
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::Durations().moveGateReleaseMaxMs = 120000;
    Fundamentals::Durations().commandExpireMs = 2000;
    AccessoryRelayTest::TearDown();
  }

  // The device commands received, without the status polls.
  static std::vector<std::string> Commands(sim::DeviceSimulator& sim) {
    // The relays send these polls every 30 ms on their own, so their number depends on timing and
    // would upset the exact comparisons. A new status poll in a relay needs an entry in this
    // filter.
    auto all = sim.ReceivedCommands();
    std::vector<std::string> out;
    for (auto& c : all)
      if (c != ":FI#" && c != ":RI#" && c != ":WP#") out.push_back(c);
    return out;
  }

  // Not owned here: Connect was handed the unique_ptr and returned a reference.
  sim::DeviceSimulator* focuser_ = nullptr;
  sim::DeviceSimulator* wheel_ = nullptr;
  std::unique_ptr<accessories::FocuserRotatorRelay> focuserRelay_;
  std::unique_ptr<accessories::FilterWheelRelay> wheelRelay_;
  std::unique_ptr<AlpacaServerFixture> server_;
};

struct Step {
  std::string verb, path;
  FormParams form;
  // The expected ErrorNumber; 0 means success.
  int error;
  // A floating-point value is compared with a tolerance, other types exactly.
  nlohmann::json value;  // checked when not null
  std::vector<std::string> commands;  // what reached the device, in order, since the step before
  bool afterMotion = false;           // the step waits until the rotator has stopped
};

TEST_F(AccessoriesEndToEndTest, FocuserAndRotatorThroughTheRelay) {
  // Rotator commands carry degrees times 360000 in nine digits: 90 gives 032400000. The sync calls
  // that place 100, an offset of 10, so the relative move by -20 aims at sky 80, which is 70 on
  // the device, or 025200000. Reordering the rows changes these numbers.
  const std::vector<Step> steps = {
      {"PUT", "focuser/0/move", {{"Position", "12345"}}, 0, nullptr, {":FM+012345#"}},
      {"GET", "focuser/0/ismoving", {}, 0, true, {}},
      {"PUT", "focuser/0/move", {{"Position", "30000"}}, 1025, nullptr, {}},
      {"PUT", "focuser/0/halt", {}, 0, nullptr, {":FQ#"}},
      {"GET", "focuser/0/ismoving", {}, 0, false, {}},
      {"PUT", "focuser/0/move", {{"Position", "200"}}, 0, nullptr, {":FM+000200#"}},
      {"PUT", "rotator/0/moveabsolute", {{"Position", "90"}}, 0, nullptr, {":RM032400000#"}},
      {"PUT", "rotator/0/sync", {{"Position", "100"}}, 0, nullptr, {":RY036000000#"}, true},
      {"GET", "rotator/0/position", {}, 0, 100.0, {}},
      {"PUT", "rotator/0/reverse", {{"Reverse", "true"}}, 0, nullptr, {":RR0#"}},
      {"PUT", "rotator/0/move", {{"Position", "-20"}}, 0, nullptr, {":RM025200000#"}},  // sky 80, offset 10
      {"PUT", "rotator/0/halt", {}, 0, nullptr, {":RQ#"}},
      {"PUT", "focuser/0/commandbool", {{"Command", "FZ"}, {"Raw", "false"}}, 0, true, {":FZ#"}},
      {"PUT", "focuser/0/commandblind", {{"Command", ":FR#"}, {"Raw", "true"}}, 1031, nullptr, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.verb + " " + s.path);
    // The error number doubles as the mark of the step that needs a closed relay. That step has to
    // be last, because the relay is not started again.
    if (s.error == 1031) {
      // The panel closes: the focuser's readiness check waits, then refuses.
      alpaca::DeviceDurations().readinessWaitMs = 100;
      focuserRelay_->Close();
      server_->Get("/api/v1/focuser/0/connected");
      server_->Put("/api/v1/focuser/0/connect", {});
    }
    // The sync must meet the finished 90 degrees: pairing 100 with a position on the way there
    // would give an offset other than the 10 that the later move relies on.
    if (s.afterMotion) {
      // The device has arrived and a poll has brought its position into the store.
      ASSERT_TRUE(WaitUntil([&] {
        // One snapshot serves both tests, so the moving flag and the position belong to the same
        // moment.
        const auto device = focuser_->As<sim::FocuserDevice>().GetState();
        return !device.rotatorMoving && GetFocuserSetting("RotatorPosition") == std::to_string(device.rotatorPosition);
      }));
    }
    // Cleared after the waiting and directly before the request, so the list holds this step's
    // commands alone.
    focuser_->ClearReceived();
    const std::string path = "/api/v1/" + s.path;
    const Reply r = s.verb == "GET" ? server_->Get(path) : server_->Put(path, s.form);
    EXPECT_EQ(r.ErrorNumber(), s.error) << r.text;
    if (s.value.is_number_float()) {
      EXPECT_NEAR(r.Value().get<double>(), s.value.get<double>(), 1e-4);
    } else if (!s.value.is_null()) {
      EXPECT_EQ(r.Value(), s.value);
    }
    // The reply may come before the command has reached the device. The result is ignored because
    // the comparison below reports a shortfall with both lists. For a step expecting no command
    // the wait ends at once.
    WaitUntil([&] { return Commands(*focuser_).size() >= s.commands.size(); });
    EXPECT_EQ(Commands(*focuser_), s.commands);
  }
  // The device did what it was told: the unit's own report, read back by the relay's polls.
  const auto device = focuser_->As<sim::FocuserDevice>().GetState();
  // Set by ":RR0#", the command the table expects for Reverse "true".
  EXPECT_TRUE(device.rotatorReversed);
  EXPECT_EQ(device.position, 0);  // ":FZ#" set zero
}

TEST_F(AccessoriesEndToEndTest, PollsBringTheDevicesPositionsBack) {
  EXPECT_EQ(server_->Put("/api/v1/focuser/0/move", {{"Position", "777"}}).ErrorNumber(), 0);
  EXPECT_EQ(server_->Put("/api/v1/rotator/0/movemechanical", {{"Position", "45"}}).ErrorNumber(), 0);
  // Once the motions have ended and their expiry has passed, the polls report them.
  EXPECT_TRUE(WaitUntil([&] {
    return server_->Get("/api/v1/focuser/0/ismoving").Value() == false &&
           server_->Get("/api/v1/rotator/0/ismoving").Value() == false;
  }));
  EXPECT_EQ(server_->Get("/api/v1/focuser/0/position").Value(), 777);
  EXPECT_NEAR(server_->Get("/api/v1/rotator/0/mechanicalposition").Value().get<double>(), 45.0, 1e-4);
  const Reply state = server_->Get("/api/v1/focuser/0/devicestate");
  // ASSERT rather than EXPECT, because the lines below index element 2, which must exist.
  ASSERT_EQ(state.Value().size(), 4u) << state.text;
  EXPECT_EQ(state.Value()[2]["Name"], "Temperature");
  EXPECT_EQ(state.Value()[2]["Value"], 20);
}

TEST_F(AccessoriesEndToEndTest, FilterWheelPositionThroughTheRelay) {
  // Positions count from 0, so eight slots allow 0 to 7 and 8 is refused with 1025, while the
  // default names count from 1. The position reads -1 while the wheel turns, so the third row must
  // follow the move directly.
  const std::vector<Step> steps = {
      {"GET", "filterwheel/0/names", {}, 0, {"1", "2", "3", "4", "5", "6", "7", "8"}, {}},
      {"PUT", "filterwheel/0/position", {{"Position", "4"}}, 0, nullptr, {":WM04#"}},
      {"GET", "filterwheel/0/position", {}, 0, -1, {}},
      {"PUT", "filterwheel/0/position", {{"Position", "8"}}, 1025, nullptr, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.verb + " " + s.path);
    wheel_->ClearReceived();
    const std::string path = "/api/v1/" + s.path;
    const Reply r = s.verb == "GET" ? server_->Get(path) : server_->Put(path, s.form);
    EXPECT_EQ(r.ErrorNumber(), s.error) << r.text;
    if (!s.value.is_null()) {
      EXPECT_EQ(r.Value(), s.value);
    }
    // Compared without waiting, unlike the focuser test: the command must have reached the wheel
    // by the time the reply is here.
    EXPECT_EQ(Commands(*wheel_), s.commands);
  }
  EXPECT_TRUE(WaitUntil([&] { return server_->Get("/api/v1/filterwheel/0/position").Value() == 4; }));
}

// Rotator and focuser count their clients in the same store, hence 2 after one connect each, while
// the wheel has its own. Disconnecting the rotator lowers the shared count to 1 and must leave the
// focuser connected.
TEST_F(AccessoriesEndToEndTest, RotatorAndFocuserShareOneClientCount) {
  server_->Put("/api/v1/rotator/0/connect", {});
  server_->Put("/api/v1/focuser/0/connected", {{"Connected", "true"}});
  server_->Put("/api/v1/filterwheel/0/connect", {});
  EXPECT_EQ(GetFocuserSetting("ASCOMConnections"), "2");
  EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), "1");
  server_->Put("/api/v1/rotator/0/disconnect", {});
  EXPECT_EQ(GetFocuserSetting("ASCOMConnections"), "1");
  EXPECT_EQ(server_->Get("/api/v1/focuser/0/connected").Value(), true);
  EXPECT_EQ(server_->Get("/api/v1/rotator/0/connected").Value(), false);
}

TEST_F(AccessoriesEndToEndTest, ManyClientsAtOnce) {
  // Moves pass the gate one after the other: keep each short.
  Fundamentals::Durations().commandExpireMs = 100;
  // Both times have to shrink: the motion itself to 20 ms and, above, the expiry of a command to
  // 100 ms.
  auto state = focuser_->As<sim::FocuserDevice>().GetState();
  state.moveMs = 20;
  focuser_->As<sim::FocuserDevice>().SetState(state);
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&, i] {
      for (int k = 0; k < 6; ++k) {
        Reply r;
        // Spreads the 16 * 6 = 96 requests evenly over four kinds, 24 each. The targets stay in
        // range: wheel positions 0 to 5, focuser positions up to 1504 against a maximum of 20000.
        switch ((i + k) % 4) {
          case 0: r = server_->Get("/api/v1/focuser/0/position"); break;
          case 1: r = server_->Put("/api/v1/filterwheel/0/position", {{"Position", std::to_string(k % 8)}}); break;
          case 2: r = server_->Get("/api/v1/rotator/0/devicestate"); break;
          default:
            r = server_->Put("/api/v1/focuser/0/move", {{"Position", std::to_string(100 * i + k)}});
            break;
        }
        if (r.status != 200 || r.ErrorNumber() != 0) {
          ++failures;
          ADD_FAILURE() << r.status << " " << r.text;
        }
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Every move reached the focuser, one at a time through the move gate.
  const auto received = focuser_->ReceivedCommands();
  // 24 is the default branch's quarter of the 96 requests. A smaller count would mean that a move
  // was answered with success but never sent. Changing the loops changes this number.
  EXPECT_EQ(std::count_if(received.begin(), received.end(), [](const std::string& c) { return c.rfind(":FM", 0) == 0; }),
            24);
}

}  // namespace
}  // namespace astrovane::testing
