/*
 * Clicks through the preferences window and checks the choice it stores in the static
 * MountManualMotion::KeepMovingOnRelease. That flag lives outside the window, so the fixture
 * resets it before and after each test. One test follows the flag through closing and reopening
 * the window, one follows it to the commands a simulated mount receives when an arrow is released,
 * and one covers the texts in both languages and the saved place.
 */
#include "app/Preferences.h"
#include "core/relay/MountDomeRelay.h"
#include "mount/MountManualMotion.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

using app::Preferences;

class PreferencesTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    mount::MountManualMotion::KeepMovingOnRelease = false;
  }
  void TearDown() override {
    // Also closes a window left open by an ASSERT that ended the test early, before the base class
    // tears down.
    Preferences::CloseWindow();
    ProcessPendingEvents();
    mount::MountManualMotion::KeepMovingOnRelease = false;
    DialogTest::TearDown();
  }
  static void Click(forms::RadioButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    ProcessPendingEvents();
  }
};

TEST_F(PreferencesTest, TheChoiceDecidesWhatReleasingAnArrowDoes) {
  QPointer<Preferences> window = Preferences::ShowOrActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->HostWindow()));
  // The flag is false here, yet "stop" is not shown as checked: the window does not present the
  // stored value as a choice.
  EXPECT_FALSE(window->radioButtonDoStop->IsChecked());
  EXPECT_FALSE(window->radioButtonDoNothing->IsChecked());

  Click(window->radioButtonDoNothing);
  EXPECT_TRUE(mount::MountManualMotion::KeepMovingOnRelease);
  EXPECT_TRUE(window->radioButtonDoNothing->IsChecked());
  EXPECT_FALSE(window->radioButtonDoStop->IsChecked());

  Click(window->radioButtonDoStop);
  EXPECT_FALSE(mount::MountManualMotion::KeepMovingOnRelease);
  EXPECT_FALSE(window->radioButtonDoNothing->IsChecked());
  EXPECT_TRUE(window->radioButtonDoStop->IsChecked());

  // Clicking the checked one again changes nothing.
  Click(window->radioButtonDoStop);
  EXPECT_TRUE(window->radioButtonDoStop->IsChecked());
  EXPECT_FALSE(mount::MountManualMotion::KeepMovingOnRelease);

  // "Keep moving" outlives the window; a new window shows neither choice.
  Click(window->radioButtonDoNothing);
  window->HostWindow()->close();
  ProcessPendingEvents();
  EXPECT_FALSE(Preferences::IsWindowOpen());
  EXPECT_TRUE(mount::MountManualMotion::KeepMovingOnRelease);
  // The QPointer turns null only when the object is destroyed, so the window asked for next must
  // be a new one.
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.isNull(); }));
  QPointer<Preferences> again = Preferences::ShowOrActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again->HostWindow()));
  EXPECT_FALSE(again->radioButtonDoStop->IsChecked());
  EXPECT_FALSE(again->radioButtonDoNothing->IsChecked());
  EXPECT_TRUE(mount::MountManualMotion::KeepMovingOnRelease);
  // While a window is open, asking again returns that same window.
  EXPECT_EQ(Preferences::ShowOrActivate(), again.data());
}

TEST_F(PreferencesTest, AnArrowReleaseStopsTheSimulatedMountUnlessItKeepsMoving) {
  SimulatedMountLink link;
  ASSERT_TRUE(link.Connected());
  MountDomeRelay relay;
  relay.Start();
  Preferences window;
  Show(window);

  const struct {
    forms::RadioButton* pick;  // null: no choice made yet
    // The order matters: the first step relies on the false flag from SetUp, and the last shows
    // that stopping works again after "Keep moving".
    int stopsSent;
  } steps[] = {{nullptr, 1}, {window.radioButtonDoNothing, 0}, {window.radioButtonDoStop, 1}};
  int markers = 0;
  for (const auto& step : steps) {
    if (step.pick) Click(step.pick);
    // The simulator's counts run on across the steps, so only the difference belongs to this
    // release.
    const int stopsBefore = link.Sim().CountReceived(":Q#");
    mount::MountManualMotion::buttonArrow_MouseUp();
    // The relay sends in queue order: once the marker behind the release has arrived, so has the release.
    MountDomeRelay::QueueMountCommand(":ST1#", 1);
    // Markers add up as well: the third step waits for three of them, since two would already be
    // there.
    ++markers;
    ASSERT_TRUE(ProcessEventsUntil([&] { return link.Sim().CountReceived(":ST1#") >= markers; }));
    EXPECT_EQ(link.Sim().CountReceived(":Q#") - stopsBefore, step.stopsSent);
  }
  relay.Shutdown();
}

TEST_F(PreferencesTest, TextsInBothLanguagesAndThePlace) {
  // Stored before the window is built, so the place is there to be read.
  SavePlace<Preferences>({"20", "30"});
  Preferences window;
  // The design text until the first tick, which no event loop has run yet.
  EXPECT_EQ(window.radioButtonDoNothing->text(), "Do nothing");
  Show(window);
  EXPECT_EQ(PlaceOf(window), std::pair(20, 30));
  ASSERT_TRUE(ProcessEventsUntil([] { return Preferences::CaptionLanguage.load() == 0; }));
  EXPECT_EQ(window.Text(), "Preferences");
  EXPECT_EQ(window.groupBoxArrowButtons->Header(), "When release arrow buttons");
  EXPECT_EQ(window.radioButtonDoStop->text(), "Stop the mount (Default)");
  EXPECT_EQ(window.radioButtonDoNothing->text(), "Keep moving");

  Fundamentals::LanguageIndex = 1;
  // Setting the index changes no text by itself; the window follows on a later tick, and
  // CaptionLanguage tells when it has.
  ASSERT_TRUE(ProcessEventsUntil([] { return Preferences::CaptionLanguage.load() == 1; }));
  EXPECT_EQ(window.Text(), "偏好设置");
  EXPECT_EQ(window.groupBoxArrowButtons->Header(), "当松开方向按键时");
  EXPECT_EQ(window.radioButtonDoStop->text(), "停止运动 (默认值)");
  EXPECT_EQ(window.radioButtonDoNothing->text(), "保持原方向运动");

  // Moved away from the 20, 30 it opened at, so the saved place cannot be the old one.
  window.HostWindow()->move(25, 35);
  ProcessPendingEvents();
  window.Close();
  ProcessPendingEvents();
  EXPECT_EQ(SavedPlace<Preferences>(), Place("25", "35"));
}

}  // namespace
}  // namespace astrovane::testing
