/*
 * Exercises the relay that serves a focuser and its rotator over one link, checking the shared
 * settings keys, the order of commands at the device and the closing of the relay. Tests mostly
 * step it by hand: the first pass checks the firmware of both parts, and later passes send one
 * waiting command or poll. Where Start is called, the relay's thread makes the passes and the test
 * waits for the result. A refused focuser takes the rotator with it, while a refused rotator
 * leaves the focuser working. The last test needs no device and checks the reply format alone.
 */
#include <gtest/gtest.h>

#include "accessories/relay/FocuserRotatorRelay.h"
#include "core/commands/AccessoryReplies.h"
#include "platform/Clock.h"
#include "tests/accessories/relay/RelayTestSupport.h"

namespace astrovane::testing {
namespace {

using accessories::FocuserRotatorRelay;
using D = CommunicationDevice;
using Fundamentals::GetFocuserSetting;
using Fundamentals::SetFocuserSetting;

using FocuserRotatorRelayTest = AccessoryRelayTest;

// One ":FW1#" reply carries both dates, the focuser's in the first six characters and the
// rotator's in the next six. The second pass then polls both parts, ":FI#" before ":RI#", and each
// poll calls its own refresh callback once.
TEST_F(FocuserRotatorRelayTest, FirmwareFirstThenPollsIntoTheStore) {
  auto& sim = Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser);
  ManualClocks clocks;
  int focuserRefreshes = 0, rotatorRefreshes = 0;
  FocuserRotatorRelay relay({[&] { ++focuserRefreshes; }, [&] { ++rotatorRefreshes; }, {}});
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "1");
  relay.OnRelayTimerElapsed(false);
  relay.OnRelayTimerElapsed(false);
  EXPECT_EQ(sim.ReceivedCommands(), (std::vector<std::string>{":FW1#", ":FI#", ":RI#"}));
  EXPECT_EQ(Fundamentals::FocuserFirmwareDate.Get(), "240101");
  EXPECT_EQ(Fundamentals::RotatorFirmwareDate.Get(), "250201");
  EXPECT_EQ(GetFocuserSetting("FocuserPosition"), "12345");
  EXPECT_EQ(GetFocuserSetting("FocuserTemperature"), "20");
  EXPECT_EQ(GetFocuserSetting("RotatorPosition"), "0");
  EXPECT_EQ(GetFocuserSetting("RotatorDeltaPosition"), "0");
  // The motion keys wait for an expiry time that has passed.
  EXPECT_EQ(GetFocuserSetting("FocuserInMotion"), "");
  EXPECT_EQ(focuserRefreshes, 1);
  EXPECT_EQ(rotatorRefreshes, 1);
  EXPECT_FALSE(relay.FocuserReversed());
  EXPECT_EQ(relay.RotatorSize(), 20);
  // Within 1006 ms of the last poll an idle pass polls nothing.
  clocks.AdvanceSteady(1005);
  relay.OnRelayTimerElapsed(true);
  EXPECT_EQ(sim.ReceivedCommands().size(), 3u);
  relay.Close();
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "0");
  std::string reply;
  // The closed relay's queue can no longer be found by name, so the request fails.
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 100, reply));
}

// The panel's ":FZ#" is queued first, yet the later ":RQ#" from the command queue goes out first.
// Each pass sends a single command, which is why ":FZ#" reaches the device only on the second one.
TEST_F(FocuserRotatorRelayTest, AlpacaRequestsGoBeforeThePanelsCommands) {
  auto& sim = Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser);
  FocuserRotatorRelay relay;
  relay.OnRelayTimerElapsed(false);  // the firmware check
  // Drops the ":FW1#" of the firmware check, so the lists below hold just the commands of this
  // test.
  sim.ClearReceived();
  relay.SendFocuserPanelCommand(":FZ#", 1);
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":RQ#", 0, nullptr, 0, reply));
  relay.OnRelayTimerElapsed(false);
  sim.WaitForReceivedCount(1, 60000);  // nothing is read back for a blind command
  EXPECT_EQ(sim.ReceivedCommands(), std::vector<std::string>{":RQ#"});
  relay.OnRelayTimerElapsed(false);
  EXPECT_EQ(sim.ReceivedCommands(), (std::vector<std::string>{":RQ#", ":FZ#"}));
  // A request that waits gets the device's reply through the running relay.
  relay.Start();
  // The expected length of 15 is the whole reply: a sign, 13 digits and '#'. A waiting request
  // needs the started relay, because the calling thread is blocked and cannot run the passes
  // itself.
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 3000, reply));
  EXPECT_EQ(reply, "+0000000293151#");
}

// Panel commands write the motion and reversed keys when they are queued, before the device has
// seen them. Those motion marks must outlast polls that already report the targets, and give way
// only after their expiry time.
TEST_F(FocuserRotatorRelayTest, PanelCommandsKeepTheMotionKeysUntilTheirExpiry) {
  auto& sim = Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser);
  ManualClocks clocks;
  auto state = sim.As<sim::FocuserDevice>().GetState();
  state.moveMs = 50;
  sim.As<sim::FocuserDevice>().SetState(state);
  FocuserRotatorRelay relay;
  relay.OnRelayTimerElapsed(false);
  relay.SendFocuserPanelCommand(":FM+000100#", 1);
  relay.SendFocuserPanelCommand(":RR0#", 1);
  relay.SendFocuserPanelCommand(":RM032400000#", 1);
  EXPECT_EQ(GetFocuserSetting("FocuserInMotion"), "1");
  EXPECT_EQ(GetFocuserSetting("RotatorInMotion"), "1");
  EXPECT_EQ(GetFocuserSetting("RotatorReversed"), "1");
  // Three commands are waiting and a pass sends one, so three passes empty the panel's queue
  // before polling starts.
  for (int i = 0; i < 3; ++i) relay.OnRelayTimerElapsed(false);
  // Polls until the device reports both targets; the program clock stands, so no expiry passes.
  EXPECT_TRUE(WaitUntil([&] {
    clocks.NextPoll();
    relay.OnRelayTimerElapsed(false);
    // The keys hold plain numbers without the padding of the commands: ":FM+000100#" ends as 100
    // and ":RM032400000#" as 32400000.
    return GetFocuserSetting("FocuserPosition") == "100" && GetFocuserSetting("RotatorPosition") == "32400000";
  }, 60000));
  EXPECT_EQ(GetFocuserSetting("FocuserInMotion"), "1");
  EXPECT_EQ(GetFocuserSetting("RotatorInMotion"), "1");
  // Moves the program clock one millisecond beyond the expiry duration, after which the next poll
  // may clear both motion keys.
  clocks.AdvanceProgram(Fundamentals::Durations().commandExpireMs.load() + 1);
  clocks.NextPoll();
  relay.OnRelayTimerElapsed(false);
  EXPECT_EQ(GetFocuserSetting("FocuserInMotion"), "0");
  EXPECT_EQ(GetFocuserSetting("RotatorInMotion"), "0");
  EXPECT_TRUE(relay.RotatorReversed());
  relay.SendFocuserPanelCommand(":RQ#", 1);
  // Unlike the ":RM" command above, ":RQ#" does not mark the rotator as moving.
  EXPECT_EQ(GetFocuserSetting("RotatorInMotion"), "0");
  EXPECT_EQ(sim.CountReceived(":RR0#"), 1);
}

// Each half of the date pair has its own limit: the focuser is refused at 230419 and kept at
// 230420, the rotator refused at 250100 and kept at 250101. The 140101 and all-zero dates pass for
// both despite being lower. In the 230419 row the rotator's 250201 would pass by itself, but it is
// lost together with the focuser.
TEST_F(FocuserRotatorRelayTest, FirmwareDates) {
  struct Case {
    std::string reply;  // "" : no reply at all
    bool focuserKept;
    bool rotatorKept;
  };
  const std::vector<Case> cases = {
      {"000000000000#", true, true},  {"230419250201#", false, false}, {"230420250201#", true, true},
      {"240101250100#", true, false}, {"240101250101#", true, true},   {"140101140101#", true, true},
      {"24o101250101#", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto& sim = ConnectWithFirmware(std::make_unique<sim::FocuserDevice>(true), D::Focuser, c.reply);
    if (c.reply.empty()) sim.AddFault({sim::FaultKind::Silence, 1, ":FW1#"});
    int closes = 0;
    FocuserRotatorRelay relay({{}, {}, [&] { ++closes; }});
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(Fundamentals::FocuserConnected.load(), c.focuserKept);
    EXPECT_EQ(Fundamentals::RotatorPresent.load(), c.rotatorKept);
    EXPECT_EQ(closes, c.focuserKept ? 0 : 1);
    // A rotator refused on its own raises no event; only the loss of the focuser does.
    EXPECT_EQ(Events(), c.focuserKept ? std::vector<std::string>{} : std::vector<std::string>{"Focuser:false"});
    // Without the rotator no ":RI#" goes out.
    if (c.focuserKept) {
      relay.OnRelayTimerElapsed(false);
      // The second pass is the first that polls, so a kept rotator has been asked exactly once.
      EXPECT_EQ(sim.CountReceived(":RI#"), c.rotatorKept ? 1 : 0);
    }
    EndRow(relay, sim, D::Focuser);
  }
}

// A date field that is not six digits is never taken for a date: the earlier date stays, and the
// part whose field it was fails its check.
TEST_F(FocuserRotatorRelayTest, FirmwareFieldsThatAreNotSixDigitsAreNotStored) {
  struct Case {
    std::string reply;
    bool focuserKept;
    bool rotatorKept;
    std::string focuserDate;
    std::string rotatorDate;
  };
  // The two fields are stored independently of each other. In "240102+25020#" the focuser date
  // becomes 240102 while "+25020" leaves the rotator's at 250201. In "      250301#" the blank
  // focuser field fails the check and both parts go, yet the rotator date is still updated to
  // 250301.
  const std::vector<Case> cases = {
      {"+24010250201#", false, false, "240101", "250201"},
      {"240101 25010#", true, false, "240101", "250201"},
      {"240102+25020#", true, false, "240102", "250201"},
      {"      250301#", false, false, "240101", "250301"},
      {"240103250301#", true, true, "240103", "250301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Both earlier dates would pass the check, so a part that is refused here is refused for its
    // unreadable field and not for an old date.
    Fundamentals::FocuserFirmwareDate.Set("240101");
    Fundamentals::RotatorFirmwareDate.Set("250201");
    auto& sim = ConnectWithFirmware(std::make_unique<sim::FocuserDevice>(true), D::Focuser, c.reply);
    FocuserRotatorRelay relay({{}, {}, [] {}});
    relay.OnRelayTimerElapsed(false);
    EXPECT_EQ(Fundamentals::FocuserConnected.load(), c.focuserKept);
    EXPECT_EQ(Fundamentals::RotatorPresent.load(), c.rotatorKept);
    EXPECT_EQ(Fundamentals::FocuserFirmwareDate.Get(), c.focuserDate);
    EXPECT_EQ(Fundamentals::RotatorFirmwareDate.Get(), c.rotatorDate);
    EndRow(relay, sim, D::Focuser);
  }
}

TEST_F(FocuserRotatorRelayTest, ReidentificationAndADeviceThatIsGone) {
  auto& sim = Connect(std::make_unique<sim::FocuserDevice>(false), D::Focuser);
  FocuserRotatorRelay relay;
  relay.Start();
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":DeviceInfo#", 13, nullptr, 3000, reply));
  EXPECT_EQ(reply.size(), 13u);
  // A new firmware check follows the identification.
  EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(":FW1#") == 2; }));
  EXPECT_TRUE(relay.RelayReady());
  // The device is declared gone: the next tick closes the relay itself (nobody owns it here).
  Fundamentals::ClearConnected(D::Focuser);
  // Closing runs on the relay's own thread: ServerReady first, then the queue leaves the registry.
  EXPECT_TRUE(WaitUntil([&] { return relay.IsClosed(); }));
  EXPECT_TRUE(WaitUntil([&] { return GetFocuserSetting("ServerReady") == "0"; }));
  EXPECT_TRUE(WaitUntil([&] {
    return !InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 100, reply);
  }));
}

// The relay takes over the launch mark while it is constructed. Only the exact text "1" counts as
// a client and is then reset to 0; other values stay untouched and leave the connection count at
// 0.
TEST_F(FocuserRotatorRelayTest, LaunchingProgramCountsAsOneClient) {
  Connect(std::make_unique<sim::FocuserDevice>(false), D::Focuser);
  for (const std::string launched : {"1", "01", ""}) {
    SetFocuserSetting("ExternalLaunched", launched);
    SetFocuserSetting("ASCOMConnections", "0");
    FocuserRotatorRelay relay;
    EXPECT_EQ(GetFocuserSetting("ASCOMConnections"), launched == "1" ? "1" : "0") << launched;
    EXPECT_EQ(GetFocuserSetting("ExternalLaunched"), launched == "1" ? "0" : launched);
  }
}

// A good reply is exactly 15 characters: '+' or '-', 13 digits and a closing '#'. Each refused row
// breaks one part of that: a space for the sign, a letter among the digits, a missing '#', a reply
// of 14 characters, and finally nothing but blanks.
TEST_F(FocuserRotatorRelayTest, StatusRepliesMustBeWellFormed) {
  struct Case {
    std::string reply;
    std::size_t length;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"+0123450293151#", 15, true}, {"-0002000293151#", 15, true}, {" 0123450293151#", 15, false},
      {"+012345029315a#", 15, false}, {"+0123450293151 ", 15, false}, {"+012345029315#", 15, false},
      {"               ", 15, false},
  };
  for (const auto& c : cases) EXPECT_EQ(focusercmd::IsWellFormedStatusReply(c.reply, c.length), c.accepted) << c.reply;
}

}  // namespace
}  // namespace astrovane::testing
