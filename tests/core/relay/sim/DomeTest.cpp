/*
 * Runs the dome side of the relay against a simulated dome and checks what ends up in the shared
 * status, the settings keys and the error counter. A test sets the simulator's state, then either
 * lets the relay poll or calls PollDomeStatus and SendDomeCommand itself. Replies pass a receive
 * check first and are then read according to the dome type. Part 0 uses the plain keys and status
 * text 1, part 1 the keys ending in 1 and status text 9.
 */
#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {
namespace {
using D = CommunicationDevice;
using Dome = RelayTest;

// The count belongs to the channel and keeps growing, so tests compare it with a value taken
// beforehand.
int DomeReceiveErrors() { return Fundamentals::GetChannel(D::Dome).ReceiveErrors.load(); }

TEST_F(Dome, ATwoPartDomeAboveItsClosingAltitudeIsAtItsZeroPosition) {
  auto& sim = ConnectDome(2);
  auto st = sim.As<sim::DomeDevice>().GetState();
  // Altitudes are in arcseconds: 307000 / 3600 is about 85.28, just above the closing value of 85
  // set below.
  st.parts[1].altitude = 307000;  // 85.28 deg
  st.parts[1].state = 1;
  st.parts[1].slaved = true;
  st.parts[0].altitude = 3600;
  st.parts[0].azimuth = 720000;
  st.parts[0].state = 2;
  sim.As<sim::DomeDevice>().SetState(st);
  Fundamentals::SetSetting("DomeCloseValue", "85");
  MakeRelay(false);
  MountStatus& s = SharedMountStatus();
  EXPECT_EQ(s.DomeCloseAltitude.load(), 85.0);
  // The dome reported state 1 for this part. Being above the closing altitude turns that into the
  // stored state 0, the zero position text and the home key.
  EXPECT_EQ(s.DomeStates[1].load(), 0);
  EXPECT_EQ(s.DomeStatusTexts.Get(9), "Stopped at Zero Position");
  EXPECT_EQ(Key("DomeHome1"), "1");
  EXPECT_EQ(Key("DomeAltitude1"), "307000");
  EXPECT_EQ(Key("DomeSlaved1"), "1");
  EXPECT_TRUE(s.DomeSlaved[1].load());
  EXPECT_EQ(s.DomeStatusTexts.Get(1), "Slewing");
  EXPECT_EQ(Key("DomeSlewing"), "1");
  EXPECT_EQ(Key("DomeAzimuth"), "720000");
  EXPECT_EQ(Key("DomeModel"), "2");
  EXPECT_EQ(Fundamentals::DomeFirmwareDate.Get(), "160315");
}

// Both 79 and 91 are out of range, and text that is not a number or is empty counts the same. The
// fallback is also written back to the settings, so the key and the status agree.
TEST_F(Dome, TheClosingAltitudeFallsBackTo90) {
  for (const char* value : {"79", "91", "abc", ""}) {
    auto& sim = ConnectDome(6);
    (void)sim;
    Fundamentals::SetSetting("DomeCloseValue", value);
    MakeRelay(false);
    EXPECT_EQ(SharedMountStatus().DomeCloseAltitude.load(), 90.0) << value;
    EXPECT_EQ(Key("DomeCloseValue"), "90") << value;
    // Each value needs a new relay. The old one goes first, because it still talks to the
    // simulator that is removed two lines later.
    relay_.reset();
    Fundamentals::DisconnectByUser(D::Dome);
    sims_.clear();
  }
}

// The dome type decides which states are valid. An invalid one is handled in two ways: type 6
// drops state 6 altogether, so -1 remains, while type 4 stores state 2 but leaves text and key
// alone. Both count one error.
TEST_F(Dome, StatusRepliesByDomeType) {
  struct Case {
    int type;
    int state;
    int storedState;
    const char* text;      // index 1 afterwards
    const char* shutterKey;
    int errors;
  };
  const Case cases[] = {
      {3, 7, 7, "Shutter Error", "7", 0},  {3, 2, 2, "Shutter Opening", "2", 0}, {6, 5, 5, "Shutter Malfunction", "5", 0},
      {6, 6, -1, "<null>", "0", 1},        {4, 0, 0, "Shutter Opened", "0", 0},   {4, 2, 2, "<null>", "0", 1},
  };
  for (const auto& c : cases) {
    auto& sim = ConnectDome(c.type);
    auto st = sim.As<sim::DomeDevice>().GetState();
    st.parts[0].state = c.state;
    sim.As<sim::DomeDevice>().SetState(st);
    auto& relay = MakeRelay(false, false);
    (void)relay;
    MountStatus& s = SharedMountStatus();
    // Presets that no valid reply would leave in the state and the text, so a field that was not
    // written can be recognised. The key is preset to 0, which is also what an opened shutter
    // stores.
    s.DomeStates[0] = -1;
    s.DomeStatusTexts.Set(1, "<null>");
    Fundamentals::SetSetting("DomeShutterStatus", "0");
    const int before = DomeReceiveErrors();
    MountDomeRelay::PollDomeStatus(0);
    EXPECT_EQ(s.DomeStates[0].load(), c.storedState) << c.type << "/" << c.state;
    EXPECT_EQ(s.DomeStatusTexts.Get(1).value_or(""), c.text) << c.type << "/" << c.state;
    EXPECT_EQ(Key("DomeShutterStatus"), c.shutterKey) << c.type << "/" << c.state;
    EXPECT_EQ(DomeReceiveErrors() - before, c.errors) << c.type << "/" << c.state;
    relay_.reset();
    Fundamentals::DisconnectByUser(D::Dome);
    sims_.clear();
  }
}

TEST_F(Dome, AnUnknownStateStoresThePositionAndKeepsTheTextAndKeys) {
  auto& sim = ConnectDome(1);
  MakeRelay(false);
  MountStatus& s = SharedMountStatus();
  EXPECT_EQ(s.DomeStatusTexts.Get(1), "Stopped");
  auto st = sim.As<sim::DomeDevice>().GetState();
  // State 4 has no meaning for a type 1 dome. Unlike an invalid state of type 6 it is still
  // stored, and so is the azimuth that came with it.
  st.parts[0].state = 4;
  st.parts[0].azimuth = 1234567;
  sim.As<sim::DomeDevice>().SetState(st);
  const int before = DomeReceiveErrors();
  MountDomeRelay::PollDomeStatus(0);
  EXPECT_EQ(s.DomeStates[0].load(), 4);
  EXPECT_EQ(Key("DomeAzimuth"), "1234567");
  EXPECT_EQ(s.DomeStatusTexts.Get(1), "Stopped");
  EXPECT_EQ(Key("DomeHome"), "0");
  EXPECT_EQ(DomeReceiveErrors() - before, 1);
  EXPECT_EQ(CountInLog("ERROR: Dome system status is invalid!"), 1);
}

TEST_F(Dome, AReplyTheReceiveRefusedIsCountedOnce) {
  auto& sim = ConnectDome(1);
  MakeRelay(false);
  sim::Fault garbage;
  garbage.kind = sim::FaultKind::Garbage;
  // Limits the fault to the status query, so other commands still get proper answers.
  garbage.onlyCommand = ":DB#";
  sim.AddFault(garbage);
  const int before = DomeReceiveErrors();
  MountDomeRelay::PollDomeStatus(0);
  EXPECT_EQ(DomeReceiveErrors() - before, 1);
  // The receive check has already counted and logged the bad reply. If the status code reported it
  // as well, the error count would rise by 2.
  EXPECT_EQ(CountInLog("ERROR: Dome system status is invalid!"), 0);
  EXPECT_EQ(CountInLog("ERROR: Received invalid response:"), 1);
}

// An outdated date and an unreadable reply both end the connection, but only the date sets the
// outdated flag. The order of the cases matters: the last one expects 150700, the date stored by
// the case before it.
TEST_F(Dome, FirmwareDatesDecideWhetherTheDomeStays) {
  auto& sim = ConnectDome(1);
  MakeRelay(false, false);
  struct Case {
    const char* reply;
    bool staysConnected;
    bool outdated;
    const char* storedDate;
  };
  const Case cases[] = {{"150701#", true, false, "150701"},
                        {"150700#", false, true, "150700"},
                        {"", false, false, "150700"}};  // garbage: the date keeps its value
  for (const auto& c : cases) {
    // A case that ended the connection leaves the dome disconnected, so it is connected again
    // before the next command.
    if (!Fundamentals::DomeConnected.load()) {
      ASSERT_TRUE(Fundamentals::ConnectByUser(D::Dome));
    }
    SharedMountStatus().DomeFirmwareOutdated = false;
    sim.ClearFaults();
    auto st = sim.As<sim::DomeDevice>().GetState();
    if (*c.reply) {
      st.firmware = c.reply;
    } else {
      sim::Fault garbage;
      garbage.kind = sim::FaultKind::Garbage;
      garbage.onlyCommand = ":FW3#";
      sim.AddFault(garbage);
    }
    sim.As<sim::DomeDevice>().SetState(st);
    // The number is the length of the expected reply, here six digits and the closing #.
    MountDomeRelay::SendDomeCommand(":FW3#", 7);
    EXPECT_EQ(Fundamentals::DomeConnected.load(), c.staysConnected) << c.reply;
    EXPECT_EQ(SharedMountStatus().DomeFirmwareOutdated.load(), c.outdated) << c.reply;
    EXPECT_EQ(Fundamentals::DomeFirmwareDate.Get(), c.storedDate) << c.reply;
  }
  // The notice of an outdated dome comes with the next relay pass, once.
  SharedMountStatus().DomeFirmwareOutdated = true;
  // Two passes with the flag set once must give a single notice.
  relay_->OnRelayTimerElapsed(false);
  relay_->OnRelayTimerElapsed(false);
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(2)));
  // Leaves time for a second notice to appear, so that the count of 1 means something.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ui_->Shown().size(), 1u);
  EXPECT_EQ(ui_->Shown()[0].text,
            "Supported Velsant dome detected, but the firmware is outdated. Please update to the latest firmware first.");
}

TEST_F(Dome, TheIdentificationIsSentEvenWhileTheDomeIsDisconnected) {
  auto& sim = ConnectDome(5);
  Fundamentals::ClearConnected(D::Dome);
  // While disconnected, an ordinary command returns an empty reply and doesn't reach the dome, as
  // the count of 0 at the end confirms.
  EXPECT_EQ(MountDomeRelay::SendDomeCommand(":DB#", 17), "");
  // The identification is let through, and its valid reply marks the dome as connected again.
  EXPECT_EQ(MountDomeRelay::SendDomeCommand(":DeviceInfo#", 13), "0000050001" "00#");
  EXPECT_TRUE(Fundamentals::DomeConnected.load());
  EXPECT_EQ(Fundamentals::DomeType.load(), 5);
  EXPECT_EQ(sim.CountReceived(":DB#"), 0);
}

TEST_F(Dome, QueuedDomeCommandsMoveTheSimulatedShutterAndTheKeysFollow) {
  auto& sim = ConnectDome(3);
  sim.As<sim::DomeDevice>().SetState([&] {
    auto st = sim.As<sim::DomeDevice>().GetState();
    // Long enough for a poll to catch the shutter on its way. With an instant move the opening
    // state 2 could be missed.
    st.moveDurationMs = 400;
    return st;
  }());
  MakeRelay();
  // Waits until the closed state has been read, so that the changes below come from the command.
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().DomeStatusTexts.Get(1) == "Shutter Closed"; }));
  EXPECT_EQ(Alpaca(":DO1#", 1), "1");
  EXPECT_TRUE(WaitUntil([] { return Key("DomeShutterStatus") == "2"; }));
  EXPECT_TRUE(WaitUntil([] { return Key("DomeShutterStatus") == "0"; }));
  EXPECT_TRUE(WaitUntil([] { return SharedMountStatus().DomeStatusTexts.Get(1) == "Shutter Opened"; }));
  // Opening and opened were both seen, so the dome must have been asked at least twice.
  EXPECT_GE(sim.CountReceived(":DX#"), 2);
}

// A type 6 dome has two shutters: the plain commands move the first, those ending in 1 the second,
// and each answers at once with its one character.
TEST_F(Dome, EachShutterOfATypeSixDomeAnswersAndMovesOnItsOwnCommands) {
  struct Case {
    const char* command;
    std::size_t part;
    int state;  // right after the command; the other shutter stays closed
  };
  const Case cases[] = {{":DD#", 0, 2}, {":DC#", 0, 3}, {":DQ#", 0, 4},
                        {":DD1#", 1, 2}, {":DC1#", 1, 3}, {":DQ1#", 1, 4}};
  auto& sim = ConnectDome(6);
  auto& dome = sim.As<sim::DomeDevice>();
  auto st = dome.GetState();
  st.moveDurationMs = 60000;  // the moves stay under way while the test looks
  dome.SetState(st);
  MakeRelay(false, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto closed = dome.GetState();
    // Both shutters start each case closed, so a 1 left on the other shutter shows that the
    // command didn't touch it.
    for (auto& part : closed.parts) part.state = 1;
    dome.SetState(closed);
    const int before = DomeReceiveErrors();
    EXPECT_EQ(MountDomeRelay::SendDomeCommand(c.command, 1), "1");
    EXPECT_EQ(DomeReceiveErrors(), before);
    const auto after = dome.GetState();
    EXPECT_EQ(after.parts[c.part].state, c.state);
    // There are two parts, so 1 minus the index gives the other one.
    EXPECT_EQ(after.parts[1 - c.part].state, 1);
  }
  // The status polls show the second shutter opening under its own key and text.
  MountDomeRelay::SendDomeCommand(":DD1#", 1);
  // Each poll reads one part, so both are needed: the first shutter is still closed (1) and the
  // second is opening (2).
  MountDomeRelay::PollDomeStatus(0);
  MountDomeRelay::PollDomeStatus(1);
  EXPECT_EQ(Key("DomeShutterStatus"), "1");
  EXPECT_EQ(Key("DomeShutterStatus1"), "2");
  EXPECT_EQ(SharedMountStatus().DomeStatusTexts.Get(9), "Shutter Opening");
}

}  // namespace
}  // namespace astrovane::testing
