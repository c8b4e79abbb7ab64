/*
 * Drives the dome page, its slew and settings dialogs and its auto-close alarm against a simulated
 * dome, checking captions, visible controls, stored settings and the exact commands received. Open
 * connects a dome and makes its page; Poll carries the dome's state into the shared mount status,
 * and the page's refresh brings it to the controls, so tests wait for a refresh before reading.
 * The alarm tests add a hand-moved clock and a fixed time zone. Status, language and dialog mode
 * are shared by the whole program, so table rows dispose the page, disconnect and stop the
 * terminal before the next dome connects.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "accessories/DomeAutoClose.h"
#include "accessories/DomeNames.h"
#include "accessories/DomePanel.h"
#include "accessories/DomeSettings.h"
#include "accessories/DomeSlew.h"
#include "astronomy/Astronomy.h"
#include "core/Log.h"
#include "core/link/LinkDurations.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/Label.h"
#include "forms/ModelessWindows.h"
#include "forms/SingleWindow.h"
#include "forms/MaskedTextBox.h"
#include "forms/TextBox.h"
#include "platform/Clock.h"
#include "tests/accessories/windows/PanelTestSupport.h"
#include "tests/common/FileText.h"
#include "tests/simulator/DomeDevice.h"

namespace astrovane::testing {
namespace {

using accessories::DomeNames;
using accessories::DomePanel;
using accessories::DomeSettings;
using accessories::DomeSlew;
using forms::Button;
using forms::CheckBox;
using forms::Label;
using forms::MaskedTextBox;
using forms::TextBox;
using D = CommunicationDevice;

// Base of the dome tests: it puts the shared status back to neutral, opens a page for a chosen
// dome type and closes leftover dialogs at the end.
class DomePanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // The simulator answers every command: a reply a loaded machine reads late must not count as
    // missing, or the dome does not connect and the page is made for the type the last one left.
    Fundamentals::LinkDurations().serialConnectingTimeoutMs = 60000;
    Fundamentals::LinkDurations().serialConnectedTimeoutMs = 60000;
    // The alarm state lives in the shared status and not in the page, so an alarm armed or failed
    // in an earlier test would show up in the next page.
    SharedMountStatus().DomeAutoCloseState = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      SharedMountStatus().DomeAzimuths[i] = 0;
      SharedMountStatus().DomeAltitudes[i] = 0;
      SharedMountStatus().DomeStates[i] = 0;
      SharedMountStatus().DomeSlaved[i] = false;
    }
    // The parts' status texts an earlier test polled.
    SharedMountStatus().DomeStatusTexts.Set(1, "");
    SharedMountStatus().DomeStatusTexts.Set(9, "");
    SharedMountStatus().AltAzimuthMount = false;
    SharedMountStatus().DomeCloseAltitude = 90;
    Fundamentals::MountConnected = false;
    // With empty names the page falls back to its defaults, and with empty positions a slew dialog
    // does not take the place an earlier test stored.
    for (const char* key : {"DomeName1", "DomeName2", "FormDomeSlewX", "FormDomeSlewY"}) Fundamentals::SetSetting(key, "");
  }
  void TearDown() override {
    // Each dialog is looked up again and closed if it is still open, so a test that stopped at a
    // failed assertion does not leave its window to the next one. The events are processed before
    // the base class takes its part down.
    if (DomePanel::OpenDomeSlew()) DomePanel::OpenDomeSlew()->Close();
    if (DomePanel::OpenDomeSettings()) DomePanel::OpenDomeSettings()->Close();
    ProcessPendingEvents();
    // The alarm tests install a clock source that captures the fixture. It has to be removed here,
    // while the fixture still exists, or a later time query would read a destroyed object.
    platform::SetUtcTicksSourceForTesting({});
    PanelTest::TearDown();
  }

  // A connected dome of the type and its page, after the first refresh.
  DomePanel& Open(int type, sim::DomeState state = {}, bool keepState = false) {
    // The link must be up before the page is made, because the page takes its layout from the dome
    // type that connecting sets. The given state is applied only with keepState; otherwise the
    // simulator keeps its own and the argument has no effect.
    sim_ = &Connect(std::make_unique<sim::DomeDevice>(type), D::Dome);
    if (keepState) sim_->As<sim::DomeDevice>().SetState(state);
    EXPECT_EQ(Fundamentals::DomeType.load(), type);
    panel_ = &Place(new DomePanel());
    // The page writes the language it applied into LastLanguage during a refresh, so equality with
    // the program's language tells that the captions are in place.
    EXPECT_TRUE(Until([] { return DomePanel::LastLanguage == Fundamentals::LanguageIndex.load(); }));
    return *panel_;
  }
  // One dome poll of the mount/dome relay, as its idle pass runs it.
  static void Poll(int type) {
    // The argument is the part's index from zero. Types 2 and 6 have a second part with its own
    // status, so they need a second poll.
    MountDomeRelay::PollDomeStatus(0);
    if (type == 2 || type == 6) MountDomeRelay::PollDomeStatus(1);
  }
  // Waits for one more refresh of the page.
  void NextRefresh() {
    // 98 is neither of the two languages used here, so the wait can end only after the page has
    // refreshed and written the real index again.
    DomePanel::LastLanguage = 98;
    EXPECT_TRUE(Until([] { return DomePanel::LastLanguage == Fundamentals::LanguageIndex.load(); }));
  }

  // Points at the page made last by Open. A test that disposes that page and places another must
  // set it again, as the alarm helper clicks through this pointer.
  DomePanel* panel_ = nullptr;
};

// ---- commands, visibility, captions and values by dome type

TEST_F(DomePanelTest, EachButtonSendsTheCommandOfItsDomeType) {
  struct Press {
    const char* control;
    const char* command;
  };
  struct Case {
    int type;
    std::vector<Press> presses;
  };
  // Two command families show in the table. Types 1, 3 and 5 move the shutter with :DO and a
  // digit, while 2, 4 and 6 use :DD, :DC and :DQ. On types 2 and 6 the left, right and stop
  // buttons work the second part, with a 1 added: :DD# opens part 1 and :DD1# part 2. The sync
  // button differs too: :DY# on type 1, :DO5# on type 5.
  const std::vector<Case> cases = {
      {1, {{"buttonOpenShutter", ":DO1#"}, {"buttonCloseShutter", ":DO0#"}, {"buttonStopShutter", ":DO2#"},
           {"buttonDomeLeft", ":DW#"}, {"buttonDomeRight", ":DE#"}, {"buttonDomeStop", ":DQ#"},
           {"buttonDomeSync", ":DY#"}, {"checkBoxSlaved", ":DS1#"}}},
      {2, {{"buttonOpenShutter", ":DD#"}, {"buttonCloseShutter", ":DC#"}, {"buttonStopShutter", ":DQ#"},
           {"buttonDomeLeft", ":DD1#"}, {"buttonDomeRight", ":DC1#"}, {"buttonDomeStop", ":DQ1#"}}},
      {3, {{"buttonOpenShutter", ":DO1#"}, {"buttonCloseShutter", ":DO0#"}, {"buttonStopShutter", ":DO2#"}}},
      {4, {{"buttonOpenShutter", ":DD#"}, {"buttonCloseShutter", ":DC#"}, {"buttonStopShutter", ":DQ#"}}},
      {5, {{"buttonOpenShutter", ":DO1#"}, {"buttonCloseShutter", ":DO0#"}, {"buttonStopShutter", ":DO2#"},
           {"buttonDomeLeft", ":DW#"}, {"buttonDomeRight", ":DE#"}, {"buttonDomeStop", ":DQ#"},
           {"buttonDomeSync", ":DO5#"}, {"buttonExpandCurtain", ":DO4#"}, {"buttonCollapseCurtain", ":DO3#"},
           {"checkBoxSlaved", ":DS1#"}}},
      {6, {{"buttonOpenShutter", ":DD#"}, {"buttonCloseShutter", ":DC#"}, {"buttonStopShutter", ":DQ#"},
           {"buttonDomeLeft", ":DD1#"}, {"buttonDomeRight", ":DC1#"}, {"buttonDomeStop", ":DQ1#"}}},
  };
  Fundamentals::MountConnected = true;  // "Sync from Mount" works with a mount
  for (const auto& c : cases) {
    SCOPED_TRACE("dome type " + std::to_string(c.type));
    auto& panel = Open(c.type);
    for (const auto& press : c.presses) {
      SCOPED_TRACE(press.control);
      // Looked up as a plain widget because the table mixes buttons with the slaving check box.
      QWidget& control = Find<QWidget>(panel, press.control);
      ASSERT_TRUE(control.isVisible());
      // Enabling follows the page's refresh, so a control such as the sync button may still be
      // disabled right after the page opens.
      ASSERT_TRUE(Until([&] { return control.isEnabled(); }));
      // Cleared right before the click, so the comparison of the whole list also fails when a
      // press sends a second command.
      sim_->ClearReceived();
      Click(control);
      EXPECT_EQ(sim_->ReceivedCommands(), std::vector<std::string>{press.command});
    }
    // The page goes first, then the link, then the terminal, so the next row's dome connects to a
    // free link and the new page reads its type.
    panel.Dispose();
    Fundamentals::DisconnectByUser(D::Dome);
    sim_->StopPty();
  }
}

TEST_F(DomePanelTest, ControlsShownByDomeType) {
  const char* controls[] = {"labelDomeStatus",   "buttonOpenShutter",     "labelDomeAzimuth",   "buttonDomeSlew",
                            "buttonDomeSync",    "buttonDomeLeft",        "checkBoxSlaved",     "labelDomeStatus2",
                            "buttonDomeSettings", "labelDomeAltitude",    "checkBoxAutoClose",  "buttonExpandCurtain",
                            "labelNextLocalTime", "maskedTextBoxAlarmTime", "buttonSetAlarm"};
  // One row per dome type, one letter per control above: V shown, - hidden.
  const char* shown[] = {"VVVVVVV--------", "VVVVVV-VVV-----", "VV--------V----",
                         "VV-------------", "VVVVVVV----V---", "VV---V-VV------"};
  // The type counts from 1 and the table from 0, hence type - 1. For type 3 the row shows letters
  // 1, 2 and 11: the status label, the open button and the auto-close box. The last three letters
  // are hidden in each row because the alarm controls appear only once that box is checked.
  for (int type = 1; type <= 6; ++type) {
    SCOPED_TRACE("dome type " + std::to_string(type));
    auto& panel = Open(type);
    std::string seen;
    for (const char* name : controls) seen += Find<QWidget>(panel, name).isVisible() ? 'V' : '-';
    EXPECT_EQ(seen, shown[type - 1]);
    panel.Dispose();
    Fundamentals::DisconnectByUser(D::Dome);
    sim_->StopPty();
  }
}

TEST_F(DomePanelTest, CaptionsByTypeNamesAndLanguage) {
  // The blanks around the name are there to be trimmed. DomeName2 is still empty from SetUp, so
  // opening the page stores the part's number, 2, in its place.
  Fundamentals::SetSetting("DomeName1", "  East ");
  auto& panel = Open(2);
  EXPECT_EQ(Fundamentals::GetSetting("DomeName1"), "East");
  EXPECT_EQ(Fundamentals::GetSetting("DomeName2"), "2");
  EXPECT_EQ(Text("buttonOpenShutter"), "Open Shutter East");
  EXPECT_EQ(Text("labelDomeStatus2"), "Status 2");
  // On a two-part dome the controls change their meaning: the sync button slews part 2, and the
  // azimuth label carries the altitude of part 1.
  EXPECT_EQ(Text("buttonDomeSync"), "Slew Part 2");
  EXPECT_EQ(Text("labelDomeAzimuth"), "Altitude East");
  EXPECT_EQ(panel.Text(), "Dome Panel");
  // Changed while the page is open: the captions must follow at a refresh without the page being
  // made again.
  Fundamentals::LanguageIndex = 1;
  EXPECT_TRUE(Until([&] { return panel.Text() == "圆顶面板"; }));
  EXPECT_EQ(Text("buttonOpenShutter"), "打开叶瓣East");
  EXPECT_EQ(Text("buttonDomeLeft"), "打开叶瓣2");
  EXPECT_EQ(Text("buttonDomeSettings"), "设置");
  panel.Dispose();
  Fundamentals::DisconnectByUser(D::Dome);
  sim_->StopPty();

  // Type 1: the Chinese sync caption names the mount's kind; the English one does not change.
  SharedMountStatus().AltAzimuthMount = true;
  // The language is still 1 from above, so this page comes up in Chinese and Open waits for that
  // index.
  Open(1);
  EXPECT_EQ(Text("buttonDomeSync"), "同步到经纬仪");
  EXPECT_EQ(Text("buttonDomeStop"), "停止左右移动");
  EXPECT_EQ(Text("buttonOpenShutter"), "打开圆顶");
  Fundamentals::LanguageIndex = 0;
  EXPECT_TRUE(Until([&] { return Text("buttonDomeSync") == "Sync from Mount"; }));
  EXPECT_EQ(Text("checkBoxSlaved"), "Slaved");
}

TEST_F(DomePanelTest, PolledValuesAndSlavingWithoutSending) {
  sim::DomeState state;
  // Positions are in arcseconds: 359 x 3600 + 59 x 60 = 1295940, which the page shows as 359°59’.
  state.parts[0].azimuth = 1295940;
  state.parts[0].state = 2;
  state.parts[0].slaved = true;
  auto& panel = Open(1, state, true);
  EXPECT_EQ(Text("labelDomeStatusValue"), "");  // nothing polled yet
  EXPECT_FALSE(Find<Button>(panel, "buttonDomeSync").isEnabled());
  Poll(1);
  // Drops the test's own poll from the record, so the check for an empty list further down covers
  // just what the page sends.
  sim_->ClearReceived();
  EXPECT_TRUE(Until([&] { return Text("labelDomeAzimuthValue") == "359°59’"; }));
  EXPECT_EQ(Text("labelDomeStatusValue"), "Slewing");
  EXPECT_TRUE(Until([&] { return Find<CheckBox>(panel, "checkBoxSlaved").IsChecked(); }));
  // A mount connects: sync becomes usable at the next tick.
  Fundamentals::MountConnected = true;
  EXPECT_TRUE(Until([&] { return Find<Button>(panel, "buttonDomeSync").isEnabled(); }));
  // The refresh has checked the slaving box by now. Such a change made by the program must not
  // send :DS1#; only a user's click may send.
  EXPECT_TRUE(sim_->ReceivedCommands().empty());
  // Out of range: the text stays.
  SharedMountStatus().DomeAzimuths[0] = 1296001;
  NextRefresh();
  EXPECT_EQ(Text("labelDomeAzimuthValue"), "359°59’");
  // The user's click sends; the next tick shows what the dome reports.
  Click(Find<CheckBox>(panel, "checkBoxSlaved"));
  // The box was checked, so the click clears it and asks for :DS0#. No new poll runs, the shared
  // status still says slaved, and the refresh checks the box again; the count below shows that
  // this sends nothing.
  EXPECT_EQ(sim_->ReceivedCommands(), std::vector<std::string>{":DS0#"});
  EXPECT_TRUE(Until([&] { return Find<CheckBox>(panel, "checkBoxSlaved").IsChecked(); }));
  EXPECT_EQ(sim_->ReceivedCommands().size(), 1u);
}

TEST_F(DomePanelTest, TwoPartDomeShowsBothAltitudesAndStatuses) {
  sim::DomeState state;
  // 12.5 x 3600 = 45000 arcseconds, shown as -12°30’, and 324000 is 90 degrees. Part 1's state is
  // left at the simulator's default, which reads as Stopped.
  state.parts[0].altitude = -45000;
  state.parts[1].altitude = 324000;
  state.parts[1].state = 3;
  Open(2, state, true);
  Poll(2);
  // Only part 2's altitude is waited for. The values read after it must come from the same
  // refresh, so the page has to write both parts in one pass.
  EXPECT_TRUE(Until([&] { return Text("labelDomeAltitudeValue") == "+90°00’"; }));
  EXPECT_EQ(Text("labelDomeAzimuthValue"), "-12°30’");
  EXPECT_EQ(Text("labelDomeStatus2Value"), "Parked");
  EXPECT_EQ(Text("labelDomeStatusValue"), "Stopped");
}

TEST_F(DomePanelTest, Formats) {
  EXPECT_EQ(DomePanel::FormatAzimuth(1295940), "359°59’");
  EXPECT_EQ(DomePanel::FormatAzimuth(1296000), "360°00’");
  // Seconds are cut off and not rounded: 59 arcseconds are still minute 0. The line above shows
  // that a full circle stays 360 and does not wrap to 0.
  EXPECT_EQ(DomePanel::FormatAzimuth(59), "000°00’");
  EXPECT_EQ(DomePanel::FormatAltitude(-45000), "-12°30’");
  EXPECT_EQ(DomePanel::FormatAltitude(324000), "+90°00’");
  // Altitudes carry a sign at all times, and zero takes the plus.
  EXPECT_EQ(DomePanel::FormatAltitude(0), "+00°00’");
  EXPECT_EQ(DomePanel::FormatAltitude(-324000), "-90°00’");
}

TEST_F(DomePanelTest, TypeFourTakesTheCompactSize) {
  auto& panel = Open(4);
  EXPECT_EQ(panel.LastDpi(), 96);
  EXPECT_EQ(panel.GetClientSize(), (forms::Size{220, 300}));
  EXPECT_EQ(panel.size(), QSize(220, 300));

  // On the screen at scale 1.5 (144 DPI) the panel covers 330 x 450 device pixels: Qt scales the
  // designer units once, and nothing scales them again.
  QScreen* right = nullptr;
  // The second screen is found by its name in the test's screen setup, since the order of the list
  // is not relied on.
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == "Right") right = screen;
  ASSERT_NE(right, nullptr) << "the test screens are missing";
  panel.window()->windowHandle()->setScreen(right);
  ASSERT_TRUE(Until([&] { return panel.LastDpi() == 144; }));
  EXPECT_EQ(panel.GetClientSize(), (forms::Size{220, 300}));
  EXPECT_EQ(qRound(panel.width() * panel.devicePixelRatioF()), 330);
  EXPECT_EQ(qRound(panel.height() * panel.devicePixelRatioF()), 450);
  // Going back checks that the scaling does not add up: after 1.0, 1.5 and 1.0 again the size must
  // be the 220 x 300 of the start.
  panel.window()->windowHandle()->setScreen(QGuiApplication::primaryScreen());
  ASSERT_TRUE(Until([&] { return panel.LastDpi() == 96; }));
  EXPECT_EQ(panel.size(), QSize(220, 300));
}

// A part's name shows whole in its captions while it fits the room up to the value, then ends with an
// ellipsis, the whole caption in the tool tip and the accessible name; the caption's text always ends
// a gap before its value, at every scale.
TEST_F(DomePanelTest, PartNamesShowWholeOrEndWithAnEllipsisBeforeTheValue) {
  struct Pair {
    const char* caption;
    const char* value;
  };
  // Each caption is paired with the value to its right on a type 2 page, where both parts have a
  // status and an altitude line.
  const std::vector<Pair> pairs = {{"labelDomeStatus", "labelDomeStatusValue"},
                                   {"labelDomeAzimuth", "labelDomeAzimuthValue"},
                                   {"labelDomeStatus2", "labelDomeStatus2Value"},
                                   {"labelDomeAltitude", "labelDomeAltitudeValue"}};
  QScreen* right = nullptr;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == "Right") right = screen;
  ASSERT_NE(right, nullptr) << "the test screens are missing";
  Fundamentals::SetSetting("DomeName1", "North");
  Fundamentals::SetSetting("DomeName2", "South");
  auto& panel = Open(2);
  for (QScreen* screen : {QGuiApplication::primaryScreen(), right}) {
    panel.window()->windowHandle()->setScreen(screen);
    ASSERT_TRUE(Until([&] { return panel.devicePixelRatioF() == screen->devicePixelRatio(); }));
    for (const char* name1 : {"North", "Northeast-01"}) {
      // The names are written straight into the shared fields, without the settings dialog, so
      // nothing is stored and the page does not know of them until Changed is set below.
      DomeNames::Name1 = QString::fromUtf8(name1);
      DomeNames::Name2 = name1 == std::string("North") ? QStringLiteral("South") : QStringLiteral("Southwest-02");
      for (int language : {0, 1}) {
        Fundamentals::LanguageIndex = language;
        // The page clears this flag once it has applied the names. Waiting for that, and then
        // processing pending events, makes sure the measured layout belongs to this name and
        // language.
        DomeNames::Changed = true;
        ASSERT_TRUE(Until([&] { return !DomeNames::Changed; }));
        ProcessPendingEvents();
        for (const Pair& pair : pairs) {
          const auto& caption = Find<Label>(panel, pair.caption);
          const auto& value = Find<Label>(panel, pair.value);
          const std::string where = std::string(pair.caption) + " " + name1 + " " + std::to_string(language) +
                                    " at " + std::to_string(screen->devicePixelRatio());
          EXPECT_TRUE(caption.ElidesText()) << where;
          EXPECT_EQ(caption.accessibleName(), caption.GetText()) << where;
          // Measured with the caption's own font on the text really shown, so the check does not
          // depend on which font the machine has. The 0.01 allows for rounding in the fractional
          // widths.
          const double shown = QFontMetricsF(caption.font()).horizontalAdvance(caption.ShownText());
          EXPECT_LE(caption.x() + shown + forms::kCaptionGap, value.x() + 0.01) << where;
          if (name1 == std::string("North")) {
            EXPECT_EQ(caption.ShownText(), caption.GetText()) << where;
            EXPECT_TRUE(caption.toolTip().isEmpty()) << where;
          } else {
            EXPECT_TRUE(caption.ShownText().endsWith(QChar(0x2026))) << where;
            // Without its last character, the ellipsis, the shown text must be the beginning of
            // the full caption, so the shortening cuts at the end and alters nothing else.
            EXPECT_TRUE(caption.GetText().startsWith(caption.ShownText().chopped(1))) << where;
            EXPECT_EQ(caption.toolTip(), caption.GetText()) << where;
          }
        }
        // The values moved right to make room: every status text the dome reports still fits them.
        for (const char* status : {"Stopped at Zero Position", "Shutter Malfunction", "Shutter Opening",
                                   "正在打开天窗", "在零位停止"}) {
          // Both status values are checked, since each moved by the room its own caption needed.
          // The texts are measured only, not set, so no poll is required.
          for (const char* value : {"labelDomeStatusValue", "labelDomeStatus2Value"}) {
            const auto& label = Find<Label>(panel, value);
            EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(QString::fromUtf8(status)),
                      label.contentsRect().width())
                << value << " " << status;
          }
        }
        // The buttons that carry a name shorten it the same way.
        const auto& open = Find<Button>(panel, "buttonOpenShutter");
        EXPECT_TRUE(open.ElidesText());
        EXPECT_LE(QFontMetricsF(open.font()).horizontalAdvance(open.ShownText()), open.TextArea().width() + 0.01);
      }
    }
  }
  panel.window()->windowHandle()->setScreen(QGuiApplication::primaryScreen());
  Fundamentals::LanguageIndex = 0;
}

// ---- the slew dialog

TEST_F(DomePanelTest, SlewEntriesAndTheirCommands) {
  // On a dome with two parts the mode names the part to slew, 1 or 2. The rewritten entry is the
  // text put back into the box.
  struct Case {
    int type, mode;
    QString entry;
    std::string command;  // "" : refused
    QString rewritten;    // "" : not rewritten
  };
  // The angle is sent in arcseconds: 123°45’ is 123 x 3600 + 45 x 60 = 445500. Azimuths end below
  // 360° and altitudes at 90°, and 60 minutes are refused. Mode 2 puts a 1 after :DA, as in
  // :DA1+162000#. An entry of the right shape is rewritten even when its value is refused, and a
  // blank sign becomes a plus; a wrong length, a letter for the sign or a type without slewing
  // leaves it alone.
  const std::vector<Case> cases = {
      {1, 1, "359°59’", ":DZ1295940#", "359°59’"},   {1, 1, "000°00’", ":DZ0000000#", "000°00’"},
      {1, 1, "123°45’", ":DZ0445500#", "123°45’"},   {1, 1, "360°00’", "", "360°00’"},
      {5, 2, "010°60’", "", "010°60’"},              {1, 1, "12°00’", "", ""},
      {2, 1, "+90°00’", ":DA+324000#", "+90°00’"},   {2, 2, "-90°00’", ":DA1-324000#", "-90°00’"},
      {2, 1, "+90°01’", "", "+90°01’"},              {2, 1, "+45°60’", "", "+45°60’"},
      {2, 1, "+00°00’", ":DA+000000#", "+00°00’"},   {6, 1, " 10°00’", ":DA+036000#", "+10°00’"},
      {2, 1, "-12°30’", ":DA-045000#", "-12°30’"},   {2, 2, "+45°00’", ":DA1+162000#", "+45°00’"},
      {2, 3, "+45°00’", "", "+45°00’"},              {2, 1, "x45°00’", "", ""},
      {3, 1, "+45°00’", "", ""},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so a text left by the row before cannot pass for this one's. An
    // absent value and an empty one count the same in the comparisons below.
    std::optional<QString> rewritten;
    const auto command = DomeSlew::BuildCommand(c.entry, c.type, c.mode, rewritten);
    EXPECT_EQ(command.value_or(""), c.command) << c.type << " " << c.entry.toStdString();
    EXPECT_EQ(rewritten.value_or(QString()), c.rewritten) << c.entry.toStdString();
  }
}

TEST_F(DomePanelTest, SlewDialogSendsOneCommandAndCloses) {
  auto& panel = Open(1);
  Click(Find<Button>(panel, "buttonDomeSlew"));
  ASSERT_TRUE(DomePanel::DomeSlewOpen());
  DomeSlew* dialog = DomePanel::OpenDomeSlew();
  ASSERT_NE(dialog, nullptr);
  // The title is set by the dialog's own refresh and not when it is made, hence the wait.
  EXPECT_TRUE(Until([&] { return dialog->Text() == "Slew Dome"; }));
  auto& entry = Find<MaskedTextBox>(*dialog, "maskedTextBoxTargetAltitude");
  EXPECT_EQ(entry.GetText(), "000°00’");
  // Too far: refused with the azimuth message, the window stays.
  entry.setFocus();
  entry.setCursorPosition(0);
  // The digits overwrite the mask from the left and the degree sign is stepped over: 3, 6, 0 fill
  // the degrees and the last 0 the first minute digit, giving 360°00’.
  QTest::keyClicks(&entry, "3600");
  EXPECT_EQ(entry.GetText(), "360°00’");
  sim_->ClearReceived();
  Click(Find<Button>(*dialog, "buttonDomeSlew"));
  EXPECT_EQ(Messages(1).back(), "Error Message|Invalid azimuth coordinate!");
  EXPECT_TRUE(sim_->ReceivedCommands().empty());
  EXPECT_FALSE(dialog->IsClosed());
  // Asked again while open: the same window comes forward.
  Click(Find<Button>(panel, "buttonDomeSlew"));
  EXPECT_EQ(DomePanel::OpenDomeSlew(), dialog);
  entry.setCursorPosition(0);
  QTest::keyClicks(&entry, "12345");
  EXPECT_EQ(entry.GetText(), "123°45’");
  Click(Find<Button>(*dialog, "buttonDomeSlew"));
  // Exactly one command goes out, 123°45’ as 445500 arcseconds, and the successful send closes the
  // window, unlike the refusal above.
  EXPECT_EQ(sim_->ReceivedCommands(), std::vector<std::string>{":DZ0445500#"});
  EXPECT_FALSE(DomePanel::DomeSlewOpen());
  // The simulator has taken the target as its position, so the command was not just sent but also
  // understood.
  EXPECT_EQ(sim_->As<sim::DomeDevice>().GetState().parts[0].azimuth, 445500);
}

TEST_F(DomePanelTest, TwoPartSlewTitlesFollowTheMode) {
  auto& panel = Open(2);
  // On type 2 the sync button opens the slew dialog for part 2, that is in mode 2.
  Click(Find<Button>(panel, "buttonDomeSync"));
  DomeSlew* dialog = DomePanel::OpenDomeSlew();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Until([&] { return dialog->Text() == "Slew Shutter 2"; }));
  // A mode-1 request while the mode-2 window is open only brings it forward.
  Click(Find<Button>(panel, "buttonDomeSlew"));
  EXPECT_EQ(DomePanel::OpenDomeSlew(), dialog);
  // Mode is shared by the class and not held per window. If the second request overwrote it, the
  // open window titled for part 2 would no longer agree with it.
  EXPECT_EQ(DomeSlew::Mode, 2);
  Fundamentals::LanguageIndex = 1;
  EXPECT_TRUE(Until([&] { return dialog->Text() == "移动叶瓣2"; }));
  EXPECT_EQ(Find<Label>(*dialog, "labelTargetRA").GetText(), "目标高度");
  // Closing the page closes the dialog.
  panel.Dispose();
  EXPECT_FALSE(DomePanel::DomeSlewOpen());
  // The dialog is still read after the page has closed it, so closing must not destroy the object
  // at once.
  EXPECT_TRUE(dialog->IsClosed());
}

// Both dialogs stand on the single-window frame: counted open under their kind from the moment they
// are made (however they are made), placed where the last one of their kind was closed, and their
// texts follow the program's language.
TEST_F(DomePanelTest, DialogsAreSingleWindowsWithTheirPlaceAndLanguage) {
  // No dome is connected here, so the type and the mode are set by hand. The expected slew title,
  // with part 1 in it, depends on both.
  Fundamentals::DomeType = 2;
  DomeSlew::Mode = 1;
  struct Case {
    const char* kind;
    const char* keyX;
    const char* keyY;
    // Made with plain constructors instead of the page's buttons, to show that the registration
    // under the kind happens in the dialog itself.
    std::function<forms::Form*()> make;
    std::function<int()> language;  // the class's caption language
    const char* chineseTitle;
  };
  const Case cases[] = {
      {DomeSlew::kWindowKind, "FormDomeSlewX", "FormDomeSlewY", [] { return new DomeSlew(); },
       [] { return static_cast<int>(DomeSlew::LastAppliedLanguage); },
       "移动叶瓣1"},
      {DomeSettings::kWindowKind, "FormDomeSettingsX", "FormDomeSettingsY", [] { return new DomeSettings(); },
       [] { return static_cast<int>(DomeSettings::LastAppliedLanguage); }, "圆顶设置"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Fundamentals::LanguageIndex = 0;
    Fundamentals::SetSetting(c.keyX, "130");
    Fundamentals::SetSetting(c.keyY, "70");
    // The guarded pointer turns null if the dialog is destroyed on closing, so the delete at the
    // end of the row works in both cases.
    QPointer<forms::Form> dialog(c.make());
    EXPECT_EQ(forms::OpenWindows::Find(c.kind), dialog.data());
    // 99 stands for no language applied yet. The making of a dialog resets it, and the first
    // refresh replaces it with the real index.
    EXPECT_EQ(c.language(), 99);
    // The host window must exist before it can be shown, and it has to come up at the place stored
    // just above.
    dialog->EnsureHostWindow();
    dialog->HostWindow()->show();
    EXPECT_EQ(dialog->HostWindow()->pos(), QPoint(130, 70));
    EXPECT_TRUE(Until([&] { return c.language() == 0; }));
    Fundamentals::LanguageIndex = 1;
    EXPECT_TRUE(Until([&] { return dialog->Text() == QString::fromUtf8(c.chineseTitle); }));
    // A place different from the stored 130, 70, so the settings read after the close prove that
    // closing wrote them.
    dialog->HostWindow()->move(40, 220);
    dialog->Close();
    EXPECT_FALSE(forms::OpenWindows::IsOpen(c.kind));
    EXPECT_EQ(Fundamentals::GetSetting(c.keyX), "40");
    EXPECT_EQ(Fundamentals::GetSetting(c.keyY), "220");
    delete dialog.data();
  }
  Fundamentals::LanguageIndex = 0;
}

// A dialog that fails to close is logged under its own place: the other dialog closing well in between
// does not clear the record, so the same failure at the next page's close is not written again.
TEST_F(DomePanelTest, EachDialogLogsAFailedCloseUnderItsOwnPlace) {
  bool refuse = true;
  // A bare form is enough because the page finds its dialogs by their kind. The flag its handler
  // captures is declared before it and so outlives it.
  forms::Form slewDialog;  // stands in for the slew dialog, and cannot close
  slewDialog.AddFormClosing([&refuse](forms::Form&, forms::FormClosingEventArgs&) {
    if (refuse) throw std::runtime_error("close refused");
  });
  forms::OpenWindows::Keep(DomeSlew::kWindowKind, slewDialog);
  // Both the memory of errors already logged and the file are cleared, so the count below starts
  // at zero and an earlier test's failure cannot suppress this one.
  Fundamentals::ResetLogForTesting();
  std::filesystem::remove(Fundamentals::GetLogFilePath());
  // Each page tries to close the registered slew dialog when it is disposed. Two pages give two
  // refusals, of which just the first may reach the log.
  for (int page = 0; page < 2; ++page) {
    auto& panel = Open(1);
    panel.Dispose();
    Fundamentals::DisconnectByUser(D::Dome);
    sim_->StopPty();
  }
  const std::string log = ReadFileText(Fundamentals::GetLogFilePath());
  std::size_t failures = 0;
  for (auto at = log.find("close refused"); at != std::string::npos; at = log.find("close refused", at + 1)) ++failures;
  EXPECT_EQ(failures, 1u) << log;
  EXPECT_NE(log.find("ERROR: DomeSlew dialog close failed"), std::string::npos) << log;
  // The form must be able to close before it goes out of scope, otherwise the handler would throw
  // once more here.
  refuse = false;
  slewDialog.Close();
}

// ---- the settings dialog

TEST_F(DomePanelTest, SettingsDialogStoresTrimmedNamesAndThePageFollows) {
  // A name of blanks counts as empty, so opening the page replaces it with the part's number.
  Fundamentals::SetSetting("DomeName2", "   ");
  auto& panel = Open(6);
  EXPECT_EQ(Fundamentals::GetSetting("DomeName2"), "2");
  Click(Find<Button>(panel, "buttonDomeSettings"));
  DomeSettings* dialog = DomePanel::OpenDomeSettings();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Until([&] { return Find<Label>(*dialog, "labelDomeStatus").GetText() == "Shutter 1 Name"; }));
  EXPECT_EQ(dialog->Text(), "Dome Settings");
  // The controls called labelName1 and labelName2 are text boxes, as the lookup shows. One gets a
  // name with blanks around it, the other blanks only, to cover trimming and the fallback to 2.
  TypeInto(Find<TextBox>(*dialog, "labelName1"), "  East  ");
  TypeInto(Find<TextBox>(*dialog, "labelName2"), "   ");
  Click(Find<Button>(*dialog, "buttonConfirm"));
  EXPECT_FALSE(DomePanel::DomeSettingsOpen());
  EXPECT_EQ(Fundamentals::GetSetting("DomeName1"), "East");
  EXPECT_EQ(Fundamentals::GetSetting("DomeName2"), "2");
  // The page picks up the new name at a refresh while it stays open.
  EXPECT_TRUE(Until([&] { return Text("buttonOpenShutter") == "Open Shutter East"; }));
  EXPECT_EQ(Text("labelDomeStatus2"), "Status 2");
}

// ---- the auto-close alarm

class DomeAlarmTest : public DomePanelTest {
 protected:
  void SetUp() override {
    DomePanelTest::SetUp();
    const char* tz = std::getenv("TZ");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned. An unset variable is kept apart from an empty one so that TearDown can
    // restore either.
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    // A fixed zone with summer time makes the expected moments the same on each machine. The C
    // library takes the new value over with tzset.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // The source reads ticks_ at each query, so moving that number moves the program's time. It
    // stands at 0 until SetUtc is called, which tests do before they open a page.
    platform::SetUtcTicksSourceForTesting([this] { return ticks_.load(); });
  }
  void TearDown() override {
    // The base part runs first: it closes the windows and removes the clock source while the
    // test's zone is still in force.
    DomePanelTest::TearDown();
    if (savedTz_)
      setenv("TZ", savedTz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Sets the program clock to a UTC moment.
  void SetUtc(int year, int month, int day, int hour, int minute, int second) {
    // The time of day becomes a fraction of the day: 20:30:15 is (20 + 30.25 / 60) / 24, about
    // 0.85434.
    const double jd = Fundamentals::ToJulianDate(year, month, day + (hour + (minute + second / 60.0) / 60.0) / 24.0);
    // Rounded to whole milliseconds, since the day number as a double carries small fractions that
    // would otherwise shift the clock. A tick is 100 ns, so a millisecond has 10000 of them.
    const auto julianMs = static_cast<std::int64_t>(std::llround(jd * 86400000.0));
    ticks_ = (julianMs - kJulianMillisecondsAtTickOrigin) * 10000;
  }
  // Widened before the multiplication: in 32 bits the product would overflow from about 214
  // seconds on.
  void Advance(int ms) { ticks_ += static_cast<std::int64_t>(ms) * 10000; }
  // The expected moment in the unit NextAutoCloseTime returns, milliseconds of the Julian date in
  // UTC.
  static double JulianMs(int year, int month, int day, int hour, int minute) {
    return Fundamentals::ToJulianDate(year, month, day + hour / 24.0 + minute / 1440.0) * 86400000.0;
  }
  // Checks the box, types the time and presses Set.
  void SetAlarm(const QString& digits) {
    auto& box = Find<CheckBox>(*panel_, "checkBoxAutoClose");
    // Clicked only when clear, because a click on a checked box would cancel the alarm instead of
    // preparing it.
    if (!box.IsChecked()) Click(box);
    auto& entry = Find<MaskedTextBox>(*panel_, "maskedTextBoxAlarmTime");
    entry.setFocus();
    entry.setCursorPosition(0);
    // Takes four digits without the colon, which the mask steps over: 2231 becomes 22:31.
    QTest::keyClicks(&entry, digits);
    Click(Find<Button>(*panel_, "buttonSetAlarm"));
  }
  // 0 is no alarm, 1 armed, 2 the close sent and the shutter to be checked, and kAutoCloseFailed a
  // close that could not be given.
  int State() const { return SharedMountStatus().DomeAutoCloseState.load(); }

  std::atomic<std::int64_t> ticks_{0};
  std::optional<std::string> savedTz_;
};

TEST_F(DomeAlarmTest, EntriesAndTheNextMoment) {
  // The entry needs two digits, a colon and two digits, from 00:00 to 23:59. So 7:30 fails for its
  // missing zero, and -1:30 fails although it has five characters.
  for (const auto& [entry, ok] : std::vector<std::pair<QString, bool>>{
           {"0000", false}, {"24:00", false}, {"12:60", false}, {"00:00", true}, {"23:59", true}, {"-1:30", false},
           {"ab:cd", false}, {"7:30", false}})
    EXPECT_EQ(accessories::ParseAlarmTime(entry).has_value(), ok) << entry.toStdString();
  // 22:30:15 local summer time is 20:30:15 UTC.
  SetUtc(2026, 7, 1, 20, 30, 15);
  const auto now = CurrentJulianMilliseconds();
  // The clock reads 22:30:15, so 22:30 has passed and means tomorrow, while 22:31 is still to come
  // today. Both lie two hours earlier in UTC.
  EXPECT_DOUBLE_EQ(accessories::NextAutoCloseTime(now, 22, 30), JulianMs(2026, 7, 2, 20, 30));
  EXPECT_DOUBLE_EQ(accessories::NextAutoCloseTime(now, 22, 31), JulianMs(2026, 7, 1, 20, 31));
  // Winter time: one hour to UTC.
  SetUtc(2026, 1, 10, 8, 0, 0);
  EXPECT_DOUBLE_EQ(accessories::NextAutoCloseTime(CurrentJulianMilliseconds(), 18, 0), JulianMs(2026, 1, 10, 17, 0));
  // 29 March 2026 has no 02:30 in Berlin (02:00 becomes 03:00): it is taken as 03:30 summer time.
  SetUtc(2026, 3, 28, 23, 10, 0);
  // It is 00:10 on 29 March in Berlin, so both times are still ahead on that day. 03:30 at two
  // hours from UTC gives 01:30, and 22:00 gives 20:00.
  EXPECT_DOUBLE_EQ(accessories::NextAutoCloseTime(CurrentJulianMilliseconds(), 2, 30), JulianMs(2026, 3, 29, 1, 30));
  // The evening after the change is converted with the summer offset.
  EXPECT_DOUBLE_EQ(accessories::NextAutoCloseTime(CurrentJulianMilliseconds(), 22, 0), JulianMs(2026, 3, 29, 20, 0));
}

TEST_F(DomeAlarmTest, ClosesAtTheTimeAndOnceMoreWhenTheShutterIsNotClosing) {
  struct Case {
    int shutterAfter;  // the status code of part 1 ten seconds after the close
    int closes;
  };
  // Codes 1 and 3 are accepted as a shutter that obeyed and need one close. With any other code
  // listed the alarm sends a second one.
  for (const Case& c : std::vector<Case>{{1, 1}, {3, 1}, {0, 2}, {2, 2}, {4, 2}, {7, 2}}) {
    SCOPED_TRACE("shutter " + std::to_string(c.shutterAfter));
    SetUtc(2026, 7, 1, 20, 30, 15);  // 22:30:15 local
    // The state outlives the page, so each row starts without an alarm.
    SharedMountStatus().DomeAutoCloseState = 0;
    auto& panel = Open(3);
    SetAlarm("2231");
    EXPECT_EQ(State(), 1);
    EXPECT_FALSE(Find<QWidget>(panel, "buttonSetAlarm").isEnabled());
    EXPECT_TRUE(Find<QWidget>(panel, "buttonSetAlarm").isVisible());
    sim_->ClearReceived();
    // Arming alone, and a refresh before the time, must send nothing.
    NextRefresh();
    EXPECT_TRUE(sim_->ReceivedCommands().empty());
    Advance(44990);  // 22:30:59.990: not yet
    NextRefresh();
    EXPECT_EQ(State(), 1);
    // 20 ms more bring the clock to 22:31:00.010, just past the alarm time.
    Advance(20);
    NextRefresh();
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(sim_->ReceivedCommands(), std::vector<std::string>{":DO0#"});
    // Written straight into the shared status, where a poll would put it, so that the check ten
    // seconds later sees the chosen code.
    SharedMountStatus().DomeStates[0] = c.shutterAfter;
    Advance(10000);
    NextRefresh();
    // The alarm ends after the check whether or not a second close went out, so there is no third
    // one, and the box and the Set button go back with it.
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(sim_->CountReceived(":DO0#"), c.closes);
    EXPECT_FALSE(Find<CheckBox>(panel, "checkBoxAutoClose").IsChecked());
    EXPECT_FALSE(Find<QWidget>(panel, "buttonSetAlarm").isVisible());
    panel.Dispose();
    Fundamentals::DisconnectByUser(D::Dome);
    sim_->StopPty();
  }
}

TEST_F(DomeAlarmTest, BadEntriesAndCancelling) {
  SetUtc(2026, 7, 1, 20, 30, 15);
  auto& panel = Open(3);
  // The box checked and Set pressed untouched: the layout's four characters are refused.
  Click(Find<CheckBox>(panel, "checkBoxAutoClose"));
  Click(Find<Button>(panel, "buttonSetAlarm"));
  EXPECT_EQ(Messages(1).back(), "Error Message|Invalid time!");
  EXPECT_EQ(State(), 0);
  // A refused time leaves the button usable, so the entry can be corrected at once.
  EXPECT_TRUE(Find<QWidget>(panel, "buttonSetAlarm").isEnabled());
  Fundamentals::LanguageIndex = 1;
  // Gives 24:60, where both the hour and the minute are out of range. The message must come in the
  // language set just before.
  SetAlarm("2460");
  EXPECT_EQ(Messages(2).back(), "错误信息|非法时间!");
  Fundamentals::LanguageIndex = 0;
  // Clearing the box while armed cancels: nothing goes out at the time.
  SetAlarm("2231");
  EXPECT_EQ(State(), 1);
  Click(Find<CheckBox>(panel, "checkBoxAutoClose"));
  EXPECT_EQ(State(), 0);
  EXPECT_FALSE(Find<QWidget>(panel, "maskedTextBoxAlarmTime").isVisible());
  sim_->ClearReceived();
  // One minute on is 22:31:15, past the time that was armed, so an alarm still alive would have
  // sent its close.
  Advance(60000);
  NextRefresh();
  EXPECT_TRUE(sim_->ReceivedCommands().empty());
}

// The close cannot be given while the dome is not connected: the alarm says so and stays shown as
// failed instead of ending as if it had closed the shutter.
TEST_F(DomeAlarmTest, ACloseThatCannotBeSentIsReportedAndStaysVisible) {
  SetUtc(2026, 7, 1, 20, 30, 15);
  auto& panel = Open(3);
  SetAlarm("2231");
  // The link is marked as gone while the simulator keeps running, so the empty list further down
  // shows that the page did not send at all.
  Fundamentals::ClearConnected(D::Dome);
  sim_->ClearReceived();
  // 45001 ms after 22:30:15 is 22:31:00.001, the first moment past the alarm time.
  Advance(45001);
  NextRefresh();
  EXPECT_EQ(State(), accessories::kAutoCloseFailed);
  const auto messages = Messages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.back(),
            "Error Message|Auto-close failed: the close command could not be sent to the dome. Please check the dome "
            "and close the shutter.");
  EXPECT_TRUE(sim_->ReceivedCommands().empty());
  EXPECT_TRUE(Find<CheckBox>(panel, "checkBoxAutoClose").IsChecked());
  EXPECT_TRUE(Find<QWidget>(panel, "labelNextLocalTime").isVisible());
  EXPECT_EQ(Text("labelNextLocalTime"), "Close failed!");
  // Later refreshes neither send nor repeat the message.
  Advance(20000);
  NextRefresh();
  NextRefresh();
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(State(), accessories::kAutoCloseFailed);
  // A page made again (the dome back) still shows it, in the current language.
  panel.Dispose();
  Fundamentals::LanguageIndex = 1;
  // Placed directly, as Open would connect a new dome. The new page has to take the failed alarm
  // from the shared state.
  auto* again = &Place(new DomePanel());
  // The old page has been disposed, so the fixture's pointer must move to the new one.
  panel_ = again;
  EXPECT_TRUE(Until([] { return DomePanel::LastLanguage == 1; }));
  EXPECT_TRUE(Find<CheckBox>(*again, "checkBoxAutoClose").IsChecked());
  // The time typed into the first page comes back too, although that page and its entry box are
  // gone.
  EXPECT_EQ(Find<MaskedTextBox>(*again, "maskedTextBoxAlarmTime").GetText(), "22:31");
  EXPECT_EQ(Text("labelNextLocalTime"), "关顶失败!");
  // Clearing the box puts the alarm away.
  Click(Find<CheckBox>(*again, "checkBoxAutoClose"));
  EXPECT_EQ(State(), 0);
}

TEST_F(DomeAlarmTest, TheSecondCloseFailingIsReportedToo) {
  SetUtc(2026, 7, 1, 20, 30, 15);
  auto& panel = Open(3);
  SetAlarm("2231");
  // The first close goes out at 22:31:00.001 with the dome still connected, which leads to state
  // 2.
  Advance(45001);
  NextRefresh();
  EXPECT_EQ(State(), 2);
  SharedMountStatus().DomeStates[0] = 0;  // still open
  // Cut off between the two closes: code 0 calls for a second one at the ten-second check, and
  // that one cannot be sent.
  Fundamentals::ClearConnected(D::Dome);
  Advance(10000);
  NextRefresh();
  EXPECT_EQ(State(), accessories::kAutoCloseFailed);
  // The failure of the repeated close gets one message like the first kind, and the box stays
  // checked so that it remains visible.
  EXPECT_EQ(Messages(1).size(), 1u);
  EXPECT_TRUE(Find<CheckBox>(panel, "checkBoxAutoClose").IsChecked());
}

}  // namespace
}  // namespace astrovane::testing
