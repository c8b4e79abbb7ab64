/*
 * Checks how an identity reply turns into connection flags, device codes, stored settings and
 * message boxes. The first test puts replies straight into a channel and parses them with no
 * device behind it; its rows run in order on the same globals, so a row can depend on what an
 * earlier one left. The other two go through a simulated filter wheel and a simulated mount, to
 * see which connection events and messages come out of reidentifying and connecting.
 */
#include <functional>

#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/FilterWheelDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;
using D = CommunicationDevice;

using IdentificationTest = LinkTest;

const char* kMountOutdated = "Error Message|Current Velsant Astrovane is outdated, please update to the latest version.";
// Expected when LanguageIndex is 1; the part before the '|' is the box's caption, as Messages()
// joins them.
const char* kMountOutdatedZh = "错误信息|当前维岚(Velsant)星舵版本已过时，请更新至最新版。";
const char* kAccessoryOutdated = "Error Message|Current software is outdated, please update to the latest version.";

TEST_F(IdentificationTest, RepliesAcceptedAndRefusedPerDeviceKind) {
  struct Case {
    D device;
    // The rows show the layout: four characters of mount code, two of dome code, two of focuser or
    // filter wheel code, four of version, then one that need not be '#'. So "000000050100#" on the
    // focuser link reads as code 05 and version 0100. Leading blanks and a plus sign are accepted
    // in a number: " +12" gives mount code 12.
    const char* reply;
    int language;
    bool connected;
    const char* message;  // "" = none
    std::function<void()> check;
  } cases[] = {
      {D::Mount, "0026000001000#", 0, false, "", nullptr},  // 14 characters: identifies nothing
      {D::Mount, "0025000001000", 0, true, "", [] { EXPECT_EQ(MountModelCode.load(), 25); }},  // fields only
      {D::Mount, "002600000100#", 0, true, "", [] { EXPECT_EQ(MountModelCode.load(), 26); }},
      {D::Mount, "002100000100#", 0, false, "", [] { EXPECT_EQ(MountModelCode.load(), 26); }},
      {D::Mount, "006100000100#", 0, false, "", nullptr},
      {D::Mount, "010000000100#", 0, false, "", nullptr},
      {D::Mount, "012600009999#", 0, false, kMountOutdated, nullptr},
      {D::Mount, "012600009999#", 1, false, kMountOutdatedZh, nullptr},
      {D::Mount, "000003009999#", 0, false, kMountOutdated, nullptr},  // a dome's code still checks the version
      {D::Mount, "0120000     #", 0, false, "", nullptr},              // version blank: refused quietly
      {D::Mount, "  10000001000", 0, true, "", [] { EXPECT_EQ(MountModelCode.load(), 10); }},
      {D::Mount, " +12000001000", 0, true, "", [] { EXPECT_EQ(MountModelCode.load(), 12); }},
      {D::Dome, "000007000100#", 0, false, "", nullptr},
      {D::Dome, "000006000100#", 0, true, "", [] { EXPECT_EQ(DomeType.load(), 6); }},
      {D::Dome, "002600000100#", 0, false, "", nullptr},  // a mount on the dome link
      {D::Focuser, "000000050100#", 0, true, "",
       [] {
         // Code 05 stands for a focuser with a rotator, so both step sizes are written, and the
         // rotator's is also kept as a number.
         EXPECT_TRUE(RotatorPresent.load());
         EXPECT_EQ(GetFocuserSetting("RotatorStepSize"), "5");
         EXPECT_EQ(GetFocuserSetting("FocuserStepSize"), "0.65");
         EXPECT_EQ(RotatorStepSize.load(), 5.0);
       }},
      {D::Focuser, "000000020100#", 0, true, "",
       [] {
         EXPECT_FALSE(RotatorPresent.load());
         EXPECT_EQ(FocuserStepSize.load(), 3.5);
         EXPECT_EQ(GetFocuserSetting("FocuserStepSize"), "3.5");
       }},
      {D::Focuser, "00000002    #", 0, false, "",
       [] { EXPECT_EQ(GetFocuserSetting("FocuserStepSize"), "3.5"); }},  // nothing written
      {D::Focuser, "000000060100#", 0, false, "", [] { EXPECT_EQ(FocuserCode.load(), 6); }},
      {D::Focuser, "000000039999#", 0, false, kAccessoryOutdated, nullptr},
      {D::FilterWheel, "000000980100#", 0, true, "",
       [] {
         EXPECT_EQ(FilterCount.load(), 8);
         EXPECT_EQ(GetFilterWheelSetting("MaxFilterWheelPosition"), "8");
       }},
      {D::FilterWheel, "000000999999#", 0, false, kAccessoryOutdated,
       [] {
         // The version refuses this wheel, yet code 99 has already set the count to 5 in memory
         // and in the settings.
         EXPECT_EQ(FilterCount.load(), 5);
         EXPECT_EQ(GetFilterWheelSetting("MaxFilterWheelPosition"), "5");
       }},
      {D::FilterWheel, "000000979999#", 0, false, "",
       [] {
         // Version 9999 shows no box here: a code that gives no usable wheel is refused quietly
         // whatever its version. The code is still stored, with a count of 0.
         EXPECT_EQ(FilterCount.load(), 0);
         EXPECT_EQ(FilterWheelCode.load(), 97);
         EXPECT_EQ(GetFilterWheelSetting("MaxFilterWheelPosition"), "0");
       }},
      {D::Mount, "             ", 0, false, "", nullptr},
      {D::Dome, "             ", 0, false, "", nullptr},
      {D::Focuser, "             ", 0, false, "", nullptr},
      {D::FilterWheel, "             ", 0, false, "", nullptr},
  };
  // Message boxes add up over the whole table, so this is a running total and not a count per row.
  std::size_t shown = 0;
  for (const auto& c : cases) {
    const std::string label = std::string(DeviceName(c.device)) + " '" + c.reply + "'";
    LanguageIndex = c.language;
    CommunicationChannel& ch = GetChannel(c.device);
    ch.SetLastResponse(c.reply);
    ParseDeviceInfo(c.device);
    // A refusal must also undo an earlier success: mount code 26 connects, and the reply with code
    // 21 right after it has to drop the flag again.
    EXPECT_EQ(IsConnected(c.device), c.connected) << label;
    EXPECT_EQ(ch.Identified.load(), c.connected) << label;
    if (*c.message) {
      const auto messages = Messages(++shown);
      // Stops the test here, because back() on an empty list is undefined.
      ASSERT_EQ(messages.size(), shown) << label;
      EXPECT_EQ(messages.back(), c.message) << label;
    } else {
      EXPECT_EQ(Messages().size(), shown) << label;
    }
    if (c.check) c.check();
  }
}

// Both halves refuse a connected wheel by having it answer with code 97. Normally that raises one
// "gone" event; while Recovering is set the flag still drops but no event is raised.
TEST_F(IdentificationTest, ReidentifyingAConnectedDeviceReportsItGoneUnlessRecovering) {
  auto& sim = AddSimulator(std::make_unique<sim::FilterWheelDevice>(8));
  sim.StartPty();
  ASSERT_TRUE(ConnectByUser(D::FilterWheel));
  ClearEvents();
  sim.Device().SetIdentityReplyOverride("000000970100#");
  ReidentifyDevice(D::FilterWheel);
  EXPECT_FALSE(IsConnected(D::FilterWheel));
  EXPECT_EQ(Events(), (std::vector<std::string>{"FilterWheel:false"}));

  sim.Device().SetIdentityReplyOverride("");
  ReidentifyDevice(D::FilterWheel);
  ASSERT_TRUE(IsConnected(D::FilterWheel));
  // Forgets events from the reconnect above, so the empty list at the end speaks only for the
  // refusal during recovery.
  ClearEvents();
  GetChannel(D::FilterWheel).Recovering = true;
  sim.Device().SetIdentityReplyOverride("000000970100#");
  ReidentifyDevice(D::FilterWheel);
  GetChannel(D::FilterWheel).Recovering = false;
  EXPECT_FALSE(IsConnected(D::FilterWheel));
  EXPECT_TRUE(Events().empty());
}

// The same refusal as the table's "012600009999#" row, but through a real connect over TCP. The
// "false" event is expected although the mount was never connected.
TEST_F(IdentificationTest, AMountThatNeedsANewerProgramIsRefusedWithTheMessageOnConnect) {
  auto& sim = AddSimulator(std::make_unique<sim::MountDevice>(126));
  sim.Device().SetIdentity({126, 0, 0, 9999});
  UseTcp(D::Mount, sim.StartTcp());
  EXPECT_FALSE(ConnectByUser(D::Mount));
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:false"}));
  // The box is posted, so this waits up to two seconds for it before looking.
  const auto messages = Messages(1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], kMountOutdated);
}

}  // namespace
}  // namespace astrovane::testing
