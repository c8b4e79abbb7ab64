/*
 * Drives the filter wheel relay against simulated or scripted devices and checks the settings
 * keys, the command queue and the commands that reach the device. Most tests call
 * OnRelayTimerElapsed by hand, so each pass is a known step: the first does the firmware check and
 * later ones send a queued command or poll the slot. Tests that call Start let the relay's own
 * thread do the passes and wait for the outcome. The settings and the connection flags are shared
 * state outside the relay, so tables reset what they need before each row.
 */
#include <gtest/gtest.h>

#include "accessories/relay/FilterWheelRelay.h"
#include "tests/accessories/relay/RelayTestSupport.h"

namespace astrovane::testing {
namespace {

using accessories::FilterWheelRelay;
using D = CommunicationDevice;
using Fundamentals::GetFilterWheelSetting;
using Fundamentals::SetFilterWheelSetting;

using FilterWheelRelayTest = AccessoryRelayTest;

// A wheel of 5 slots that answers ":WP#" with a reply of the test's choosing.
std::unique_ptr<ScriptedDevice> ScriptedWheel() {
  auto device = std::make_unique<ScriptedDevice>();
  device->SetIdentity(sim::Identity{0, 0, 99, 100});
  // A date that passes the firmware check, so the wheel stays connected and the following passes
  // can poll it.
  device->SetReply(":FW1#", "240101000000#");
  return device;
}

// The first pass sends ":FW1#" and the second ":WP#" without any clock movement, so the first poll
// does not wait for the interval. The third pass comes 1005 ms later and must add nothing to the
// two commands.
TEST_F(FilterWheelRelayTest, FirmwareFirstThenAnImmediatePoll) {
  auto& sim = Connect(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel);
  auto state = sim.As<sim::FilterWheelDevice>().GetState();
  state.slot = 3;
  sim.As<sim::FilterWheelDevice>().SetState(state);
  ManualClocks clocks;
  int updates = 0;
  FilterWheelRelay relay({[&] { ++updates; }, {}});
  EXPECT_EQ(GetFilterWheelSetting("ServerReady"), "1");
  relay.OnRelayTimerElapsed(false);
  relay.OnRelayTimerElapsed(false);
  clocks.AdvanceSteady(1005);
  relay.OnRelayTimerElapsed(false);  // within 1006 ms of the poll: nothing
  EXPECT_EQ(sim.ReceivedCommands(), (std::vector<std::string>{":FW1#", ":WP#"}));
  EXPECT_EQ(Fundamentals::FilterWheelFirmwareDate.Get(), "240101");
  EXPECT_EQ(GetFilterWheelSetting("FilterWheelPosition"), "3");
  EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), "0");
  EXPECT_EQ(relay.CurrentPosition(), 3);
  // One poll, one update: the firmware pass does not call the callback.
  EXPECT_EQ(updates, 1);
  relay.Close();
  EXPECT_EQ(GetFilterWheelSetting("ServerReady"), "0");
  std::string reply;
  // Close also takes the queue out of reach by name, so a later sender is refused instead of
  // waiting for a relay that has stopped.
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kFilterWheelCommandQueueName, ":WP#", 3, nullptr, 100, reply));
}

// The rows depend on their order, because a reply that cannot be read leaves the position of the
// row before. "03#" replaces the preset 2 with 3; the next four replies keep that 3 and only set
// the moving key to 1. After "07#" has stored 7 and 0, the blank reply changes neither key.
TEST_F(FilterWheelRelayTest, PollRepliesTable) {
  auto& sim = Connect(ScriptedWheel(), D::FilterWheel);
  ManualClocks clocks;
  SetFilterWheelSetting("FilterWheelPosition", "2");
  FilterWheelRelay relay;
  relay.OnRelayTimerElapsed(false);  // the firmware check
  struct Case {
    std::string reply;
    std::string position, moving;  // the keys afterwards
  };
  const std::vector<Case> cases = {
      {"03#", "3", "0"}, {"-1#", "3", "1"}, {"+3#", "3", "1"}, {" 3#", "3", "1"},
      {"0a#", "3", "1"}, {"07#", "7", "0"},  // a slot beyond the slot count is stored unchanged
      {"   ", "7", "0"},
  };
  for (const auto& c : cases) {
    sim.As<ScriptedDevice>().SetReply(":WP#", c.reply);
    // Each row needs its own poll; without moving the clocks the pass would fall within the poll
    // interval and the new reply would not be asked for.
    clocks.NextPoll();
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(GetFilterWheelSetting("FilterWheelPosition"), c.position) << "'" << c.reply << "'";
    EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), c.moving) << "'" << c.reply << "'";
  }
}

// Two things must both happen before the moving key returns to 0: the wheel reports a slot, and
// the expiry time set by the move passes. The test separates them by holding the program clock
// still while the simulated wheel arrives at slot 6.
TEST_F(FilterWheelRelayTest, AMoveStaysTurningUntilItsExpiry) {
  auto& sim = Connect(std::make_unique<sim::FilterWheelDevice>(8), D::FilterWheel);
  ManualClocks clocks;
  auto state = sim.As<sim::FilterWheelDevice>().GetState();
  state.moveMs = 50;
  sim.As<sim::FilterWheelDevice>().SetState(state);
  FilterWheelRelay relay;
  relay.OnRelayTimerElapsed(false);
  // An Alpaca move: the relay marks the wheel turning when it sends the command.
  std::string reply;
  // With a reply length and a wait of 0 the call only queues the command; the pass after it sends
  // the command and marks the wheel as turning.
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFilterWheelCommandQueueName, ":WM06#", 0, nullptr, 0, reply));
  relay.OnRelayTimerElapsed(false);
  EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), "1");
  EXPECT_FALSE(GetFilterWheelSetting("FilterWheelInMotionCommandExpireTime").empty());
  // Polls until the wheel reports its slot; the program clock stands, so the move's expiry never passes.
  EXPECT_TRUE(WaitUntil([&] {
    clocks.NextPoll();
    relay.OnRelayTimerElapsed(false);
    return GetFilterWheelSetting("FilterWheelPosition") == "6";
  }, 60000));
  EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), "1");
  // One millisecond beyond the expiry duration, so the next poll is free to write what the wheel
  // reports.
  clocks.AdvanceProgram(accessories::RelayDurations().commandExpireMs.load() + 1);
  clocks.NextPoll();
  relay.OnRelayTimerElapsed(false);
  EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), "0");
  // A move of the panel is marked at once.
  relay.QueueFilterWheelCommand(":WM01#", 1);
  // No pass has run since the command was queued, so the mark comes from QueueFilterWheelCommand
  // itself and does not wait for the send.
  EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), "1");
}

// The limit lies between 230419, which is refused, and 230420, which is kept. The far older 140101
// and the all-zero date are kept too, so the check is not a plain "older than" comparison. The
// outdated-firmware message appears only for a readable date that is refused; an unreadable field
// or a missing reply drops the wheel without one.
TEST_F(FilterWheelRelayTest, FirmwareDates) {
  struct Case {
    std::string reply;  // "" : no reply at all
    bool kept;
    bool message;
  };
  const std::vector<Case> cases = {
      {"230419000000#", false, true}, {"230420000000#", true, false}, {"140101000000#", true, false},
      {"000000000000#", true, false}, {"2304x9000000#", false, false}, {"", false, false},
  };
  std::size_t messages = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Fundamentals::FilterWheelFirmwareDate.Set("");
    auto& sim = ConnectWithFirmware(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel, c.reply);
    // The empty table entry stands for silence, so the simulator is told not to answer instead of
    // sending an empty text.
    if (c.reply.empty()) sim.AddFault({sim::FaultKind::Silence, 1, ":FW1#"});
    int closes = 0;
    FilterWheelRelay relay({{}, [&] { ++closes; }});
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(Fundamentals::FilterWheelConnected.load(), c.kept);
    EXPECT_EQ(closes, c.kept ? 0 : 1);
    // The count runs on over the rows, as messages of earlier rows stay in the list; a row without
    // a message must leave it unchanged.
    if (c.message) ++messages;
    EXPECT_EQ(Messages(messages).size(), messages);
    EXPECT_EQ(Events(), c.kept ? std::vector<std::string>{} : std::vector<std::string>{"FilterWheel:false"});
    EndRow(relay, sim, D::FilterWheel);
  }
  EXPECT_EQ(Messages().back(),
            "Error Message|Supported Velsant filter wheel detected, but the firmware is outdated. Please update to the "
            "latest firmware first.");
}

// A date field that is not six digits is never taken for a date: the earlier date stays and the check
// fails, with the message only when that earlier date is an outdated one.
TEST_F(FilterWheelRelayTest, FirmwareFieldsThatAreNotSixDigitsAreNotStored) {
  struct Case {
    std::string before;
    std::string reply;
    bool kept;
    bool message;
    std::string after;
  };
  // The first six characters form the date field: "+24010000000#" gives "+24010", which a number
  // parser that accepts a sign would take as 24010. The 230101 row shows the check falling back on
  // the stored date, which is outdated and so brings the message. The last row is the ordinary
  // case, where 240202 replaces 240101.
  const std::vector<Case> cases = {
      {"240101", "+24010000000#", false, false, "240101"},
      {"240101", " 24010000000#", false, false, "240101"},
      {"240101", "2401 1000000#", false, false, "240101"},
      {"230101", "+24010000000#", false, true, "230101"},
      {"240101", "240202000000#", true, false, "240202"},
  };
  std::size_t messages = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Fundamentals::FilterWheelFirmwareDate.Set(c.before);
    auto& sim = ConnectWithFirmware(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel, c.reply);
    FilterWheelRelay relay({{}, [] {}});
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(Fundamentals::FilterWheelConnected.load(), c.kept);
    EXPECT_EQ(Fundamentals::FilterWheelFirmwareDate.Get(), c.after);
    if (c.message) ++messages;
    EXPECT_EQ(Messages(messages).size(), messages);
    EndRow(relay, sim, D::FilterWheel);
  }
}

// The same unreadable date drops the wheel in the FirmwareDates table. Here the channel is marked
// as recovering, so a failed check must neither disconnect the wheel nor close the relay.
TEST_F(FilterWheelRelayTest, RecoveringLinkKeepsThePanel) {
  ConnectWithFirmware(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel, "2304x9000000#");
  Fundamentals::GetChannel(D::FilterWheel).Recovering = true;
  FilterWheelRelay relay;
  relay.OnRelayTimerElapsed(false);
  EXPECT_TRUE(Fundamentals::FilterWheelConnected.load());
  EXPECT_FALSE(relay.IsClosed());
  // The flag belongs to the shared channel and not to the relay, so it is put back before the test
  // ends.
  Fundamentals::GetChannel(D::FilterWheel).Recovering = false;
}

TEST_F(FilterWheelRelayTest, ReidentificationQueuesTheFirmwareCheck) {
  auto& sim = Connect(std::make_unique<sim::FilterWheelDevice>(8), D::FilterWheel);
  FilterWheelRelay relay;
  relay.Start();
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFilterWheelCommandQueueName, ":DeviceInfo#", 13, nullptr, 3000, reply));
  // The first ":FW1#" belongs to the relay's start and the second to the identification, hence a
  // count of 2.
  EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(":FW1#") == 2; }));
  EXPECT_EQ(GetFilterWheelSetting("MaxFilterWheelPosition"), "8");
  // Asked with the wrong reply length, the identification fails and the relay drops the wheel.
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFilterWheelCommandQueueName, ":DeviceInfo#", 1, nullptr, 3000, reply));
  // Closing runs on the relay's own thread after the flag is set.
  EXPECT_TRUE(WaitUntil([&] { return relay.IsClosed(); }));
  EXPECT_FALSE(Fundamentals::FilterWheelConnected.load());
  EXPECT_TRUE(WaitUntil([&] { return GetFilterWheelSetting("ServerReady") == "0"; }));
}

// The constructor alone does this work; no pass is run. ExternalLaunched is compared as text: "1"
// is used up, becoming 0 while the connection count rises to 1, whereas "01" leaves both keys as
// they were.
TEST_F(FilterWheelRelayTest, LaunchingProgramCountsAsOneClient) {
  Connect(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel);
  for (const std::string launched : {"1", "01"}) {
    SetFilterWheelSetting("ExternalLaunched", launched);
    SetFilterWheelSetting("ASCOMConnections", "0");
    FilterWheelRelay relay;
    EXPECT_EQ(GetFilterWheelSetting("ASCOMConnections"), launched == "1" ? "1" : "0") << launched;
    EXPECT_EQ(GetFilterWheelSetting("ExternalLaunched"), launched == "1" ? "0" : launched);
  }
}

}  // namespace
}  // namespace astrovane::testing
