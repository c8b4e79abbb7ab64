/*
 * Drives the mount panel with simulated clicks and keys, then checks what its controls show and
 * which commands reach a simulated mount. State flows from the simulator through the relay's polls
 * into the shared status and settings keys, and a refresh brings it to the controls, so tests wait
 * with ProcessEventsUntil before judging a control. Commands run the other way through a queue,
 * which SentAfterFlush empties before returning what the mount received. A test opens the panel
 * first, and those about click guards freeze the clock before the click so that the guard can't
 * run out by itself.
 */
#include <QAbstractItemView>
#include <QApplication>

#include "tests/mount/windows/MountPanelTestSupport.h"

namespace astrovane::testing {
namespace {

using forms::Button;
using forms::CheckBox;
using forms::ComboBox;
using forms::Label;
using forms::MaskedTextBox;
using forms::TextBox;
using mount::MountPanel;

// Chooses an item of a list as a user does: open it, move with the arrow keys, take it with Return.
void PickItem(ComboBox& combo, int index) {
  combo.setFocus();
  QTest::keyClick(&combo, Qt::Key_Space);
  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and fails
  // at its own checks.
  ASSERT_TRUE(combo.DroppedDown());
  int at = std::max(combo.SelectedIndex(), 0);
  // Without a selection the view has no known current row; Home puts it on row 0, where the count
  // in at begins.
  if (combo.SelectedIndex() < 0) QTest::keyClick(combo.view(), Qt::Key_Home);
  // Just one of the two loops runs. Going from index 2 to 8 takes six Down keys, from 1 to 0 one
  // Up key, and none when the item is already current.
  for (; at < index; ++at) QTest::keyClick(combo.view(), Qt::Key_Down);
  for (; at > index; --at) QTest::keyClick(combo.view(), Qt::Key_Up);
  QTest::keyClick(combo.view(), Qt::Key_Return);
}

// Replaces a masked field's text as a user does: select all, then type over the mask.
void TypeInto(MaskedTextBox& box, const QString& text) {
  box.setFocus();
  // Typing must begin at the first mask position. The mask supplies the separators, so callers
  // pass digits and sign alone, such as 20250119 for a date.
  box.setCursorPosition(0);
  QTest::keyClicks(&box, text);
}

// ---------------------------------------------------------------- model variants

struct ModelCase {
  int model;
  const char* caption;
  // Decides the pier controls and pole star button as well as the Chinese wording of title, label
  // and settings button.
  bool altAzimuth;
  const char* pecOrPro;  // "" when the button is hidden
  // Kept apart from the button text because it governs another control, the advanced model button.
  bool proFeatures;
};

// Joins the panel fixture with a table row, so every row runs on a newly constructed fixture.
class MountPanelModels : public MountPanelTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(MountPanelModels, CaptionsAndControlsFollowTheModelAndTheMount) {
  const ModelCase& c = GetParam();
  auto& sim = OpenPanel(c.model);
  EXPECT_EQ(Control<Label>("labelMountModelValue").GetText().toStdString(), c.caption);
  // isVisibleTo ignores whether the panel's own ancestors are shown, so the result depends on the
  // control and not on the window being on screen.
  EXPECT_EQ(Control<TextBox>("textBoxPier").isVisibleTo(panel_), !c.altAzimuth);
  EXPECT_EQ(Control<Label>("labelPier").isEnabled(), !c.altAzimuth);
  EXPECT_EQ(Control<Button>("buttonPoleStar").isEnabled(), !c.altAzimuth);
  EXPECT_EQ(Control<Button>("buttonAdvancedModel").isEnabled(), c.proFeatures);
  auto& pec = Control<Button>("buttonPeriodicErrorCorrectionOrProFeatures");
  EXPECT_EQ(pec.isVisibleTo(panel_), std::string(c.pecOrPro) != "");
  if (std::string(c.pecOrPro) != "") {
    EXPECT_EQ(pec.GetText().toStdString(), c.pecOrPro);
  }
  EXPECT_EQ(panel_->Text().toStdString(), "Velsant Astrovane 10.00 Mount Panel");

  // The coordinates follow what the relay reads from the mount.
  auto state = sim.As<sim::MountDevice>().GetState();
  state.rightAscension = 18000000;  // 50 degrees: 3h20m
  // The whole state is written back with one field changed, which leaves the simulator's other
  // values as they were.
  sim.As<sim::MountDevice>().SetState(state);
  // The value arrives after a poll and a refresh, so the test waits for the hours and minutes
  // before comparing the whole text with the relay's.
  EXPECT_TRUE(ProcessEventsUntil([this] {
    return Control<TextBox>("textBoxRA").GetText().startsWith(QStringLiteral("03h20m"));
  }));
  EXPECT_EQ(Control<TextBox>("textBoxRA").GetText().toStdString(), Display(MountText::RightAscension));
  EXPECT_EQ(Control<Label>("labelSystemStatus").GetText().toStdString(), Display(MountText::SystemStatus));

  // Chinese: the mode shows in the title, the model label and the settings button.
  Fundamentals::LanguageIndex = 1;
  // Captions change on a refresh, not when the index is assigned.
  Refreshes();
  const std::string title = panel_->Text().toStdString();
  const std::string ending = c.altAzimuth ? " 经纬仪面板" : " 赤道仪面板";
  // Both lengths count UTF-8 bytes, so the cut falls at the start of the ending. A title shorter
  // than the ending would make substr throw.
  EXPECT_EQ(title.substr(title.size() - ending.size()), ending);
  EXPECT_EQ(Control<Label>("labelMountModel").GetText().toStdString(), c.altAzimuth ? "经纬仪型号" : "赤道仪型号");
  EXPECT_EQ(Control<Button>("buttonMountSettings").GetText().toStdString(), c.altAzimuth ? "经纬仪设置" : "赤道仪设置");
  // Any other language index is English, the same in every mode.
  Fundamentals::LanguageIndex = 2;
  Refreshes();
  EXPECT_EQ(Control<Label>("labelMountModel").GetText().toStdString(), "Mount Model");
  EXPECT_EQ(Control<Button>("buttonMountSettings").GetText().toStdString(), "Mount Settings");
}

// Four combinations: equatorial without the extra button, alt-azimuth, the button for periodic
// error correction, and the button for Pro Features together with the advanced model.
INSTANTIATE_TEST_SUITE_P(Models, MountPanelModels,
                         ::testing::Values(ModelCase{12, "Dravin12 EQ Mode", false, "", false},
                                           ModelCase{11, "Nocturo AA Mode", true, "", false},
                                           ModelCase{26, "Torvel22", false, "Periodic Error Correction", false},
                                           ModelCase{27, "Torvel22-HR", false, "Pro Features", true}));

TEST_F(MountPanelTest, ASlewEndsWithTheNewPositionOnTheTab) {
  OpenPanel(26);
  SetTarget(83.633, -5.391);
  // The reply 1 accepts the slew; the position and the Tracking status follow later and are
  // awaited below. The target of 83.633 and -5.391 degrees appears as 05h34m and -05°23’.
  EXPECT_EQ(Alpaca(":MS1#", 1), "1");
  EXPECT_TRUE(ProcessEventsUntil([this] {
    return Control<TextBox>("textBoxRA").GetText().startsWith(QStringLiteral("05h34m")) &&
           Control<TextBox>("textBoxDec").GetText().startsWith(QString::fromUtf8("-05°23’"));
  }));
  EXPECT_TRUE(ProcessEventsUntil([this] { return Control<Label>("labelSystemStatus").GetText() == QStringLiteral("Tracking"); }));
}

// ---------------------------------------------------------------- manual motion

TEST_F(MountPanelTest, AnArrowPressMovesAndItsReleaseStopsOnce) {
  OpenPanel(26);
  auto& upLeft = Control<Button>("buttonUpLeft");
  QTest::mousePress(&upLeft, Qt::LeftButton);
  QTest::mouseRelease(&upLeft, Qt::LeftButton);
  // A diagonal press sends one start for each axis, while the release sends a single :Q# that
  // covers both.
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":mn#", ":mw#", ":Q#"}));
  EXPECT_EQ(SharedMountStatus().MovingNorth.load(), 0);
}

// Each way a press can be lost while the button is held down.
struct LostPress {
  // Serves as the failure message and, with blanks replaced, as the last part of the test's name.
  const char* name;
  // Takes the fixture and button as arguments because the table is built before a fixture exists
  // to capture.
  std::function<void(MountPanelTest&, Button&)> lose;
};

// Runs the same press and late release for each way of losing the press.
class MountPanelLostPress : public MountPanelTest, public ::testing::WithParamInterface<LostPress> {};

TEST_P(MountPanelLostPress, StopsTheMountExactlyOnce) {
  OpenPanel(26);
  auto& right = Control<Button>("buttonRight");
  QTest::mousePress(&right, Qt::LeftButton);
  // The button is still down at this point. The button object must outlive the loss, even when the
  // tab closes, because the release below is sent to it.
  GetParam().lose(*this, right);
  // Lets queued events such as deactivation or closing take effect before the release; otherwise
  // the release could be what stops the mount.
  ProcessPendingEvents();
  QTest::mouseRelease(&right, Qt::LeftButton);  // the pointer comes up later: nothing more
  ProcessPendingEvents();
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":me#", ":Q#"})) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MountPanelLostPress,
    ::testing::Values(
        LostPress{"disabled", [](MountPanelTest&, Button& b) { b.setEnabled(false); }},
        LostPress{"hidden", [](MountPanelTest&, Button& b) { b.setVisible(false); }},
        LostPress{"window deactivated",
                  [](MountPanelTest&, Button&) {
                    auto* other = new QWidget();
                    // The window frees itself when closed, so the raw pointer needs no delete.
                    other->setAttribute(Qt::WA_DeleteOnClose);
                    other->show();
                    other->activateWindow();
                    // activateWindow is just a request to the window system; this call makes Qt
                    // treat the other window as active regardless.
                    QApplication::setActiveWindow(other);
                    // The deactivation has to be delivered while the other window is still open.
                    ProcessPendingEvents();
                    other->close();
                  }},
        LostPress{"tab closed", [](MountPanelTest& t, Button&) { t.ClosePanelForTest(); }},
        LostPress{"a box opens",
                  [](MountPanelTest& t, Button&) {
                    // The box must really open over the tab to take the press away; the switch
                    // goes back right after it.
                    t.boxes_->ShowRealBoxes(true);
                    Fundamentals::ShowMessage("Info", "A box over the tab", 200);
                    t.boxes_->ShowRealBoxes(false);
                  }}),
    [](const ::testing::TestParamInfo<LostPress>& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique: "a box opens" becomes a_box_opens.
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(MountPanelTest, KeepMovingLeavesTheMountMovingAndStopsOnlyTheWrongAxis) {
  OpenPanel(26);
  // The switch is static, so it belongs to the process and not to this panel.
  mount::MountManualMotion::KeepMovingOnRelease = true;
  // Press and release: the mount keeps moving north and west.
  QTest::mouseClick(&Control<Button>("buttonUpLeft"), Qt::LeftButton);
  // The next press chooses its stops from these flags. Clicking before they are set would send
  // :me# without the :Q# in front.
  ASSERT_TRUE(ProcessEventsUntil([] {
    return SharedMountStatus().MovingNorth.load() == 1 && SharedMountStatus().MovingWest.load() == 1;
  }));
  // Right wants east only: both axes stop, then east starts.
  QTest::mouseClick(&Control<Button>("buttonRight"), Qt::LeftButton);
  ASSERT_TRUE(ProcessEventsUntil([] { return SharedMountStatus().MovingEast.load() == 1; }));
  // Up while moving east: only the right-ascension axis stops, north starts.
  QTest::mouseClick(&Control<Button>("buttonUp"), Qt::LeftButton);
  // Three clicks also mean three releases, and none of them adds a stop: the two stops listed come
  // from the presses.
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":mn#", ":mw#", ":Q#", ":me#", ":qR#", ":mn#"}));
}

TEST_F(MountPanelTest, StopButtonStopsTheMotionOrElseTheTracking) {
  OpenPanel(26);
  // No polls from here: they would rewrite the live keys the button reads.
  RelayDurations().idlePollIntervalMs = 1000000;
  FlushQueue();  // a poll already under way ends before this
  auto& stop = Control<Button>("buttonStop");
  struct Case {
    const char* slewing;
    const char* tracking;
    const char* command;  // "" for none
  };
  // A 1 in either digit of the slewing key counts as motion and wins over tracking. With no motion
  // the button turns tracking off, and with neither, or with empty keys, it sends nothing.
  const Case cases[] = {{"10", "1", ":Q#"}, {"01", "0", ":Q#"}, {"00", "1", ":ST0#"}, {"00", "0", ""}, {"", "", ""}};
  for (const auto& c : cases) {
    // The relay's polls write these keys too: hold its passes off while the button reads them.
    Fundamentals::SetSetting("MountSlewing", c.slewing);
    Fundamentals::SetSetting("MountTracking", c.tracking);
    // Forgets the previous row's command, so the comparison covers this click alone.
    sim_->ClearReceived();
    stop.click();
    const auto sent = SentAfterFlush();
    EXPECT_EQ(sent, c.command[0] ? std::vector<std::string>{c.command} : std::vector<std::string>{})
        << c.slewing << "/" << c.tracking;
  }
}

TEST_F(MountPanelTest, CenteringRateListSendsOnlyTheUsersChoiceAndFollowsTheMountAfterTheGuard) {
  OpenPanel(26, [](sim::MountState& s) { s.centeringRate = 3; });
  auto& rates = Control<ComboBox>("comboBoxCenteringRate");
  // The mount counts rates from 1 and the list from 0, so rate 3 is index 2.
  ASSERT_TRUE(ProcessEventsUntil([&] { return rates.SelectedIndex() == 2; }));
  EXPECT_EQ(rates.count(), 9);
  EXPECT_EQ(rates.itemText(1).toStdString(), "2x");
  EXPECT_EQ(rates.itemText(5).toStdString(), "128x");
  Refreshes();
  EXPECT_TRUE(SentAfterFlush().empty());  // the refresh's own selections send nothing

  // The guard is timed by this clock; frozen, it stays in force however long the event loop takes.
  FreezeClock();
  PickItem(rates, 8);
  // Index 8 goes out as rate 9, once, although the keys passed over the items between.
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":SR9#"}));
  // The mount reports another rate; the list keeps the choice while the guard lasts.
  auto state = sim_->As<sim::MountDevice>().GetState();
  state.centeringRate = 2;
  sim_->As<sim::MountDevice>().SetState(state);
  MoveClock(200);
  // Waiting for the shared status first proves that the refresh saw index 1 and still left the
  // list alone.
  ASSERT_TRUE(ProcessEventsUntil([] { return SharedMountStatus().CenteringRateIndex.load() == 1; }));
  Refreshes();
  EXPECT_EQ(rates.SelectedIndex(), 8);
  // Carries the clock past the guard, after which the refresh may overwrite the choice.
  MoveClock(2011);
  EXPECT_TRUE(ProcessEventsUntil([&] { return rates.SelectedIndex() == 1; }));
  // Following the mount changes the selection in code, and this must not be sent back as if the
  // user had chosen it.
  EXPECT_EQ(SentCount(":SR2#"), 0);
}

TEST_F(MountPanelTest, ANewPanelSendsNoRateForItsInitialSelection) {
  OpenPanel(26);
  ClosePanel();
  // Cleared after the first panel has closed, so what is counted belongs to the second.
  sim_->ClearReceived();
  MakePanel();
  Refreshes();
  // Other commands are allowed here; just those that set the rate are refused.
  for (const auto& c : SentAfterFlush()) EXPECT_NE(c.substr(0, 3), ":SR") << c;
}

// ---------------------------------------------------------------- hemisphere, tracking, daylight saving

TEST_F(MountPanelTest, LanguageRefreshesSendNoHemisphereAndTheUsersChoiceIsSentOnce) {
  OpenPanel(26, [](sim::MountState& s) { s.latitude = 1800000; });  // 5 degrees north: selectable
  auto& hemisphere = Control<ComboBox>("comboBoxHemisphere");
  // Index 1 is the northern hemisphere and 0 the southern, the same numbers that :SHE carries.
  ASSERT_TRUE(ProcessEventsUntil([&] { return hemisphere.isEnabled() && hemisphere.SelectedIndex() == 1; }));
  // A change of language renames the list's items, and that must not pass for a choice by the
  // user. The last language is 0, so the text checked below is English.
  for (int language : {1, 0, 1, 0}) {
    Fundamentals::LanguageIndex = language;
    Refreshes(2);
  }
  EXPECT_EQ(hemisphere.itemText(0).toStdString(), "Southern Hemisphere");
  EXPECT_TRUE(SentAfterFlush().empty());

  FreezeClock();
  PickItem(hemisphere, 0);
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":SHE0#"}));
  // The mount stays northern; within the guard the refresh leaves the choice alone.
  auto state = sim_->As<sim::MountDevice>().GetState();
  state.northernHemisphere = true;
  sim_->As<sim::MountDevice>().SetState(state);
  MoveClock(200);
  // Makes sure the northern state has reached the panel's side, so that an unchanged list can be
  // credited to the guard.
  ASSERT_TRUE(ProcessEventsUntil([] { return SharedMountStatus().NorthernHemisphere.load(); }));
  Refreshes();
  EXPECT_EQ(hemisphere.SelectedIndex(), 0);
  MoveClock(2011);
  EXPECT_TRUE(ProcessEventsUntil([&] { return hemisphere.SelectedIndex() == 1; }));
  EXPECT_EQ(SentCount(":SHE1#"), 0);
  // Index -1 means no selection; a command with it would show that a passing empty selection had
  // been sent.
  EXPECT_EQ(SentCount(":SHE-1#"), 0);
}

// At 5 degrees north the list was open to the user; here the latitude alone settles the
// hemisphere.
TEST_F(MountPanelTest, HemisphereListIsLockedAwayFromTheEquator) {
  OpenPanel(26);  // 39.9 degrees north
  Refreshes();
  EXPECT_FALSE(Control<ComboBox>("comboBoxHemisphere").isEnabled());
}

TEST_F(MountPanelTest, CheckBoxesSendOnceAndTheRefreshWaitsForTheGuard) {
  OpenPanel(26);
  auto& tracking = Control<CheckBox>("checkBoxTrackingEnabled");
  // The box must be checked beforehand, or the click would turn tracking on and send :ST1#
  // instead.
  ASSERT_TRUE(ProcessEventsUntil([&] { return tracking.IsChecked(); }));
  FreezeClock();
  QTest::mouseClick(&tracking, Qt::LeftButton);
  EXPECT_FALSE(tracking.IsChecked());
  auto& dst = Control<CheckBox>("checkBoxDST");
  QTest::mouseClick(&dst, Qt::LeftButton);
  // One command for each click, in click order: tracking off, then daylight saving on.
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":ST0#", ":SDS1#"}));
  // The mount keeps tracking and the live key says so; the box keeps the click until the guard has passed.
  MountKeepsTracking();
  Refreshes();
  EXPECT_FALSE(tracking.IsChecked());
  MoveClock(2011);
  EXPECT_TRUE(ProcessEventsUntil([&] { return tracking.IsChecked(); }));
  // When the refresh checks the box again it must not send a command of its own.
  EXPECT_EQ(SentCount(":ST1#"), 0);
}

// The click guards outlive the tab: a new tab made with the same guards (as the windowed program makes
// each of its tabs) leaves the box alone while the guard lasts; a tab with guards of its own follows the
// mount at once.
TEST_F(MountPanelTest, TheClickGuardsGoOnInTheNextTabMadeWithThem) {
  OpenPanel(26);
  auto& tracking = Control<CheckBox>("checkBoxTrackingEnabled");
  ASSERT_TRUE(ProcessEventsUntil([&] { return tracking.IsChecked(); }));
  FreezeClock();
  QTest::mouseClick(&tracking, Qt::LeftButton);
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":ST0#"}));
  MountKeepsTracking();

  ClosePanel();
  MakePanel();
  Refreshes();
  // The control is looked up again because the earlier reference belonged to the closed panel.
  EXPECT_FALSE(Control<CheckBox>("checkBoxTrackingEnabled").IsChecked());

  ClosePanel();
  // New guards hold no click. The clock is still frozen, so the box following the mount is due to
  // the new guards and not to time passing.
  guards_ = std::make_shared<mount::BasicInformationGuards>();
  MakePanel();
  EXPECT_TRUE(ProcessEventsUntil([this] { return Control<CheckBox>("checkBoxTrackingEnabled").IsChecked(); }));
}

// ---------------------------------------------------------------- edit mode

TEST_F(MountPanelTest, ApplyToMountSendsTheValidFieldsInOrderAndDiscardSendsNothing) {
  OpenPanel(26);
  auto& set = Control<Button>("buttonSetValues");
  auto& sync = Control<Button>("buttonSyncTime");
  // Waits for the first values from the mount, since editing stops the refresh of these fields.
  ASSERT_TRUE(ProcessEventsUntil([this] { return !Control<MaskedTextBox>("maskedTextBoxDate").GetText().isEmpty(); }));
  // The same button enters edit mode on the first click and applies on the second; the sync button
  // meanwhile discards.
  set.click();
  EXPECT_EQ(set.GetText().toStdString(), "Apply to Mount");
  EXPECT_EQ(sync.GetText().toStdString(), "Discard Changes");
  // While this flag is down the refresh leaves the fields alone; applying raises it again.
  EXPECT_FALSE(SharedMountStatus().RefreshBasicInformation.load());
  // The fields stay as typed while the refresh runs.
  TypeInto(Control<MaskedTextBox>("maskedTextBoxDate"), QStringLiteral("20250119"));
  TypeInto(Control<MaskedTextBox>("maskedTextBoxTime"), QStringLiteral("080000"));
  TypeInto(Control<MaskedTextBox>("maskedTextBoxTimeZone"), QStringLiteral("+480"));
  TypeInto(Control<MaskedTextBox>("maskedTextBoxLongitude"), QStringLiteral("+1162400"));
  TypeInto(Control<MaskedTextBox>("maskedTextBoxLatitude"), QStringLiteral("+0530000"));
  Refreshes();
  EXPECT_EQ(Control<MaskedTextBox>("maskedTextBoxLatitude").GetText().toStdString(), "+05°30’00.00”");
  set.click();
  EXPECT_TRUE(boxes_->Shown().empty());
  const auto sent = SentAfterFlush();
  // Date and time share one command, so five fields make four commands: clock, zone, longitude,
  // latitude. The last is 5.5 degrees times 360000, or 1980000.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].substr(0, 4), ":SUT");
  EXPECT_EQ(sent[1], ":SG+480#");
  EXPECT_EQ(sent[2], ":SLO+41904000#");
  EXPECT_EQ(sent[3], ":SLA+01980000#");
  EXPECT_EQ(set.GetText().toStdString(), "Set Values");
  EXPECT_TRUE(SharedMountStatus().RefreshBasicInformation.load());

  // Discard: nothing is sent.
  sim_->ClearReceived();
  set.click();
  // -120 is a valid offset and would go out as :SG-120# if applied, so the silence below comes
  // from discarding.
  TypeInto(Control<MaskedTextBox>("maskedTextBoxTimeZone"), QStringLiteral("-120"));
  sync.click();
  EXPECT_EQ(sync.GetText().toStdString(), "Sync from PC Time");
  EXPECT_TRUE(SentAfterFlush().empty());
}

TEST_F(MountPanelTest, SyncFromPcTimeSendsTheComputersZoneAndClock) {
  OpenPanel(26);
  Control<Button>("buttonSyncTime").click();
  const auto sent = SentAfterFlush();
  ASSERT_EQ(sent.size(), 3u);
  // Either value is right, as it depends on the computer's own time settings; the order of the
  // three commands is fixed.
  EXPECT_TRUE(sent[0] == ":SDS0#" || sent[0] == ":SDS1#") << sent[0];
  EXPECT_EQ(sent[1].substr(0, 3), ":SG");
  EXPECT_EQ(sent[2].substr(0, 4), ":SUT");
}

TEST_F(MountPanelTest, InvalidFieldsAreNamedInOneMessageAfterTheValidOnesWereSent) {
  OpenPanel(26);
  auto& set = Control<Button>("buttonSetValues");
  set.click();
  // SetText takes the complete text with its separators, unlike the typed digits elsewhere.
  Control<MaskedTextBox>("maskedTextBoxTime").SetText(QStringLiteral("24:00:00"));
  Control<MaskedTextBox>("maskedTextBoxDate").SetText(QStringLiteral("2023-02-29"));
  Control<MaskedTextBox>("maskedTextBoxTimeZone").SetText(QStringLiteral("+010min"));
  Control<MaskedTextBox>("maskedTextBoxLongitude").SetText(QString::fromUtf8("+180°00’00.01”"));
  Control<MaskedTextBox>("maskedTextBoxLatitude").SetText(QString::fromUtf8("-90°00’00.00”"));
  set.click();
  // Four bad fields share a single box, and they don't hold back the valid latitude, which is
  // still sent.
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_EQ(boxes_->Shown()[0].caption, "Error Message");
  EXPECT_EQ(boxes_->Shown()[0].text, "Invalid Time, Date, TimeZone, Longitude!");
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":SLA-32400000#"}));
}

// ---------------------------------------------------------------- park countdown and park

TEST_F(MountPanelTest, TheCountdownParksOnceWhenItEnds) {
  OpenPanel(26);
  auto& s = SharedMountStatus();
  auto& timer = Control<Label>("labelParkingTimer");
  FreezeClock();
  // The end is stored before the flag is raised, so a refresh that sees an active countdown also
  // finds its end.
  s.ParkCountdownEndMs = CurrentJulianMilliseconds() + 3600000 + 2 * 60000 + 5500;
  s.ParkCountdownActive = true;
  ASSERT_TRUE(ProcessEventsUntil([&] { return timer.isEnabled(); }));
  // The text stops before the last seconds digit, which leaves room for a small difference in the
  // time left.
  EXPECT_TRUE(timer.GetText().startsWith(QStringLiteral("01h02m0")));
  EXPECT_TRUE(Control<Button>("buttonCancelCountdown").isEnabled());
  // 3726000 ms is 500 ms past the end, so the remaining time is shown as zero instead of going
  // negative.
  MoveClock(3600000 + 2 * 60000 + 6000);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !s.ParkCountdownActive.load(); }));
  EXPECT_EQ(timer.GetText().toStdString(), "00h00m00.0s");
  EXPECT_TRUE(ProcessEventsUntil([&] { return !timer.isEnabled(); }));
  // Further refreshes after the end must not park again; the single :MP1# below shows it.
  Refreshes();
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":MP1#"}));
}

TEST_F(MountPanelTest, ARefusedParkShowsParkFailed) {
  OpenPanel(26, [](sim::MountState& s) { s.parkAccepted = false; });
  auto& s = SharedMountStatus();
  // This clock isn't frozen, so the countdown runs out by itself after 50 ms.
  s.ParkCountdownEndMs = CurrentJulianMilliseconds() + 50;
  s.ParkCountdownActive = true;
  ASSERT_TRUE(ProcessEventsUntil([this] { return !boxes_->Shown().empty(); }));
  EXPECT_EQ(boxes_->Shown()[0].caption, "Error Message");
  EXPECT_EQ(boxes_->Shown()[0].text, "Park failed.");
  // A refusal is reported and not retried.
  EXPECT_EQ(SentCount(":MP1#"), 1);
}

TEST_F(MountPanelTest, CancelCountdownStopsTheParkAndAParkedMountIsUnparked) {
  OpenPanel(26);
  auto& s = SharedMountStatus();
  s.ParkCountdownEndMs = CurrentJulianMilliseconds() + 60000;
  s.ParkCountdownActive = true;
  auto& cancel = Control<Button>("buttonCancelCountdown");
  ASSERT_TRUE(ProcessEventsUntil([&] { return cancel.isEnabled(); }));
  cancel.click();
  // One second beyond the original end: a countdown still running would have sent :MP1#, which the
  // last check excludes.
  MoveClock(61000);
  Refreshes();
  EXPECT_FALSE(cancel.isEnabled());
  // Parked as the mount itself says, so that no poll writes the key back in between.
  auto parked = mount_->GetState();
  parked.systemStatus = 6;
  mount_->SetState(parked);
  // The button reads the parked state, so the poll has to deliver it before the click.
  ASSERT_TRUE(ProcessEventsUntil([] { return Fundamentals::GetSetting("MountParked") == "1"; }));
  int made = 0;
  mount::SetMountWindowFactory(mount::MountWindowKind::Park, [&made] { return new StandInWindow(&made); });
  Control<Button>("buttonPark").click();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(SentAfterFlush(), (std::vector<std::string>{":MP0#"}));
}

TEST_F(MountPanelTest, ClosingTheTabSavesItsPositionAndStopsTheRefresh) {
  OpenPanel(26);
  // Closing is what writes the two position keys and clears the open flag; no other step here does
  // it.
  ClosePanelForTest();
  EXPECT_FALSE(MountPanel::IsOpen.load());
  EXPECT_FALSE(Key("FormMountPanelX").empty());
  EXPECT_FALSE(Key("FormMountPanelY").empty());
}

}  // namespace
}  // namespace astrovane::testing
