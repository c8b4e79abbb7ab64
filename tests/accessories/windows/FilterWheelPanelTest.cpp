/*
 * Drives the filter wheel page against a simulated wheel and checks both ends: the texts and
 * buttons on the page, and the commands that reach the device. Open connects a wheel, puts it at a
 * slot and returns once the relay and the page both show that slot, so each test starts from a
 * settled state. Polling carries the wheel's position back through the relay to the page, which is
 * why most checks wait with Until instead of reading once.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "accessories/FilterWheelPanel.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/queue/InProcessCommandQueue.h"
#include "forms/Button.h"
#include "forms/Label.h"
#include "tests/accessories/windows/PanelTestSupport.h"

namespace astrovane::testing {
namespace {

using accessories::FilterWheelPanel;
using forms::Button;
using forms::Label;
using D = CommunicationDevice;
using Fundamentals::GetFilterWheelSetting;
using Fundamentals::SetFilterWheelSetting;

class FilterWheelPanelTest : public PanelTest {
 protected:
  // A wheel of the given size at a slot, connected, with its panel showing that slot.
  FilterWheelPanel& Open(int slotCount, int slot) {
    sim_ = &Connect(std::make_unique<sim::FilterWheelDevice>(slotCount), D::FilterWheel);
    SetSlot(slot);
    auto& panel = Place(new FilterWheelPanel());
    // Slots count from 0 but the page counts from 1 in two digits, so slot 4 must read "05". The
    // relay is waited for first, then the label drawn from it.
    EXPECT_TRUE(Until([&] { return sim_->CountReceived(":WP#") >= 1 && panel.Relay().CurrentPosition() == slot; }));
    EXPECT_TRUE(Until([&] { return Value("labelFilterWheelPositionValue") == fmt::format("{:02}", slot + 1); }));
    panel_ = &panel;
    return panel;
  }
  // Slot and target are set together so that the wheel rests there instead of being on its way
  // somewhere.
  void SetSlot(int slot) {
    auto state = sim_->As<sim::FilterWheelDevice>().GetState();
    state.slot = state.target = slot;
    sim_->As<sim::FilterWheelDevice>().SetState(state);
  }
  std::string Value(const char* name) { return Find<Label>(Current(), name).GetText().toStdString(); }
  Button& Plus() { return Find<Button>(Current(), "buttonNudgePlus"); }
  Button& Minus() { return Find<Button>(Current(), "buttonNudgeMinus"); }

  FilterWheelPanel* panel_ = nullptr;
};

// Each size of wheel, at its ends and in between: what the page shows, which buttons work, what a
// click sends.
TEST_F(FilterWheelPanelTest, SlotsAndMovesOfFiveAndEightSlotWheels) {
  struct Case {
    int slotCount, slot;
    bool plus, minus;
    std::string plusCommand, minusCommand;  // "" : the button is disabled
  };
  // Commands carry the zero-based target: from slot 2, shown as "03", plus sends :WM03# and minus
  // :WM01#. The end slots have one direction each, with no wrap-around.
  const std::vector<Case> cases = {
      {5, 0, true, false, ":WM01#", ""}, {5, 2, true, true, ":WM03#", ":WM01#"}, {5, 4, false, true, "", ":WM03#"},
      {8, 0, true, false, ":WM01#", ""}, {8, 6, true, true, ":WM07#", ":WM05#"}, {8, 7, false, true, "", ":WM06#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slotCount) + " slots at " + std::to_string(c.slot));
    Open(c.slotCount, c.slot);
    EXPECT_EQ(Fundamentals::FilterCount.load(), c.slotCount);
    EXPECT_EQ(Value("labelFilterWheelPositionValue"), fmt::format("{:02}", c.slot + 1));
    EXPECT_EQ(Plus().isEnabled(), c.plus);
    EXPECT_EQ(Minus().isEnabled(), c.minus);
    if (!c.plusCommand.empty()) {
      Click(Plus());
      EXPECT_TRUE(Until([&] { return sim_->CountReceived(c.plusCommand) == 1; }));
      EXPECT_EQ(GetFilterWheelSetting("FilterWheelInMotion"), "1");
      // The slot changes only when the wheel reports it.
      EXPECT_TRUE(Until([&] { return panel_->Relay().CurrentPosition() == c.slot + 1; }));
      // Back to the starting slot, or minus from slot 2 would leave from 3 and send :WM02# instead
      // of :WM01#.
      SetSlot(c.slot);
      EXPECT_TRUE(Until([&] { return panel_->Relay().CurrentPosition() == c.slot; }));
    }
    if (!c.minusCommand.empty()) {
      ProcessPendingEvents();
      // The relay can know the slot before the page has redrawn, so the button itself is waited
      // for.
      EXPECT_TRUE(Until([&] { return Minus().isEnabled(); }));
      Click(Minus());
      EXPECT_TRUE(Until([&] { return sim_->CountReceived(c.minusCommand) == 1; }));
    }
    // The page goes before its device, because a disconnect under a live page makes it ask to be
    // withdrawn.
    panel_->Dispose();
    Fundamentals::DisconnectByUser(D::FilterWheel);
    sim_->StopPty();
  }
}

TEST_F(FilterWheelPanelTest, MovingStateAndUnknownSlotCount) {
  auto& panel = Open(5, 1);
  panel.Relay().QueueFilterWheelCommand(":WM02#", 1);
  EXPECT_TRUE(Until([&] { return Value("labelStatusValue") == "Moving"; }));
  // "Stopped" counts only after "Moving" was seen, since the page also shows it before the move.
  EXPECT_TRUE(Until([&] { return Value("labelStatusValue") == "Stopped"; }));
  // No slot count: no position, no moves, and a nudge sends nothing.
  Fundamentals::FilterCount = 0;
  panel.UpdateFilterWheelStatus();
  EXPECT_EQ(Value("labelFilterWheelPositionValue"), "--");
  EXPECT_FALSE(Plus().isEnabled());
  EXPECT_FALSE(Minus().isEnabled());
  // Marks where the new commands begin, as the list already holds the :WM02# sent above.
  const auto before = sim_->ReceivedCommands().size();
  const int polls = sim_->CountReceived(":WP#");
  panel.NudgeFilterWheel(+1);
  // A poll runs only with the queue empty: two more polls and anything queued has gone out.
  EXPECT_TRUE(Until([&] { return sim_->CountReceived(":WP#") >= polls + 2; }));
  const auto received = sim_->ReceivedCommands();
  // rfind with position 0 is a prefix test: it gives 0 for a move command and npos for a poll such
  // as :WP#.
  for (std::size_t i = before; i < received.size(); ++i) EXPECT_NE(received[i].rfind(":WM", 0), 0u) << received[i];
}

TEST_F(FilterWheelPanelTest, TextsFollowTheLanguage) {
  auto& panel = Open(8, 3);
  Fundamentals::LanguageIndex = 1;
  // Only the title is waited for, so the other texts must have changed by the same refresh.
  EXPECT_TRUE(Until([&] { return panel.Text() == "滤镜轮"; }));
  EXPECT_EQ(Value("labelFilterWheelPositionText"), "位置");
  EXPECT_EQ(Value("labelStatus"), "状态");
  EXPECT_EQ(Value("labelStatusValue"), "已停止");
  EXPECT_EQ(Plus().GetText(), "+1");
  EXPECT_EQ(Minus().GetText(), "-1");
  Fundamentals::LanguageIndex = 0;
  EXPECT_TRUE(Until([&] { return panel.Text() == "Filter Wheel"; }));
  EXPECT_EQ(Value("labelStatusValue"), "Stopped");
}

TEST_F(FilterWheelPanelTest, DeviceGoneWithdrawsThePageAndStopsTheRelay) {
  Open(5, 0);
  // Checked first so that the "0" below proves a change.
  EXPECT_EQ(GetFilterWheelSetting("ServerReady"), "1");
  Fundamentals::DisconnectByUser(D::FilterWheel);
  EXPECT_TRUE(Until([&] { return !withdrawn_.empty(); }));
  EXPECT_EQ(withdrawn_, std::vector<std::string>{"FilterWheelPanel"});
  EXPECT_TRUE(panel_->Relay().IsClosed());
  EXPECT_EQ(GetFilterWheelSetting("ServerReady"), "0");
  std::string reply;
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kFilterWheelCommandQueueName, ":WP#", 3, nullptr, 3000, reply));
}

}  // namespace
}  // namespace astrovane::testing
