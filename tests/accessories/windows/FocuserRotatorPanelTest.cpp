#include <gtest/gtest.h>

#include <fmt/format.h>

#include "accessories/FocuserRotatorPanel.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/queue/InProcessCommandQueue.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/TextBox.h"
#include "tests/accessories/windows/PanelTestSupport.h"

namespace astrovane::testing {
namespace {

using accessories::FocuserRotatorPanel;
using forms::Button;
using forms::CheckBox;
using forms::GroupBox;
using forms::Label;
using forms::TextBox;
using D = CommunicationDevice;
using Fundamentals::GetFocuserSetting;
using Fundamentals::SetFocuserSetting;

class FocuserRotatorPanelTest : public PanelTest {
 protected:
  // A connected focuser (with or without rotator) and its panel, after the first poll has shown.
  FocuserRotatorPanel& Open(bool withRotator, sim::FocuserState state = {}) {
    sim_ = &Connect(std::make_unique<sim::FocuserDevice>(withRotator), D::Focuser);
    sim_->As<sim::FocuserDevice>().SetState(state);
    auto& panel = Place(new FocuserRotatorPanel());
    EXPECT_TRUE(Until([&] { return sim_->CountReceived(":FI#") >= 1; }));
    EXPECT_TRUE(Until([&] { return Text("labelFocuserPositionValue") == QString::fromStdString(Position(state.position)); }));
    panel_ = &panel;
    return panel;
  }
  static std::string Position(long long value) { return fmt::format("{:+07}", value); }
  FocuserRotatorPanel* panel_ = nullptr;
};

TEST_F(FocuserRotatorPanelTest, FirmwareCheckThenPollsShownOnThePage) {
  sim::FocuserState state;
  state.temperatureCentiKelvin = 29820;
  state.rotatorPosition = 4500000;  // 12.5 degrees
  state.rotatorSize = 25;
  auto& panel = Open(true, state);
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "1");
  // The rotator's poll follows the focuser's, which is all Open waits for.
  ASSERT_TRUE(Until([&] { return sim_->ReceivedCommands().size() >= 3; }));
  const auto received = sim_->ReceivedCommands();
  EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + 3),
            (std::vector<std::string>{":FW1#", ":FI#", ":RI#"}));
  EXPECT_TRUE(Until([&] { return Text("labelRotatorPositionValue") == "012.5000"; }));
  EXPECT_EQ(Text("labelTemperatureValue"), "25.05");
  EXPECT_EQ(Text("textBoxRotatorSizeValue"), "2.5");
  EXPECT_EQ(Text("labelFocuserStatusValue"), "Stopped");
  EXPECT_TRUE(Find<GroupBox>(panel, "groupBoxRotator").isVisible());
  EXPECT_EQ(panel.Text(), "Focuser/Rotator");
}

TEST_F(FocuserRotatorPanelTest, EachControlSendsItsCommand) {
  auto& panel = Open(true);
  // Zero: sent, and the page shows zero at once.
  Click(Find<Button>(panel, "buttonFocuserSetZeroPosition"));
  EXPECT_EQ(Text("labelFocuserPositionValue"), "+000000");
  EXPECT_TRUE(Sent(":FZ#"));
  // Direction boxes: one command per click.
  Click(Find<CheckBox>(panel, "checkBoxFocuserReverseDirection"));
  EXPECT_TRUE(Sent(":FR#"));
  Click(Find<CheckBox>(panel, "checkBoxRotatorReverseDirection"));
  EXPECT_TRUE(Sent(":RR0#"));
  EXPECT_EQ(GetFocuserSetting("RotatorReversed"), "1");
  Click(Find<CheckBox>(panel, "checkBoxRotatorReverseDirection"));
  EXPECT_TRUE(Sent(":RR1#"));
  // Rotator size: Change, type, Apply.
  Click(Find<Button>(panel, "buttonRotatorChangeDiscard"));
  EXPECT_EQ(Text("buttonRotatorChangeDiscard"), "Cancel");
  EXPECT_TRUE(Find<Button>(panel, "buttonRotatorApply").isVisible());
  TypeInto(Find<TextBox>(panel, "textBoxRotatorSizeValue"), "9.9");
  Click(Find<Button>(panel, "buttonRotatorApply"));
  EXPECT_TRUE(Sent(":RS99#"));
  EXPECT_EQ(Text("buttonRotatorChangeDiscard"), "Change");
  EXPECT_FALSE(Find<TextBox>(panel, "textBoxRotatorSizeValue").isEnabled());
  // Nudges go from the position polled after the zero reached the device.
  const int pollsBefore = sim_->CountReceived(":FI#");
  EXPECT_TRUE(Until([&] { return sim_->CountReceived(":FI#") > pollsBefore && panel.Relay().FocuserPosition() == 0; }));
  TypeInto(Find<TextBox>(panel, "textBoxNudgeStepsValue"), "250");
  EXPECT_EQ(Text("buttonNudgePlus"), "+250");
  EXPECT_EQ(Text("buttonNudgeMinus"), "-250");
  Click(Find<Button>(panel, "buttonNudgePlus"));
  EXPECT_TRUE(Sent(":FM+000250#"));
  EXPECT_EQ(GetFocuserSetting("FocuserInMotion"), "1");
  // The status line follows the key while no poll may replace it.
  SetFocuserSetting("FocuserInMotionCommandExpireTime", "9000000000000000");
  EXPECT_TRUE(Until([&] { return Text("labelFocuserStatusValue") == "Moving"; }));
}

// The nudge's target is signed and not held to 0..maximum (the zero can be set anywhere); only the
// command's sign and six digits bound it.
TEST_F(FocuserRotatorPanelTest, NudgeTargetKeepsItsSignAndStopsOnlyAtSixDigits) {
  struct Case {
    std::int32_t position, steps;
    int direction;
    std::string command;
  };
  const std::vector<Case> cases = {
      {50, 100, -1, ":FM-000050#"},          {500, 100, +1, ":FM+000600#"},
      {100, 100, -1, ":FM+000000#"},         {4950, 100, +1, ":FM+005050#"},
      {99950, 100, +1, ":FM+100050#"},       {-200, 100, +1, ":FM-000100#"},
      {999950, 100, +1, ":FM+999999#"},      {-999950, 100, -1, ":FM-999999#"},
      {2147483647, 99999, +1, ":FM+999999#"}, {-2147483647 - 1, 99999, -1, ":FM-999999#"},
      {12345, 1, -1, ":FM+012344#"},
  };
  for (const auto& c : cases) {
    const std::string command = FocuserRotatorPanel::NudgeCommand(c.position, c.steps, c.direction);
    EXPECT_EQ(command, c.command) << c.position << " " << c.direction * c.steps;
    EXPECT_EQ(command.size(), 11u);
  }
  // On the page, with a maximum below the position: the target below zero goes out with its minus sign.
  SetFocuserSetting("FocuserMaxSteps", "40");
  sim::FocuserState state;
  state.position = 50;
  auto& panel = Open(false, state);
  Click(Find<Button>(panel, "buttonNudgeMinus"));
  EXPECT_TRUE(Sent(":FM-000050#"));
}

TEST_F(FocuserRotatorPanelTest, MaximumStepsEntries) {
  SetFocuserSetting("FocuserMaxSteps", "abc");
  auto& panel = Open(false);
  // An unusable stored value is replaced at creation.
  EXPECT_EQ(Text("textBoxFocuserMaxStepsValue"), "99999");
  EXPECT_EQ(GetFocuserSetting("FocuserMaxSteps"), "99999");
  struct Case {
    QString entry;
    std::string kept;
  };
  for (const Case& c : std::vector<Case>{{"0", "99999"}, {"100000", "99999"}, {"-5", "99999"}, {"abc", "99999"},
                                         {"1", "1"}, {" 4000 ", "4000"}, {"99999", "99999"}}) {
    SCOPED_TRACE(c.entry.toStdString());
    Click(Find<Button>(panel, "buttonFocuserChangeDiscard"));
    ASSERT_TRUE(Find<TextBox>(panel, "textBoxFocuserMaxStepsValue").isEnabled());
    TypeInto(Find<TextBox>(panel, "textBoxFocuserMaxStepsValue"), c.entry);
    Click(Find<Button>(panel, "buttonFocuserApply"));
    EXPECT_EQ(Text("textBoxFocuserMaxStepsValue").toStdString(), c.kept);
    EXPECT_EQ(GetFocuserSetting("FocuserMaxSteps"), c.kept);
    EXPECT_EQ(panel.MaxSteps(), std::stoi(c.kept));
  }
  // Cancel puts the value in use back.
  Click(Find<Button>(panel, "buttonFocuserChangeDiscard"));
  TypeInto(Find<TextBox>(panel, "textBoxFocuserMaxStepsValue"), "12");
  Click(Find<Button>(panel, "buttonFocuserChangeDiscard"));
  EXPECT_EQ(Text("textBoxFocuserMaxStepsValue"), "99999");
  EXPECT_FALSE(Find<Button>(panel, "buttonFocuserApply").isVisible());
}

TEST_F(FocuserRotatorPanelTest, StoredMaximumIsShownAndKept) {
  SetFocuserSetting("FocuserMaxSteps", "5000");
  Open(false);
  EXPECT_EQ(Text("textBoxFocuserMaxStepsValue"), "5000");
  EXPECT_EQ(GetFocuserSetting("FocuserMaxSteps"), "5000");
}

TEST_F(FocuserRotatorPanelTest, RotatorSizeAndNudgeStepEntries) {
  auto& panel = Open(true);
  struct SizeCase {
    QString entry;
    std::string command;
    QString shown;
  };
  // Out of range or not a number: the size in use (2.0) is shown and sent again.
  for (const SizeCase& c : std::vector<SizeCase>{{"0.95", ":RS20#", "2.0"}, {"10", ":RS20#", "2.0"},
                                                 {"NaN", ":RS20#", "2.0"}, {"1.0", ":RS10#", "1.0"},
                                                 {"9.9", ":RS99#", "9.9"}}) {
    SCOPED_TRACE(c.entry.toStdString());
    const int before = sim_->CountReceived(c.command);
    Click(Find<Button>(panel, "buttonRotatorChangeDiscard"));
    TypeInto(Find<TextBox>(panel, "textBoxRotatorSizeValue"), c.entry);
    Click(Find<Button>(panel, "buttonRotatorApply"));
    EXPECT_EQ(Text("textBoxRotatorSizeValue"), c.shown);
    EXPECT_TRUE(Sent(c.command, before + 1));
    // The device's own size comes back with the next rotator poll.
    sim::FocuserState s = sim_->As<sim::FocuserDevice>().GetState();
    s.rotatorSize = 20;
    sim_->As<sim::FocuserDevice>().SetState(s);
    EXPECT_TRUE(Until([&] { return Text("textBoxRotatorSizeValue") == "2.0"; }));
  }
  struct StepCase {
    QString entry;
    QString plus, minus;
  };
  for (const StepCase& c : std::vector<StepCase>{{"0", "+1", "-1"}, {"-5", "+1", "-1"}, {"", "+100", "-100"},
                                                 {"abc", "+100", "-100"}, {"123456", "+99999", "-99999"},
                                                 {"42", "+42", "-42"}}) {
    TypeInto(Find<TextBox>(panel, "textBoxNudgeStepsValue"), c.entry);
    EXPECT_EQ(Text("buttonNudgePlus"), c.plus) << c.entry.toStdString();
    EXPECT_EQ(Text("buttonNudgeMinus"), c.minus) << c.entry.toStdString();
  }
}

TEST_F(FocuserRotatorPanelTest, PolledDirectionsSetTheBoxesWithoutSending) {
  auto& panel = Open(true);
  // The rotator's direction is taken from a poll only once a command's hold on it has expired.
  SetFocuserSetting("RotatorReversedCommandExpireTime", "0");
  sim::FocuserState s = sim_->As<sim::FocuserDevice>().GetState();
  s.reversed = true;
  s.rotatorReversed = true;
  sim_->As<sim::FocuserDevice>().SetState(s);
  EXPECT_TRUE(Until([&] {
    return Find<CheckBox>(panel, "checkBoxFocuserReverseDirection").IsChecked() &&
           Find<CheckBox>(panel, "checkBoxRotatorReverseDirection").IsChecked();
  }));
  ProcessPendingEvents();
  EXPECT_EQ(sim_->CountReceived(":FR#"), 0);
  EXPECT_EQ(sim_->CountReceived(":RR0#") + sim_->CountReceived(":RR1#"), 0);
}

TEST_F(FocuserRotatorPanelTest, WithoutRotatorTheGroupIsHiddenAndNeverPolled) {
  auto& panel = Open(false);
  EXPECT_FALSE(Find<GroupBox>(panel, "groupBoxRotator").isVisible());
  EXPECT_TRUE(Sent(":FI#", 2));
  EXPECT_EQ(sim_->CountReceived(":RI#"), 0);
}

TEST_F(FocuserRotatorPanelTest, TextsFollowTheLanguage) {
  auto& panel = Open(true);
  Fundamentals::LanguageIndex = 1;
  EXPECT_TRUE(Until([&] { return panel.Text() == "调焦座/相机旋转器"; }));
  EXPECT_EQ(Text("labelFocuserPositionText"), "位置");
  EXPECT_EQ(Text("labelFocuserStatusValue"), "停止");
  EXPECT_EQ(Text("groupBoxRotator"), "相机角度调节器");
  EXPECT_EQ(Text("buttonFocuserChangeDiscard"), "更改");
  EXPECT_EQ(Text("buttonFocuserSetZeroPosition"), "将当前位置设置为零位");
  EXPECT_EQ(Text("buttonNudgePlus"), "+100");
  Fundamentals::LanguageIndex = 0;
  EXPECT_TRUE(Until([&] { return panel.Text() == "Focuser/Rotator"; }));
  EXPECT_EQ(Text("labelFocuserNudgeStepsText"), "Nudge Steps");
}

// The texts are refreshed four times a second: a caption that stays the same is not written again, so
// an idle page repaints nothing.
TEST_F(FocuserRotatorPanelTest, AnIdleRefreshWritesNoCaptionAgain) {
  auto& panel = Open(true);
  Fundamentals::LanguageIndex = 1;
  panel.RefreshTexts();
  int writes = 0;
  for (const char* name : {"labelFocuserPositionText", "labelFocuserStatus", "labelRotatorSize"}) {
    Find<Label>(panel, name).TextChanged.Add([&writes](Label&, const forms::EventArgs&) { ++writes; });
  }
  for (const char* name : {"buttonFocuserSetZeroPosition", "buttonFocuserApply", "buttonFocuserChangeDiscard",
                           "buttonRotatorChangeDiscard"}) {
    Find<Button>(panel, name).TextChanged.Add([&writes](Button&, const forms::EventArgs&) { ++writes; });
  }
  panel.RefreshTexts();
  panel.RefreshTexts();
  EXPECT_EQ(writes, 0);
  // A caption that changes is written once.
  Click(Find<Button>(panel, "buttonFocuserChangeDiscard"));
  EXPECT_EQ(Text("buttonFocuserChangeDiscard"), "取消");
  EXPECT_EQ(writes, 1);
  panel.RefreshTexts();
  EXPECT_EQ(writes, 1);
}

// The relay lives with the page: requests reach the device while the panel exists; when the device goes
// the panel asks for its page to be withdrawn, and once closed nothing answers for the queue's name.
TEST_F(FocuserRotatorPanelTest, DeviceGoneWithdrawsThePageAndStopsTheRelay) {
  Open(true);
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 3000, reply));
  EXPECT_EQ(reply.size(), 15u);
  Fundamentals::DisconnectByUser(D::Focuser);
  EXPECT_TRUE(Until([&] { return !withdrawn_.empty(); }));
  EXPECT_EQ(withdrawn_, std::vector<std::string>{"FocuserRotatorPanel"});
  EXPECT_TRUE(panel_->IsClosed());
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "0");
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 3000, reply));
}

// A link that is lost and not won back ends the page; once the device is back, a new page runs a relay
// of its own again.
TEST_F(FocuserRotatorPanelTest, LostLinkEndsThePageAndANewPageServesTheDeviceAgain) {
  Open(true);
  sim_->StopPty();
  EXPECT_TRUE(Until([&] { return !withdrawn_.empty(); }));
  EXPECT_FALSE(Fundamentals::GetChannel(D::Focuser).Recovering.load());
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "0");
  sim_->StartPty();
  ASSERT_TRUE(Fundamentals::ConnectByUser(D::Focuser));
  sim_->ClearReceived();
  auto& again = Place(new FocuserRotatorPanel());
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "1");
  EXPECT_TRUE(Sent(":RI#"));
  EXPECT_EQ(sim_->ReceivedCommands().front(), ":FW1#");
  EXPECT_TRUE(Until([&] { return Text("labelFocuserPositionValue") == "+012345"; }));
  std::string reply;
  EXPECT_TRUE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 3000, reply));
  EXPECT_FALSE(again.IsClosed());
}

TEST_F(FocuserRotatorPanelTest, DisposedByTheMainWindowTheRelayStops) {
  Open(false);
  panel_->Dispose();
  EXPECT_TRUE(panel_->Relay().IsClosed());
  EXPECT_EQ(GetFocuserSetting("ServerReady"), "0");
  std::string reply;
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 15, nullptr, 3000, reply));
  EXPECT_TRUE(withdrawn_.empty());
}

}  // namespace
}  // namespace astrovane::testing
