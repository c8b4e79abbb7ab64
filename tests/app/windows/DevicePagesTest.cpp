/*
 * Checks when device panels are made, shown, replaced and ended as tabs are enabled and withdrawn.
 * DevicePages acts on a fake host that records enabled pages, placed panels and the selection,
 * while counting factories record how many panels were made and closed. The factories and panel
 * slots are reached through static functions, so they outlast a single DevicePages object. The
 * fixture therefore registers factories before each test and removes them afterwards.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/DevicePages.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::app {
namespace {

// The tab control as the page rules see it.
class FakePageHost : public DevicePageHost {
 public:
  void SetPageEnabled(MainPage page, bool enabled) override { enabled_[page] = enabled; }
  bool IsPageEnabled(MainPage page) const override {
    auto it = enabled_.find(page);
    // Main counts as enabled whatever the map says; a device page that was never set counts as
    // disabled.
    return page == MainPage::Main || (it != enabled_.end() && it->second);
  }
  void PlacePanel(MainPage page, forms::Form& panel) override {
    // The page widget becomes the Qt parent, so a panel still placed when the host is destroyed is
    // deleted with it.
    panel.setParent(&pageWidget_);
    content_[page] = &panel;
  }
  void RemovePanel(MainPage page, forms::Form& panel) override {
    // Clears the slot just for the panel it holds, so a late removal of an old panel cannot drop
    // its replacement.
    if (content_[page] == &panel) content_[page] = nullptr;
  }
  MainPage SelectedPage() const override { return selected_; }
  void SelectPage(MainPage page) override {
    selected_ = page;
    ++selectionEvents;
  }
  void RebuildTabs() override {}

  forms::Form* Content(MainPage page) { return content_[page]; }
  int selectionEvents = 0;

 private:
  std::map<MainPage, bool> enabled_;
  std::map<MainPage, forms::Form*> content_;
  MainPage selected_ = MainPage::Main;
  QWidget pageWidget_;
};

// Counts the FormClosed clean-ups of the panels it makes.
struct PanelCounter {
  int made = 0;
  int closed = 0;
  // The factory and its panels keep a pointer to this counter, so it must stay in place for as
  // long as they are in use.
  DevicePages::Factory Factory() {
    return [this] {
      ++made;
      auto* panel = new forms::Form();
      panel->AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { ++closed; });
      return panel;
    };
  }
};

class DevicePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto page : kDevicePages) DevicePages::SetPanelFactory(page, counters[static_cast<int>(page)].Factory());
    Fundamentals::ClearAllConnected();
  }
  void TearDown() override {
    Fundamentals::ClearAllConnected();
    // The registered factories point into this fixture's counters and would dangle once the
    // fixture is gone.
    for (auto page : kDevicePages) DevicePages::SetPanelFactory(page, nullptr);
    testing::ProcessPendingEvents();
  }
  static constexpr MainPage kDevicePages[4] = {MainPage::Mount, MainPage::Dome, MainPage::FocuserRotator,
                                               MainPage::FilterWheel};
  // Indexed by the numeric value of MainPage, so every device page's value must stay below 5.
  PanelCounter counters[5];
  PanelCounter& Count(MainPage page) { return counters[static_cast<int>(page)]; }
  FakePageHost host;
};

// The mount panel is made lazily: enabling its tab creates nothing, the first ShowPanel does, and
// a second ShowPanel reuses the panel. The factory sets no object name, so "MountPanel" must come
// from DevicePages.
TEST_F(DevicePagesTest, MountPanelIsMadeAtTheFirstSelectionAndKept) {
  DevicePages pages(host);
  pages.SetTabEnabled(MainPage::Mount, true);
  EXPECT_EQ(Count(MainPage::Mount).made, 0);
  EXPECT_EQ(DevicePages::Panel(MainPage::Mount), nullptr);

  Fundamentals::MountConnected = true;
  pages.ShowPanel(MainPage::Mount);
  ASSERT_NE(DevicePages::Panel(MainPage::Mount), nullptr);
  EXPECT_EQ(host.Content(MainPage::Mount), DevicePages::Panel(MainPage::Mount));
  EXPECT_EQ(DevicePages::Panel(MainPage::Mount)->objectName(), "MountPanel");
  EXPECT_EQ(host.SelectedPage(), MainPage::Mount);
  pages.ShowPanel(MainPage::Mount);
  EXPECT_EQ(Count(MainPage::Mount).made, 1);

  // Withdrawn while selected: the panel's clean-up runs, the slot empties, Main is shown.
  pages.SetTabEnabled(MainPage::Mount, false);
  EXPECT_EQ(Count(MainPage::Mount).closed, 1);
  EXPECT_EQ(DevicePages::Panel(MainPage::Mount), nullptr);
  EXPECT_EQ(host.SelectedPage(), MainPage::Main);
}

// An enabled tab is not enough: with the dome neither connected nor being reconnected, ShowPanel
// selects Main and makes no panel.
TEST_F(DevicePagesTest, AnUnusableDeviceShowsTheMainPage) {
  DevicePages pages(host);
  pages.SetTabEnabled(MainPage::Dome, true);
  pages.ShowPanel(MainPage::Dome);
  EXPECT_EQ(host.SelectedPage(), MainPage::Main);
  EXPECT_EQ(Count(MainPage::Dome).made, 0);

  // Being reconnected counts as usable.
  Fundamentals::GetChannel(CommunicationDevice::Dome).Recovering = true;
  pages.ShowPanel(MainPage::Dome);
  Fundamentals::GetChannel(CommunicationDevice::Dome).Recovering = false;
  EXPECT_EQ(host.SelectedPage(), MainPage::Dome);
  EXPECT_EQ(Count(MainPage::Dome).made, 1);
}

// Unlike the mount's, these panels are made as soon as their tab is enabled, without ShowPanel.
// Enabling the tab again does not make a second one.
TEST_F(DevicePagesTest, AccessoryPanelsComeWithTheirDeviceOnce) {
  DevicePages pages(host);
  pages.SetTabEnabled(MainPage::FocuserRotator, true);
  pages.SetTabEnabled(MainPage::FocuserRotator, true);
  EXPECT_EQ(Count(MainPage::FocuserRotator).made, 1);
  EXPECT_NE(DevicePages::Panel(MainPage::FocuserRotator), nullptr);
  // Withdrawn while another page is selected: that selection stays.
  pages.SetTabEnabled(MainPage::FilterWheel, true);
  host.SelectPage(MainPage::FilterWheel);
  pages.SetTabEnabled(MainPage::FocuserRotator, false);
  EXPECT_EQ(host.SelectedPage(), MainPage::FilterWheel);
  EXPECT_EQ(Count(MainPage::FocuserRotator).closed, 1);
  // A panel disposed while in its slot is replaced at the next enabling.
  DevicePages::Panel(MainPage::FilterWheel)->Dispose();
  pages.SetTabEnabled(MainPage::FilterWheel, true);
  // One panel came from the first enabling and one replaced the disposed panel; without that check
  // the slot would keep a dead form.
  EXPECT_EQ(Count(MainPage::FilterWheel).made, 2);
  EXPECT_NE(DevicePages::Panel(MainPage::FilterWheel), nullptr);
}

TEST_F(DevicePagesTest, AClosingWindowEndsEveryPanelSoARestartStartsClean) {
  {
    DevicePages pages(host);
    Fundamentals::MountConnected = true;
    pages.SetTabEnabled(MainPage::Mount, true);
    pages.ShowPanel(MainPage::Mount);
    pages.SetTabEnabled(MainPage::FocuserRotator, true);
    pages.SetTabEnabled(MainPage::FilterWheel, true);
    pages.DisposeAll();
  }
  // The slots are read after the DevicePages object is gone, which shows that DisposeAll emptied
  // the shared state. The dome was never enabled, so it has no closing to count.
  for (auto page : kDevicePages) EXPECT_EQ(DevicePages::Panel(page), nullptr);
  EXPECT_EQ(Count(MainPage::Mount).closed, 1);
  EXPECT_EQ(Count(MainPage::FocuserRotator).closed, 1);
  EXPECT_EQ(Count(MainPage::FilterWheel).closed, 1);

  // The next window makes fresh panels.
  FakePageHost next;
  DevicePages pages(next);
  pages.SetTabEnabled(MainPage::FocuserRotator, true);
  // One panel from the earlier window plus one new one; a leftover in the slot would have kept
  // this at 1.
  EXPECT_EQ(Count(MainPage::FocuserRotator).made, 2);
  EXPECT_EQ(next.Content(MainPage::FocuserRotator), DevicePages::Panel(MainPage::FocuserRotator));
}

}  // namespace
}  // namespace astrovane::app
