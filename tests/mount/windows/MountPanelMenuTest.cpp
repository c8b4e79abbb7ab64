#include "tests/mount/windows/MountPanelTestSupport.h"

namespace astrovane::testing {
namespace {

using forms::Button;
using mount::MountPanel;
using mount::MountWindowKind;

// ---------------------------------------------------------------- window guards

struct MenuCase {
  // The control's name, used to find the button on the panel.
  const char* button;
  MountWindowKind kind;
};

// Runs one cycle for each button: open, click again, close, open anew. The counter in the factory
// tells a window brought forward from one made again, which the guard alone could not show.
TEST_F(MountPanelTest, EachMenuButtonOpensOneWindowAndBringsItForwardAfterwards) {
  OpenPanel(27);  // pro features
  const MenuCase cases[] = {
      {"buttonMenuSlew", MountWindowKind::Slew},
      {"buttonZeroPosition", MountWindowKind::ZeroPosition},
      {"buttonPoleStar", MountWindowKind::PoleStar},
      {"buttonAdvancedModel", MountWindowKind::PointingModel},
      {"buttonPeriodicErrorCorrectionOrProFeatures", MountWindowKind::ProFeatures},
      {"buttonCameraOpticsSettings", MountWindowKind::CameraOptics},
      {"buttonPreferences", MountWindowKind::Preferences},
  };
  for (const auto& c : cases) {
    int made = 0;
    // The factory has to be registered before the click, since the click is what calls it.
    mount::SetMountWindowFactory(c.kind, [&made] { return new StandInWindow(&made); });
    Control<Button>(c.button).click();
    Control<Button>(c.button).click();
    EXPECT_EQ(made, 1) << c.button;
    EXPECT_TRUE(WindowOpen(c.kind)) << c.button;
    // OpenMountWindow hands back the window that is already open and does not make another, so the
    // count stays at 1 here.
    forms::Form* window = mount::OpenMountWindow(c.kind);
    ASSERT_NE(window, nullptr) << c.button;
    EXPECT_TRUE(window->HostWindow() && window->HostWindow()->isVisible()) << c.button;
    // Closed by the user: the guard clears and the next click opens a new one.
    window->Close();
    // Queued events run before the guard is read, so the window has finished closing by then.
    ProcessPendingEvents();
    EXPECT_FALSE(WindowOpen(c.kind)) << c.button;
    Control<Button>(c.button).click();
    EXPECT_EQ(made, 2) << c.button;
    mount::OpenMountWindow(c.kind)->Close();
    ProcessPendingEvents();
  }
}

// Model 26 and model 27 share one button that leads to different windows. Both factories are
// registered so that opening the wrong window, or both, would show up in the counts.
TEST_F(MountPanelTest, TheAdvancedFeaturesButtonOpensThePecWindowForAPecModel) {
  OpenPanel(26);
  int pec = 0, pro = 0;
  mount::SetMountWindowFactory(MountWindowKind::PeriodicErrorCorrection, [&pec] { return new StandInWindow(&pec); });
  mount::SetMountWindowFactory(MountWindowKind::ProFeatures, [&pro] { return new StandInWindow(&pro); });
  Control<Button>("buttonPeriodicErrorCorrectionOrProFeatures").click();
  EXPECT_EQ(pec, 1);
  EXPECT_EQ(pro, 0);
}

// No model has both capabilities; were one to, the caption and the click would still name one window.
TEST_F(MountPanelTest, WithBothCapabilitiesTheAdvancedFeaturesCaptionAndClickBothChooseThePecWindow) {
  OpenPanel(26);
  // The encoder flag gives this PEC model the second capability. The assertion below makes sure
  // that the first is really there, and the refresh then lets the caption follow the changed
  // status.
  SharedMountStatus().HasRaEncoder = true;
  ASSERT_TRUE(SharedMountStatus().HasPeriodicErrorCorrection.load());
  Refreshes();
  auto& button = Control<Button>("buttonPeriodicErrorCorrectionOrProFeatures");
  EXPECT_EQ(button.GetText().toStdString(), "Periodic Error Correction");
  int pec = 0, pro = 0;
  mount::SetMountWindowFactory(MountWindowKind::PeriodicErrorCorrection, [&pec] { return new StandInWindow(&pec); });
  mount::SetMountWindowFactory(MountWindowKind::ProFeatures, [&pro] { return new StandInWindow(&pro); });
  button.click();
  EXPECT_EQ(pec, 1);
  EXPECT_EQ(pro, 0);
  // The status object outlives this test, so the flag is put back for the tests that follow.
  SharedMountStatus().HasRaEncoder = false;
}

TEST_F(MountPanelTest, AKindWithoutAWindowOpensNothingAndLeavesItsGuardClear) {
  OpenPanel(12);
  // A factory may return null. The guard must stay clear in that case, or the button would go on
  // believing that a window is open.
  mount::SetMountWindowFactory(MountWindowKind::PoleStar, [] { return nullptr; });
  Control<Button>("buttonPoleStar").click();
  EXPECT_FALSE(WindowOpen(MountWindowKind::PoleStar));
  EXPECT_EQ(mount::OpenMountWindow(MountWindowKind::PoleStar), nullptr);
  // A model with neither PEC nor pro features: the hidden button does nothing even when clicked.
  int made = 0;
  mount::SetMountWindowFactory(MountWindowKind::ProFeatures, [&made] { return new StandInWindow(&made); });
  // click() works from code even on a hidden button, so the handler itself has to check the
  // model's capabilities.
  Control<Button>("buttonPeriodicErrorCorrectionOrProFeatures").click();
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(PecOrProFeaturesWindowOpen());
}

// These two windows have a state besides the guard: 0 is closed and 2 is open and seen by a
// refresh. Between the click and that refresh the button is disabled, so a second click cannot
// make another window.
TEST_F(MountPanelTest, ParkAndSettingsWindowsPassThroughTheirOpenStates) {
  OpenPanel(26);
  Fundamentals::SetSetting("MountParked", "0");
  struct Case {
    const char* button;
    MountWindowKind kind;
  };
  const Case cases[] = {{"buttonPark", MountWindowKind::Park}, {"buttonMountSettings", MountWindowKind::Settings}};
  for (const auto& c : cases) {
    // Reads the state afresh at each call, because the wait below polls it while events change it.
    const auto state = [this, &c] { return panel_->WindowMenu().StatefulWindowState(c.kind); };
    int made = 0;
    mount::SetMountWindowFactory(c.kind, [&made] { return new StandInWindow(&made); });
    auto& button = Control<Button>(c.button);
    button.click();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(button.isEnabled());  // until the refresh has seen the window
    // The refresh runs from the event loop, so the test processes events until it has happened
    // instead of checking at once.
    ASSERT_TRUE(ProcessEventsUntil([&] { return state() == 2; })) << c.button;
    EXPECT_TRUE(button.isEnabled());
    button.click();  // acknowledged: brought forward, not made again
    EXPECT_EQ(made, 1) << c.button;
    mount::OpenMountWindow(c.kind)->Close();
    ProcessPendingEvents();
    // Closing brings the state back to 0 without waiting for a refresh, and the next click may
    // therefore make a new window.
    EXPECT_EQ(state(), 0) << c.button;
    button.click();
    EXPECT_EQ(made, 2) << c.button;
  }
}

TEST_F(MountPanelTest, ClosingTheTabClosesEveryWindowItOpened) {
  OpenPanel(27);
  // QPointer turns null when its object is destroyed, so the test can tell later that a window was
  // released without touching freed memory.
  std::vector<QPointer<forms::Form>> windows;
  const std::pair<const char*, MountWindowKind> opened[] = {
      {"buttonMenuSlew", MountWindowKind::Slew},
      {"buttonPreferences", MountWindowKind::Preferences},
      {"buttonPeriodicErrorCorrectionOrProFeatures", MountWindowKind::ProFeatures},
      {"buttonMountSettings", MountWindowKind::Settings},
  };
  for (const auto& [button, kind] : opened) {
    mount::SetMountWindowFactory(kind, [] { return new StandInWindow(); });
    Control<Button>(button).click();
    windows.emplace_back(mount::OpenMountWindow(kind));
    ASSERT_TRUE(windows.back()) << button;
  }
  int closed = 0;
  // Counts the closing events, which is a separate check from release: the windows close during
  // ClosePanel, while their deletion may need further turns of the event loop.
  for (auto& window : windows) window->FormClosed.Add([&closed](forms::Form&, const forms::FormClosedEventArgs&) { ++closed; });
  ClosePanel();
  EXPECT_EQ(closed, 4);
  EXPECT_FALSE(WindowOpen(MountWindowKind::Slew));
  EXPECT_FALSE(WindowOpen(MountWindowKind::Preferences));
  EXPECT_FALSE(PecOrProFeaturesWindowOpen());
  EXPECT_FALSE(WindowOpen(MountWindowKind::Settings));
  EXPECT_FALSE(MountPanel::IsOpen.load());
  // The windows are released once closed.
  EXPECT_TRUE(ProcessEventsUntil([&] {
    return std::all_of(windows.begin(), windows.end(), [](const auto& w) { return w.isNull(); });
  }));
}

// Windows are opened from the end of the list to its start, and the closing events must arrive
// from start to end. Closing them in the order of opening would therefore fail.
TEST_F(MountPanelTest, TheTabClosesItsWindowsInTheirFixedOrder) {
  OpenPanel(27);
  // The order the windows go with the tab, whatever order they were opened in.
  const MountWindowKind closeOrder[] = {MountWindowKind::Slew,
                                        MountWindowKind::Park,
                                        MountWindowKind::ZeroPosition,
                                        MountWindowKind::PoleStar,
                                        MountWindowKind::PointingModel,
                                        MountWindowKind::CameraOptics,
                                        MountWindowKind::Preferences,
                                        MountWindowKind::Settings,
                                        MountWindowKind::PeriodicErrorCorrection,
                                        MountWindowKind::ProFeatures,
                                        MountWindowKind::MechanicalZero};
  std::vector<MountWindowKind> closed;
  for (auto it = std::rbegin(closeOrder); it != std::rend(closeOrder); ++it) {
    const MountWindowKind kind = *it;
    mount::SetMountWindowFactory(kind, [] { return new StandInWindow(); });
    // Opened directly and not through a button, because no single model offers both the PEC and
    // the pro features window.
    forms::Form* window = mount::ShowMountWindow(kind);
    ASSERT_NE(window, nullptr);
    // The kind is captured by value, since the handler runs after this loop iteration has ended.
    window->FormClosed.Add([&closed, kind](forms::Form&, const forms::FormClosedEventArgs&) { closed.push_back(kind); });
  }
  ClosePanel();
  // Comparing whole lists also catches a window that is closed twice or not at all.
  EXPECT_EQ(closed, std::vector<MountWindowKind>(std::begin(closeOrder), std::end(closeOrder)));
  for (MountWindowKind kind : closeOrder) EXPECT_FALSE(WindowOpen(kind));
}

// No factory is set here, so the program's own windows open. The test follows a zero search from
// the click in its window through the mount's report to the question on the tab.
TEST_F(MountPanelTest, TheRealSlewAndZeroPositionWindowsOpenOnceAndCloseWithTheTab) {
  // A search that ends at once: the mount reports its zero position at the next poll.
  OpenPanel(26, [](sim::MountState& s) {
    s.systemStatus = 7;
    s.slewDurationMs = 0;
  });
  Control<Button>("buttonMenuSlew").click();
  forms::Form* slew = mount::OpenMountWindow(MountWindowKind::Slew);
  ASSERT_NE(slew, nullptr);
  Control<Button>("buttonMenuSlew").click();
  EXPECT_EQ(mount::OpenMountWindow(MountWindowKind::Slew), slew);
  EXPECT_TRUE(WindowOpen(MountWindowKind::Slew));
  ProcessPendingEvents();
  boxes_->ClearShown();  // the slew window's own report of a missing sky catalogue

  // The zero search from its window: the tab offers the correction 2011 ms later.
  FreezeClock();
  Control<Button>("buttonZeroPosition").click();
  forms::Form* zero = mount::OpenMountWindow(MountWindowKind::ZeroPosition);
  ASSERT_NE(zero, nullptr);
  EXPECT_TRUE(WindowOpen(MountWindowKind::ZeroPosition));
  // The answer is chosen ahead of time, because the question appears later from within event
  // processing.
  boxes_->AnswerWith(ui::kAnswerCancel);
  // Starting the search also closes its window and sends a single command.
  forms::FindControl<Button>(*zero, "buttonSearchZero").click();
  ProcessPendingEvents();
  EXPECT_FALSE(WindowOpen(MountWindowKind::ZeroPosition));
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":MSH#"}));
  // The relay's polls run on the program clock: nudge it until the mount reports its zero position.
  ASSERT_TRUE(ProcessEventsUntil([this] {
    MoveClock(1);
    return SharedMountStatus().MountState.load() == 7;
  }));
  Refreshes();
  // Reaching the zero position is not enough: the nudges moved the clock by one millisecond each,
  // so the delay has not yet run out.
  EXPECT_TRUE(boxes_->Shown().empty());
  MoveClock(2011);
  EXPECT_TRUE(ProcessEventsUntil([this] { return boxes_->Shown().size() == 1; }));

  // Taken before the tab closes, since the plain pointer would dangle once the window is deleted.
  QPointer<forms::Form> watched(slew);
  ClosePanel();
  EXPECT_FALSE(WindowOpen(MountWindowKind::Slew));
  EXPECT_TRUE(ProcessEventsUntil([&] { return watched.isNull(); }));
}

// ---------------------------------------------------------------- Sync to Target

TEST_F(MountPanelTest, SyncToTargetAsksAndSendsTheTargetSent) {
  OpenPanel(26);
  struct Case {
    const char* rightAscension;
    const char* declination;
    const char* ending;  // of the question
  };
  // Far from every body on the simulated date; RA 0, Dec 0 is a real target too.
  const Case cases[] = {
      {":SRA030107880#", ":Sd-01940760#", " RA:5h34m31.920s, Dec:-5°23’27.60”"},
      {":SRA000000000#", ":Sd+00000000#", " RA:0h0m00.000s, Dec:+0°0’00.00”"},
  };
  for (const auto& c : cases) {
    SendTarget(c.rightAscension, c.declination);
    boxes_->ClearShown();
    boxes_->AnswerWith(ui::kAnswerCancel);
    Control<Button>("buttonMountSync").click();
    ASSERT_EQ(boxes_->Shown().size(), 1u) << c.ending;
    EXPECT_EQ(boxes_->Shown()[0].caption, "Confirm Sync");
    EXPECT_TRUE(boxes_->Shown()[0].question);
    EXPECT_TRUE(boxes_->Shown()[0].text.ends_with(c.ending)) << boxes_->Shown()[0].text;
    EXPECT_TRUE(SentAfterFlush().empty());

    boxes_->AnswerWith(ui::kAnswerOk);
    Control<Button>("buttonMountSync").click();
    const auto sent = SentAfterFlush();
    // At least three commands are required because others may follow the sync. Just the first
    // three and their order are compared.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
              (std::vector<std::string>{c.rightAscension, c.declination, ":CM#"}));
  }
}

// The target keys start at "0" in every run: before a target has been sent they name no target, and
// the button says so instead of syncing the mount to RA 0, Dec 0.
TEST_F(MountPanelTest, SyncToTargetWithoutATargetSaysSoAndSendsNothing) {
  OpenPanel(26);
  struct Case {
    int language;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {0, "Error Message", "No target has been set: nothing was synchronized."},
      {1, "错误信息", "尚未设置目标，未同步。"},
  };
  // Checks the starting point: if an earlier test had left a target in the settings, the cases
  // below would prove nothing.
  ASSERT_EQ(Fundamentals::GetSetting("MountTargetRightAscension"), "0");
  ASSERT_EQ(Fundamentals::GetSetting("MountTargetDeclination"), "0");
  // OK is the prepared answer on purpose: a sync question asked by mistake would be confirmed and
  // would show up among the sent commands.
  boxes_->AnswerWith(ui::kAnswerOk);
  for (const auto& c : cases) {
    Fundamentals::LanguageIndex = c.language;
    // The refresh lets the panel take over the language before the button is pressed.
    Refreshes();
    boxes_->ClearShown();
    Control<Button>("buttonMountSync").click();
    ASSERT_EQ(boxes_->Shown().size(), 1u) << c.language;
    EXPECT_EQ(boxes_->Shown()[0].caption, c.caption);
    EXPECT_EQ(boxes_->Shown()[0].text, c.text);
    EXPECT_FALSE(boxes_->Shown()[0].question);
  }
  Fundamentals::LanguageIndex = 0;
  // Only one axis sent is no target either.
  SendTarget(":SRA030107880#", nullptr);
  boxes_->ClearShown();
  Control<Button>("buttonMountSync").click();
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_FALSE(boxes_->Shown()[0].question);
  EXPECT_TRUE(SentAfterFlush().empty());

  // Unreadable keys (a file edited by hand) after a target was sent: the same.
  SendTarget(nullptr, ":Sd+00000000#");
  // Covers empty text, text that is no number, and values outside the range in degrees. NaN needs
  // a check of its own, because comparing it with a limit is false on either side and a plain
  // range test would let it through.
  const std::pair<const char*, const char*> targets[] = {{"", ""}, {"abc", "10"}, {"NaN", "0"}, {"400", "0"}, {"10", "-91"}};
  for (const auto& [ra, dec] : targets) {
    boxes_->ClearShown();
    // Both axes have been sent by now, so it is the stored values alone that make the target
    // unusable.
    Fundamentals::SetSetting("MountTargetRightAscension", ra);
    Fundamentals::SetSetting("MountTargetDeclination", dec);
    Control<Button>("buttonMountSync").click();
    ASSERT_EQ(boxes_->Shown().size(), 1u) << ra;
    EXPECT_EQ(boxes_->Shown()[0].caption, "Error Message") << ra;
    EXPECT_FALSE(boxes_->Shown()[0].question) << ra;
  }
  EXPECT_TRUE(SentAfterFlush().empty());
}

TEST_F(MountPanelTest, SyncNearTheMoonTakesTheMoonsPlace) {
  OpenPanel(26);
  const Place moon = BodyNow(7);
  // Sending a target first marks both axes as set. The keys are then overwritten with a place 0.01
  // degrees, or 36 arcseconds, from the Moon, and without the sending the button would just report
  // that there is no target.
  SendTarget(":SRA000000000#", ":Sd+00000000#");
  Fundamentals::SetSetting("MountTargetRightAscension", num::FormatDouble(moon.ra + 0.01));
  Fundamentals::SetSetting("MountTargetDeclination", num::FormatDouble(moon.dec));
  boxes_->AnswerWith(ui::kAnswerCancel);
  Control<Button>("buttonMountSync").click();
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_NE(boxes_->Shown()[0].text.find("target? Moon RA:"), std::string::npos) << boxes_->Shown()[0].text;
  // The question must show the Moon's own coordinates and not the stored ones. Six characters
  // reach about the minutes, which leaves room for the Moon's motion while the test runs.
  EXPECT_NE(boxes_->Shown()[0].text.find(mount::SyncRightAscensionText(moon.ra).left(6).toStdString()), std::string::npos);
}

// ---------------------------------------------------------------- mechanical zero prompt

TEST_F(MountPanelTest, AZeroSearchEndingAtTheZeroPositionOffersTheCorrectionOnce) {
  OpenPanel(26, [](sim::MountState& s) { s.systemStatus = 7; });
  int made = 0;
  mount::SetMountWindowFactory(MountWindowKind::MechanicalZero, [&made] { return new StandInWindow(&made); });
  ASSERT_TRUE(ProcessEventsUntil([] { return SharedMountStatus().MountState.load() == 7; }));
  // Status 7 without a search: no question.
  Refreshes();
  EXPECT_TRUE(boxes_->Shown().empty());

  boxes_->AnswerWith(ui::kAnswerCancel);
  FreezeClock();
  // The start time is set before the pending flag, so a refresh in between cannot pair the flag
  // with an old time.
  SharedMountStatus().ZeroSearchStart = CurrentJulianMilliseconds();
  SharedMountStatus().ZeroSearchPending = true;
  Refreshes();
  EXPECT_TRUE(boxes_->Shown().empty());  // 2011 ms have not passed
  MoveClock(2011);
  ASSERT_TRUE(ProcessEventsUntil([this] { return boxes_->Shown().size() == 1; }));
  EXPECT_EQ(boxes_->Shown()[0].caption, "Confirm");
  EXPECT_EQ(boxes_->Shown()[0].text, "Do you want to perform mechanical zero position correction?");
  // A refresh after Cancel neither opens the window nor asks again, and the count of two expected
  // in the next round confirms that one question was asked.
  Refreshes();
  EXPECT_EQ(made, 0);

  boxes_->AnswerWith(ui::kAnswerOk);
  // The start time is still more than 2011 ms back, so setting the flag again is enough to bring
  // the next question. Confirming twice makes one window, because the second finds the first still
  // open.
  for (int i = 0; i < 2; ++i) {
    SharedMountStatus().ZeroSearchPending = true;
    ASSERT_TRUE(ProcessEventsUntil([this, i] { return boxes_->Shown().size() == static_cast<std::size_t>(2 + i); }));
    Refreshes();
  }
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(WindowOpen(MountWindowKind::MechanicalZero));
}

}  // namespace
}  // namespace astrovane::testing

namespace astrovane::testing {
namespace {

// Runs the real park and correction windows side by side, to check that the tab tracks both and
// that the arrows in the correction window reach the mount.
TEST_F(MountPanelTest, TheRealParkWindowAndTheCorrectionWindowWorkThroughTheTab) {
  OpenPanel(26, [](sim::MountState& s) { s.systemStatus = 7; });
  Fundamentals::SetSetting("MountParked", "0");
  auto& park = Control<forms::Button>("buttonPark");
  park.click();
  forms::Form* parkWindow = mount::OpenMountWindow(mount::MountWindowKind::Park);
  ASSERT_NE(parkWindow, nullptr);
  ASSERT_TRUE(ProcessEventsUntil([this] { return panel_->WindowMenu().StatefulWindowState(MountWindowKind::Park) == 2; }));
  EXPECT_TRUE(park.isEnabled());

  // The correction window, offered after a zero search, moves the mount with the tab's handlers.
  ASSERT_TRUE(ProcessEventsUntil([] { return SharedMountStatus().MountState.load() == 7; }));
  boxes_->AnswerWith(ui::kAnswerOk);
  FreezeClock();
  // Dating the start 2011 ms back makes the question due at once, without moving the frozen clock.
  SharedMountStatus().ZeroSearchStart = CurrentJulianMilliseconds() - 2011;
  SharedMountStatus().ZeroSearchPending = true;
  ASSERT_TRUE(ProcessEventsUntil([] { return WindowOpen(MountWindowKind::MechanicalZero); }));
  forms::Form* correction = mount::OpenMountWindow(mount::MountWindowKind::MechanicalZero);
  ASSERT_NE(correction, nullptr);
  // Opening the window sends the mount's rate once; let it through before watching the arrows.
  FlushQueue();
  // Clears what the mount has received so far, so the comparison below sees just the commands of
  // the arrow button.
  sim_->ClearReceived();
  auto& up = forms::FindControl<forms::Button>(*correction, "buttonUp");
  // Press and release are sent as separate events because each has its own command: moving starts
  // with the press and the release stops it.
  QTest::mousePress(&up, Qt::LeftButton);
  QTest::mouseRelease(&up, Qt::LeftButton);
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":mn#", ":Q#"}));

  QPointer<forms::Form> watchedPark(parkWindow), watchedCorrection(correction);
  ClosePanel();
  EXPECT_FALSE(WindowOpen(MountWindowKind::Park));
  EXPECT_FALSE(WindowOpen(MountWindowKind::MechanicalZero));
  // The guards clear as soon as the tab closes, while the windows themselves are deleted later
  // from the event loop, so this check has to wait.
  EXPECT_TRUE(ProcessEventsUntil([&] { return watchedPark.isNull() && watchedCorrection.isNull(); }));
}

}  // namespace
}  // namespace astrovane::testing
