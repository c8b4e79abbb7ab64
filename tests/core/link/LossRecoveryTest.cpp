#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/FocuserDevice.h"
#include "tests/simulator/MountDevice.h"
#include "platform/Clock.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;
using D = CommunicationDevice;
using sim::Fault;
using sim::FaultKind;

class LossRecoveryTest : public LinkTest {
 protected:
  // A mount connected over TCP to a simulator.
  sim::DeviceSimulator& ConnectTcpMount() {
    auto& sim = AddSimulator(std::make_unique<sim::MountDevice>(26));
    port_ = sim.StartTcp();
    UseTcp(D::Mount, port_);
    EXPECT_TRUE(ConnectByUser(D::Mount));
    ClearEvents();
    return sim;
  }
  CommunicationChannel& Mount() { return GetChannel(D::Mount); }
  int port_ = 0;
};

TEST_F(LossRecoveryTest, APeerThatClosesIsDeclaredLostAfterTheGraceAndReconnectsWhenItComesBack) {
  auto& sim = ConnectTcpMount();
  // What a relay or window sees when the device is reported gone: a link being won back.
  auto recoveringWhenGone = std::make_shared<std::atomic<int>>(-1);
  struct Handler {
    std::int64_t token;
    ~Handler() { RemoveConnectionStateChangedHandler(token); }
  } handler{AddConnectionStateChangedHandler([recoveringWhenGone](D d, bool connected) {
    if (d == D::Mount && !connected) *recoveringWhenGone = GetChannel(D::Mount).Recovering.load() ? 1 : 0;
  })};
  sim.UnplugTcp();
  EXPECT_EQ(SendCommandAndReceive(D::Mount, ":GEP#", 21), std::string(21, ' '));
  EXPECT_EQ(Mount().LossMessage(), "ERROR: Communication lost. Device disconnected.");
  EXPECT_EQ(CountInLog("Mount communication loss detected. Waiting 300 ms before disconnect."), 1);
  EXPECT_TRUE(MountConnected.load());  // not yet: the grace runs

  // The grace task declares the loss and starts the loop on its own thread: wait for each step.
  ASSERT_TRUE(WaitUntil([&] { return Mount().Recovering.load(); }));
  EXPECT_TRUE(WaitUntil([&] { return !MountConnected.load(); }));
  EXPECT_TRUE(WaitUntil([&] { return Events() == std::vector<std::string>{"Mount:false"}; }));
  EXPECT_EQ(recoveringWhenGone->load(), 1);
  EXPECT_TRUE(WaitUntil([&] { return CountInLog("Mount reconnect retry loop started.") == 1; }));
  EXPECT_EQ(CountInLog("\r\nERROR: Communication lost. Device disconnected."), 0);  // lines carry a time
  EXPECT_EQ(CountInLog(" ERROR: Communication lost. Device disconnected.\r\n"), 1);
  ASSERT_TRUE(WaitUntil([&] { return CountInLog("Mount reconnect attempt 2 of 60.") == 1; }));
  // While the loop runs the windows still see the device as there.
  EXPECT_TRUE(GetStatistics(D::Mount).Active);

  sim.StartTcp(port_);
  ASSERT_TRUE(WaitUntil([&] { return MountConnected.load(); }));
  ASSERT_TRUE(WaitUntil([&] { return !Mount().Recovering.load(); }));
  EXPECT_EQ(CountInLog("Mount reconnected."), 1);
  EXPECT_FALSE(Mount().Lost.load());
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:false", "Mount:true"}));
  EXPECT_EQ(GetStatistics(D::Mount).TransmitCount, 0);  // reset by the reconnection
  EXPECT_EQ(SendCommandAndReceive(D::Mount, ":FW2#", 13), "240315240315#");
}

TEST_F(LossRecoveryTest, TenBadRepliesStartTheLossCheckAndALastingRunIsDeclared) {
  auto& sim = ConnectTcpMount();
  Fault garbage;
  garbage.kind = FaultKind::Garbage;
  garbage.times = -1;
  sim.AddFault(garbage);
  for (int i = 0; i < 9; ++i) SendCommandAndReceive(D::Mount, ":GLS#", 24);
  EXPECT_EQ(Mount().LossStartMs.load(), 0);
  SendCommandAndReceive(D::Mount, ":GLS#", 24);
  EXPECT_NE(Mount().LossStartMs.load(), 0);
  EXPECT_EQ(Mount().LossMessage(), "ERROR: Too many communication errors. Device disconnected.");
  // The grace task marks the link lost, logs, raises the event and starts the loop, in that order.
  ASSERT_TRUE(WaitUntil([&] { return Mount().Recovering.load(); }));
  EXPECT_EQ(CountInLog(" ERROR: Too many communication errors. Device disconnected.\r\n"), 1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:false"}));
  // The device answers garbage to the identification too; once it is sane again the loop gets it back.
  sim.ClearFaults();
  ASSERT_TRUE(WaitUntil([&] { return MountConnected.load() && !Mount().Recovering.load(); }));
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:false", "Mount:true"}));
}

TEST_F(LossRecoveryTest, AStillListedSerialPortIsNeverGivenUp) {
  auto& sim = AddSimulator(std::make_unique<sim::FocuserDevice>(false));
  sim.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Focuser));
  Fault garbage;
  garbage.kind = FaultKind::Garbage;
  garbage.times = -1;
  sim.AddFault(garbage);
  for (int i = 0; i < 12; ++i) SendCommandAndReceive(D::Focuser, ":FI#", 15);
  EXPECT_GE(GetChannel(D::Focuser).ConsecutiveErrors.load(), 12);
  std::this_thread::sleep_for(std::chrono::milliseconds(LinkDurations().lossGraceMs.load() + 200));
  EXPECT_EQ(CountInLog("communication loss detected"), 0);
  EXPECT_TRUE(FocuserConnected.load());
  EXPECT_FALSE(GetChannel(D::Focuser).Lost.load());
}

TEST_F(LossRecoveryTest, AnUnpluggedSerialAdapterIsFoundAgainWhenPluggedBackIn) {
  auto& sim = AddSimulator(std::make_unique<sim::FocuserDevice>(true));
  sim.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Focuser));
  ClearEvents();
  sim.StopPty();  // leaves the system's list, reads fail
  EXPECT_EQ(SendCommandAndReceive(D::Focuser, ":FI#", 15), std::string(15, ' '));
  ASSERT_TRUE(WaitUntil([&] { return GetChannel(D::Focuser).Recovering.load(); }));
  EXPECT_FALSE(IsConnected(D::Focuser));
  ASSERT_TRUE(WaitUntil([&] { return CountInLog("Focuser reconnect attempt 2 of 60.") == 1; }));
  const std::string newPath = sim.StartPty();
  ASSERT_TRUE(WaitUntil([&] { return FocuserConnected.load() && !GetChannel(D::Focuser).Recovering.load(); }));
  EXPECT_TRUE(RotatorPresent.load());
  EXPECT_EQ(GetCommunicationSetting(D::Focuser, "COMPort"), newPath);
  EXPECT_EQ(Events(), (std::vector<std::string>{"Focuser:false", "Focuser:true"}));
}

TEST_F(LossRecoveryTest, TheLoopGivesUpAfterItsAttemptsAndIgnoresFurtherReports) {
  LinkDurations().reconnectAttempts = 3;
  auto& sim = ConnectTcpMount();
  sim.UnplugTcp();
  SendCommandAndReceive(D::Mount, ":GEP#", 21);
  ASSERT_TRUE(WaitUntil([&] { return CountInLog("Mount reconnect failed after 3 attempts") == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return !Mount().Recovering.load(); }));
  EXPECT_EQ(CountInLog("ERROR: Mount reconnect failed after 3 attempts. Device left disconnected."), 1);
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(CountInLog("Mount reconnect attempt " + std::to_string(n) + " of 3."), 1) << n;
  EXPECT_TRUE(Mount().Lost.load());
  ReportCommunicationLoss(D::Mount, Mount(), "ERROR: Communication lost. Device disconnected.");
  EXPECT_EQ(Mount().LossStartMs.load(), 0);
  EXPECT_EQ(CountInLog("communication loss detected"), 1);
  // Only the user brings it back.
  sim.StartTcp(port_);
  EXPECT_TRUE(ConnectByUser(D::Mount));
  EXPECT_FALSE(Mount().Lost.load());
}

TEST_F(LossRecoveryTest, DisconnectingDuringTheLoopEndsItWithoutAnotherAttempt) {
  LinkDurations().reconnectPauseMs = 300;
  auto& sim = ConnectTcpMount();
  sim.UnplugTcp();
  SendCommandAndReceive(D::Mount, ":GEP#", 21);
  ASSERT_TRUE(WaitUntil([&] { return CountInLog("Mount reconnect attempt 1 of 60.") == 1; }));
  DisconnectByUser(D::Mount);
  ASSERT_TRUE(WaitUntil([&] { return !Mount().Recovering.load(); }));
  EXPECT_EQ(CountInLog("Mount reconnect attempt 2 of 60."), 0);
  EXPECT_FALSE(MountConnected.load());
  EXPECT_FALSE(Mount().Lost.load());
}

// The program's stop while a reconnection attempt waits for a silent device: the attempt and the loop
// end at once, and nothing further goes out.
TEST_F(LossRecoveryTest, TheStopEndsAWaitingReconnectionAttemptAndTheLoop) {
  auto& sim = ConnectTcpMount();
  // Far beyond the cap of the waits below: only the stop can end the attempt's wait in time.
  LinkDurations().socketFirstAttemptTimeoutMs = 600000;
  LinkDurations().socketTimeoutMs = 600000;
  sim.UnplugTcp();
  SendCommandAndReceive(D::Mount, ":GEP#", 21);
  ASSERT_TRUE(WaitUntil([&] { return CountInLog("Mount reconnect attempt 1 of 60.") == 1; }));
  sim.ClearReceived();
  Fault silent;
  silent.kind = FaultKind::Silence;
  silent.times = -1;
  sim.AddFault(silent);
  sim.StartTcp(port_);
  ASSERT_TRUE(sim.WaitForReceivedCount(1, 60000));

  const int attempts = CountInLog("Mount reconnect attempt");
  StopConnecting();
  const bool ended = WaitUntil([&] { return !Mount().Recovering.load(); });
  EXPECT_TRUE(ended) << "the reconnection attempt went on waiting after the stop";
  if (!ended) sim.Stop();  // lets it end, so the test can
  EXPECT_EQ(sim.ReceivedCommands(), std::vector<std::string>{":DeviceInfo#"});
  EXPECT_FALSE(MountConnected.load());
  EXPECT_EQ(CountInLog("Mount reconnected."), 0);
  EXPECT_EQ(CountInLog("Mount reconnect attempt"), attempts);
  ResumeConnectingForTesting();
}

TEST_F(LossRecoveryTest, ALaterReportPastTheGraceDeclaresAtOnceWithItsOwnText) {
  LinkDurations().lossGraceMs = 60000;  // the background check never comes in time
  auto& sim = ConnectTcpMount();
  // The grace is counted on the steady clock; the system time jumping back changes nothing.
  std::atomic<std::int64_t> steady{1'000'000};
  std::atomic<std::int64_t> ticks{CurrentUtcTicks()};
  platform::SetSteadyMillisecondsSourceForTesting([&steady] { return steady.load(); });
  platform::SetUtcTicksSourceForTesting([&ticks] { return ticks.load(); });
  Fault garbage;
  garbage.kind = FaultKind::Garbage;
  garbage.times = 10;
  sim.AddFault(garbage);
  for (int i = 0; i < 10; ++i) SendCommandAndReceive(D::Mount, ":GLS#", 24);
  ASSERT_NE(Mount().LossStartMs.load(), 0);
  steady += 60000;
  ticks -= 3600LL * 10'000'000;
  sim.UnplugTcp();
  SendCommandAndReceive(D::Mount, ":GLS#", 24);
  platform::SetUtcTicksSourceForTesting({});
  platform::SetSteadyMillisecondsSourceForTesting({});
  {
    // A reconnect attempt clears the flag while it runs and sets it again before it lets go of the link.
    std::lock_guard lock(Mount().SyncRoot);
    EXPECT_TRUE(Mount().Lost.load());
  }
  EXPECT_EQ(CountInLog(" ERROR: Communication lost. Device disconnected.\r\n"), 1);
  EXPECT_EQ(CountInLog(" ERROR: Too many communication errors. Device disconnected.\r\n"), 0);
}

// No thread to be had for the loss check nor for the loop: nothing fails towards the exchange, a later
// report past the grace declares the loss, the loop waits for a thread (the device shows as being won
// back meanwhile), and once the system has threads again the loop reconnects the device.
TEST_F(LossRecoveryTest, WithThreadsRefusedTheLossIsDeclaredAndTheLoopRunsOnceAThreadCanBeHad) {
  auto& sim = ConnectTcpMount();
  std::atomic<std::int64_t> steady{1'000'000};
  platform::SetSteadyMillisecondsSourceForTesting([&steady] { return steady.load(); });
  struct Restore {
    ~Restore() {
      platform::SetSteadyMillisecondsSourceForTesting({});
      RefusedBackgroundThreadStartsForTesting().store(0);
    }
  } restore;
  RefusedBackgroundThreadStartsForTesting().store(1 << 30);
  sim.UnplugTcp();
  EXPECT_NO_THROW(SendCommandAndReceive(D::Mount, ":GEP#", 21));
  EXPECT_EQ(CountInLog("WARNING: No thread could be started for the Mount communication loss check ("), 1);
  steady += LinkDurations().lossGraceMs.load();
  EXPECT_NO_THROW(SendCommandAndReceive(D::Mount, ":GEP#", 21));
  // Declared with the later report's text, a failed send or a failed read.
  EXPECT_EQ(CountInLog(" ERROR: Communication send failed. Device disconnected.\r\n") +
                CountInLog(" ERROR: Communication lost. Device disconnected.\r\n"),
            1);
  EXPECT_EQ(Events(), std::vector<std::string>{"Mount:false"});
  EXPECT_TRUE(Mount().Recovering.load());
  EXPECT_EQ(CountInLog("WARNING: No thread could be started for the Mount reconnect retry loop ("), 1);
  EXPECT_EQ(KeptBackgroundTasks(), 2u);

  platform::SetSteadyMillisecondsSourceForTesting({});
  sim.StartTcp(port_);
  RefusedBackgroundThreadStartsForTesting().store(0);
  RetryKeptBackgroundTasks();
  ASSERT_TRUE(WaitUntil([&] { return MountConnected.load() && !Mount().Recovering.load(); }));
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:false", "Mount:true"}));
  EXPECT_EQ(CountInLog("Mount reconnected."), 1);
}

TEST_F(LossRecoveryTest, ReportsDuringAConnectionAttemptAreIgnored) {
  ConnectTcpMount();
  Mount().Connecting = true;
  ReportCommunicationLoss(D::Mount, Mount(), "ERROR: Communication send failed. Device disconnected.");
  Mount().Connecting = false;
  EXPECT_EQ(Mount().LossStartMs.load(), 0);
  EXPECT_EQ(CountInLog("communication loss detected"), 0);
}

}  // namespace
}  // namespace astrovane::testing
