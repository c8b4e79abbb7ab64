/*
 * Drives the slew window with simulated keys and mouse clicks, then checks what its labels show
 * and which command strings reach the simulated mount. The fixture puts a fresh catalogue file in
 * the program folder before a test builds its window, and timer ticks refresh the labels, so tests
 * wait on a condition after typing. A goto sends right ascension, declination and a pointing
 * query; the answer decides between sending the target again with a slew, offering a choice of
 * pointing state, and an error message. The remembered selection, the timeout and the language
 * index outlive a window and must be set back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <regex>

#include "astronomy/SkyTables.h"
#include "core/Log.h"
#include "core/commands/MountCommands.h"
#include "forms/ComboBox.h"
#include "forms/FormHostWindow.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"
#include "forms/TextBox.h"
#include "mount/MountSlew.h"
#include "mount/catalog/CatalogDisplay.h"
#include "tests/common/FileText.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/mount/windows/MountWindowTestSupport.h"

namespace astrovane::testing {
namespace {

namespace fs = std::filesystem;
using forms::FindControl;

// Beginnings of the commands a goto can produce: two for the target, the pointing query, and the
// two slews. The first two are cut short because digits follow them, as in ":SRA129598500#". Other
// traffic is filtered out, so tests can compare the exact order and number of goto commands.
const std::vector<std::string> kGotoCommands = {":SRA", ":Sd", ":QAP#", ":MS1#", ":MS2#"};

class MountSlewTest : public MountWindowTest {
 protected:
  // The remembered selection goes back to zero so that a window opens on the first catalogue
  // whatever an earlier test left behind. The long pointing timeout keeps a slow machine from
  // turning a late answer into an "out of reach" message.
  void SetUp() override {
    MountWindowTest::SetUp();
    MountSlew::RememberedCatalog = 0;
    MountSlew::RememberedNumber = 0;
    MountSlew::PointingCheckTimeoutMs = 30000;
    PutCatalogFile();
  }

  // The window is destroyed and pending events are run before the base class takes down what the
  // window was using. The timeout is put back to 2000 ms because it is a static that later tests
  // in the same process would inherit.
  void TearDown() override {
    window_.reset();
    ProcessPendingEvents();
    MountSlew::PointingCheckTimeoutMs = 2000;
    MountWindowTest::TearDown();
  }

  static fs::path CatalogInProgramFolder() { return fs::path(Fundamentals::GetProgramFolder()) / "CatalogData.bin"; }
  // Overwriting matters here: some tests delete the installed file or cut it short, and copying
  // over whatever is there gives the next window a full catalogue again. Creating the folder first
  // lets the copy work on a clean output directory too.
  static void PutCatalogFile() {
    fs::create_directories(CatalogInProgramFolder().parent_path());
    fs::copy_file(AV_CATALOG_DATA_FILE, CatalogInProgramFolder(), fs::copy_options::overwrite_existing);
  }

  // The fixture owns this window, unlike those from MountSlew::Open, which free themselves on
  // closing. A second call replaces the pointer, so references obtained through Find for the
  // previous window are dangling afterwards.
  MountSlew& MakeWindow() {
    window_ = std::make_unique<MountSlew>();
    window_->EnsureHostWindow();
    window_->HostWindow()->show();
    return *window_;
  }

  template <class T>
  T& Find(const char* name) {
    // Dereferences window_, so MakeWindow must have run first.
    return FindControl<T>(*window_, name);
  }
  QString LabelText(const char* name) { return Find<forms::Label>(name).GetText(); }

  // Picks a catalogue in the list and types a number, as the user does.
  void Choose(int catalog, const QString& number) {
    auto& combo = Find<forms::ComboBox>("comboBoxCatalogName");
    combo.setCurrentIndex(catalog);
    TypeNumber(number);
  }
  // Selecting the whole text and pressing Delete empties the box before the new digits go in;
  // otherwise "225" followed by "244" could end up joined. It returns without waiting for a tick,
  // so the labels may still describe the previous object.
  void TypeNumber(const QString& number) {
    auto& box = Find<forms::TextBox>("textBoxCatalogNumber");
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, number);
  }

  // Lets the refresh ticks run until the name label shows the name.
  bool WaitForName(const QString& name) {
    // A matching name is not enough, since the coordinates may still hold their starting text or
    // the no-data text. An object without a record therefore never satisfies this wait, and tests
    // for such records use a condition of their own.
    return ProcessEventsUntil([&] {
      return LabelText("labelObjectNameValue") == name && LabelText("labelRightAscensionValue") != "No Data" &&
             LabelText("labelRightAscensionValue") != "00h00m00.0s";
    });
  }

  // What the simulated mount answers to the pointing-state query.
  void AnswerPointingQueryWith(int answer) {
    // Reads the whole state, changes one field and writes it back, so the other settings of the
    // simulated mount are kept. In these tests 1 allows normal pointing, 2 offers both pointing
    // states, and the initial 0 means out of reach. Set it before pressing the slew button.
    auto st = Mount().GetState();
    st.pointingQuery = answer;
    Mount().SetState(st);
  }

  // Opens the window and waits until it shows Sirius (number 225 of the bright stars).
  void OpenOnSirius() {
    // A failed ASSERT leaves just this helper, not the test that called it. Callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE so that they stop as well instead of going on with the wrong
    // object.
    MakeWindow();
    Choose(1, "225");
    ASSERT_TRUE(WaitForName("Sirius"));
  }
  // The target commands the mount should receive for the star on display.
  void SiriusCommands(std::string& ra, std::string& dec) {
    // The expected strings are built from the very place the window holds, so they need no fixed
    // coordinates for a moving sky. It has to be called while Sirius is on display, because the
    // target is looked up by catalogue 1 and number 225. The results come back through references
    // since ASSERT needs a function returning void.
    const auto target = window_->CurrentTargetPlace().TargetFor(1, 225);
    ASSERT_TRUE(target);
    ra = mountcmd::SetTargetRightAscension(mountcmd::CentiArcseconds(target->RightAscension));
    dec = mountcmd::SetTargetDeclination(mountcmd::CentiArcseconds(target->Declination));
  }

  // Typing starts at position 0 and supplies just the digits and the sign; the mask provides the
  // separators, so "240000" reads back as "24h00m00s". The same start lets a later call replace
  // the earlier digits.
  void TypeCustom(const char* box, const QString& digits) {
    auto& masked = Find<forms::MaskedTextBox>(box);
    masked.setFocus();
    masked.setCursorPosition(0);
    QTest::keyClicks(&masked, digits);
  }

  std::unique_ptr<MountSlew> window_;
};

TEST_F(MountSlewTest, OpensOnMercuryAndShowsEachCatalogueWithItsCaptions) {
  MakeWindow();
  ASSERT_TRUE(window_->CatalogLoaded());
  EXPECT_EQ(Find<forms::ComboBox>("comboBoxCatalogName").SelectedIndex(), 0);
  EXPECT_EQ(Find<forms::ComboBox>("comboBoxCatalogName").count(), 14);
  ASSERT_TRUE(WaitForName("Mercury"));
  EXPECT_EQ(window_->Text(), "Slew");
  EXPECT_TRUE(Find<forms::GroupBox>("groupBoxStarCatalog").isVisible());
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxCustomCoordinates").isVisible());
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxPointing").isVisible());

  // Three decimals are required in right ascension, so the starting text "00h00m00.0s" cannot
  // pass. The declination pattern demands a sign and also serves for altitude, which can be
  // negative; azimuth has three degree digits and no sign.
  const std::regex ra(R"(\d\dh\d\dm\d\d\.\d{3}s)");
  const std::regex dec("[+-]\\d\\d\u00B0\\d\\d\u2019\\d\\d\\.\\d\\d\u201D");
  const std::regex az("\\d{3}\u00B0\\d\\d\u2019\\d\\d\\.\\d\\d\u201D");
  struct Case {
    int catalog;
    const char* number;
    const char* name;
    const char* magnitudeCaption;
    const char* thirdCaption;
    const char* thirdPattern;  // regular expression of the third value
    const char* magnitudePattern;
  };
  // The captions and the third value change with the catalogue, so the rows cover planets, stars,
  // double stars, deep-sky objects and a constellation. The Sun's pattern fixes 0.98 AU, a
  // distance that holds just in the weeks around perihelion in early January, so this row depends
  // on the date the test runs under. Where a record may lack a magnitude, the pattern accepts "No
  // Data" as well.
  const Case cases[] = {
      {0, "8", "Moon", "Magnitude", "Distance", R"(\d+ KM)", "-12.7"},
      {0, "9", "Sun", "Magnitude", "Distance", R"(0\.98\d{4} AU)", "-26.7"},
      {1, "225", "Sirius", "Magnitude", "Distance", R"(8\.\d{3} light year)", R"(-1\.4\d\d)"},
      {3, "20", Fundamentals::DoubleStarNames[0], "Magnitude", "Separation", R"(\d+\.\d arcsec)", R"(\d+\.\d{3} / \d+\.\d{3})"},
      {4, "32349", "HIP 32349", "Magnitude", "Distance", R"(8\.\d{3} light year)", R"(-1\.\d{3})"},
      {5, "2", "Andromeda Galaxy", "Surface Brightness", "Size", R"(\d+\.\d\d' \* \d+\.\d\d')", R"(\d+\.\d{3}|No Data)"},
      {6, "31", "Messier 31", "Magnitude", "", "", "4.400"},
      {7, "7840", "NGC 7840", "Magnitude", "", "", R"(\d+\.\d00|No Data)"},
      {8, "5386", "IC 5386", "Magnitude", "", "", R"(\d+\.\d00|No Data)"},
      {13, "88", "Vulpecula", "Magnitude", "", "", "No Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(c.catalog, c.number);
    ASSERT_TRUE(WaitForName(QString::fromUtf8(c.name)));
    EXPECT_EQ(LabelText("labelMagnitude"), c.magnitudeCaption);
    EXPECT_EQ(LabelText("labelMultiFunction"), c.thirdCaption);
    // regex_match compares the whole text, so a missing unit or extra characters after the value
    // fail the check.
    EXPECT_TRUE(std::regex_match(LabelText("labelMultiFunctionValue").toStdString(), std::regex(c.thirdPattern)))
        << LabelText("labelMultiFunctionValue").toStdString();
    EXPECT_TRUE(std::regex_match(LabelText("labelMagnitudeValue").toStdString(), std::regex(c.magnitudePattern)))
        << LabelText("labelMagnitudeValue").toStdString();
    EXPECT_TRUE(std::regex_match(LabelText("labelRightAscensionValue").toStdString(), ra));
    EXPECT_TRUE(std::regex_match(LabelText("labelDeclinationValue").toStdString(), dec));
    EXPECT_TRUE(std::regex_match(LabelText("labelAltitudeValue").toStdString(), dec));
    EXPECT_TRUE(std::regex_match(LabelText("labelAzimuthValue").toStdString(), az));
  }
}

TEST_F(MountSlewTest, SwitchingToChineseRewritesCaptionsAndUnits) {
  ASSERT_NO_FATAL_FAILURE(OpenOnSirius());
  // The language changes while the window is open, so this covers rewriting an existing window and
  // not just building one in Chinese. The title is awaited first; the captions are then read
  // without another wait, while the value with its unit gets a wait of its own.
  Fundamentals::LanguageIndex = 1;
  ASSERT_TRUE(ProcessEventsUntil([&] { return window_->Text() == QStringLiteral("自动寻星"); }));
  EXPECT_EQ(Find<forms::RadioButton>("radioButtonStarCatalog").text(), QStringLiteral("星表"));
  EXPECT_EQ(Find<forms::GroupBox>("groupBoxPointing").Header(), QStringLiteral("选择姿态"));
  EXPECT_EQ(Find<forms::Button>("buttonSlew").GetText(), QStringLiteral("确认寻星"));
  EXPECT_EQ(LabelText("labelMagnitude"), QStringLiteral("星等"));
  EXPECT_EQ(LabelText("labelMultiFunction"), QStringLiteral("距离"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return LabelText("labelMultiFunctionValue").endsWith(QStringLiteral(" 光年")); }));
  // An empty record shows the Chinese no-data text.
  Choose(4, "672");
  // WaitForName would not do here: it does not know the Chinese no-data text, so it could accept
  // the record without showing that this text appeared.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return LabelText("labelObjectNameValue") == "HIP 672" && LabelText("labelRightAscensionValue") == QStringLiteral("无数据");
  }));
}

TEST_F(MountSlewTest, NumberBoxIsClampedByTheTickAndStepsWithTheButtons) {
  MakeWindow();
  Choose(6, "9999");
  ASSERT_TRUE(WaitForName("Messier 110"));
  auto& box = Find<forms::TextBox>("textBoxCatalogNumber");
  EXPECT_EQ(box.GetText(), "110");
  // At the upper end the plus button leaves the number alone: 110 stays 110, while minus gives
  // 109. These results are read straight after the click, so the buttons change the box themselves
  // and do not depend on a tick.
  Click(*window_, "buttonCatalogNumberPlus");
  EXPECT_EQ(box.GetText(), "110");
  Click(*window_, "buttonCatalogNumberMinus");
  EXPECT_EQ(box.GetText(), "109");
  // Numbers below 1 refresh nothing: the labels keep Messier 110.
  for (const char* typed : {"0", "-3", "abc"}) {
    TypeNumber(typed);
    // Two refreshes are called directly so that the check does not depend on timer timing. The box
    // has to keep the typed text too: numbers above the range are corrected to the maximum, but
    // those below 1 are left as they are. The expected label also relies on no refresh having
    // shown 109 after the minus click.
    window_->RefreshWindow();
    window_->RefreshWindow();
    EXPECT_EQ(LabelText("labelObjectNameValue"), "Messier 110") << typed;
    EXPECT_EQ(box.GetText(), typed);
  }
  TypeNumber("-3");
  // Plus simply adds one, even below the range: -3 becomes -2. Minus would then give -3, which is
  // under the lower bound, so the box gets 1 instead. Text that is not a number gives the button
  // nothing to count from and stays unchanged.
  Click(*window_, "buttonCatalogNumberPlus");
  EXPECT_EQ(box.GetText(), "-2");
  Click(*window_, "buttonCatalogNumberMinus");
  EXPECT_EQ(box.GetText(), "1");
  TypeNumber("abc");
  Click(*window_, "buttonCatalogNumberMinus");
  EXPECT_EQ(box.GetText(), "abc");
}

TEST_F(MountSlewTest, SelectionIsRememberedForTheNextWindow) {
  // Windows from Open are not stored in window_, because they delete themselves after closing and
  // the fixture would delete them a second time.
  MountSlew& first = MountSlew::Open();
  EXPECT_TRUE(MountSlew::IsOpen());
  EXPECT_EQ(&MountSlew::Open(), &first);  // one window at a time
  FindControl<forms::ComboBox>(first, "comboBoxCatalogName").setCurrentIndex(7);
  auto& box = FindControl<forms::TextBox>(first, "textBoxCatalogNumber");
  box.selectAll();
  QTest::keyClick(&box, Qt::Key_Delete);
  QTest::keyClicks(&box, "1000");
  // The QPointer turns null when the window is destroyed, which happens in the event loop some
  // time after Close. IsOpen is already false before that. The references to the window and its
  // number box must not be used past this point.
  QPointer<MountSlew> closing(&first);
  first.Close();
  EXPECT_FALSE(MountSlew::IsOpen());
  ASSERT_TRUE(ProcessEventsUntil([&] { return closing.isNull(); }));  // it freed itself
  EXPECT_EQ(MountSlew::RememberedCatalog, 7);
  EXPECT_EQ(MountSlew::RememberedNumber, 1000);

  MountSlew& second = MountSlew::Open();
  EXPECT_EQ(FindControl<forms::ComboBox>(second, "comboBoxCatalogName").SelectedIndex(), 7);
  EXPECT_EQ(FindControl<forms::TextBox>(second, "textBoxCatalogNumber").GetText(), "1000");
  second.Close();
  ProcessPendingEvents();
}

TEST_F(MountSlewTest, GotoSendsTheDisplayedTargetThenTheSlewWhenTheMountAllowsNormalPointing) {
  // The target goes out twice: once before the query, because the mount judges the position it was
  // last given, and once more directly before the slew. With answer 1 no question is put to the
  // user, so a single press yields six commands.
  AnswerPointingQueryWith(1);
  ASSERT_NO_FATAL_FAILURE(OpenOnSirius());
  std::string ra, dec;
  ASSERT_NO_FATAL_FAILURE(SiriusCommands(ra, dec));

  Click(*window_, "buttonSlew");
  ASSERT_TRUE(WaitForMountCommands(kGotoCommands, 6));
  EXPECT_EQ(MountCommands(kGotoCommands), (std::vector<std::string>{ra, dec, ":QAP#", ra, dec, ":MS1#"}));
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxPointing").isVisible());
  EXPECT_TRUE(ui_->Shown().empty());
  // The mount took the target.
  EXPECT_EQ(Mount().GetState().targetRightAscension, std::stoll(ra.substr(4, 9)));
}

TEST_F(MountSlewTest, BothPointingStatesOfferedTheSecondPressConfirmsTheFirstTarget) {
  // Answer 2 splits the goto into two presses. The first sends target and query and then stops at
  // three commands; the second sends the stored target and the chosen slew, without another query.
  AnswerPointingQueryWith(2);
  ASSERT_NO_FATAL_FAILURE(OpenOnSirius());
  std::string ra, dec;
  // Taken before Vega is chosen, since the second press must still carry the coordinates of
  // Sirius. Were the target read again from the display, the fourth and fifth commands would be
  // Vega's.
  ASSERT_NO_FATAL_FAILURE(SiriusCommands(ra, dec));

  Click(*window_, "buttonSlew");
  ASSERT_TRUE(WaitForMountCommands(kGotoCommands, 3));
  auto& pointing = Find<forms::GroupBox>("groupBoxPointing");
  EXPECT_TRUE(pointing.isVisible());
  EXPECT_EQ(Find<forms::Button>("buttonSlew").GetText(), "Confirm Pointing & Slew");

  // The user picks the other pointing state and, meanwhile, another object.
  QTest::mouseClick(&Find<forms::RadioButton>("radioButtonCounterWeightUp"), Qt::LeftButton);
  EXPECT_FALSE(Find<forms::RadioButton>("radioButtonNormalPointing").IsChecked());
  Choose(1, "244");
  ASSERT_TRUE(WaitForName("Vega"));
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(WaitForMountCommands(kGotoCommands, 6));
  EXPECT_EQ(MountCommands(kGotoCommands), (std::vector<std::string>{ra, dec, ":QAP#", ra, dec, ":MS2#"}));
  EXPECT_FALSE(pointing.isVisible());
  EXPECT_EQ(Find<forms::Button>("buttonSlew").GetText(), "Confirm Slew");
}

TEST_F(MountSlewTest, TargetOutOfReachShowsTheSelfClosingLimitMessage) {
  ASSERT_NO_FATAL_FAILURE(OpenOnSirius());  // the simulated mount answers the pointing check with 0
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(30)));
  const auto shown = ui_->Shown();
  EXPECT_EQ(shown[0].caption, "Error Message");
  EXPECT_EQ(shown[0].text, "Slew failed. Target exceeds the limit!");
  EXPECT_EQ(shown[0].countdownMs, 10000);
  // The three commands are right ascension, declination and the query. The next check uses the
  // shorter ":MS", which covers both kinds of slew, so neither may have gone out.
  EXPECT_EQ(MountCommands(kGotoCommands).size(), 3u);
  EXPECT_EQ(MountCommands({":MS"}).size(), 0u);
}

TEST_F(MountSlewTest, NoMountAnswerCountsAsOutOfReach) {
  relay_->Shutdown();  // nothing executes the queued commands
  // Cuts the 30 seconds set by SetUp to 50 ms, since here the wait is bound to run out. The
  // missing answer then leads to the same message as answer 0.
  MountSlew::PointingCheckTimeoutMs = 50;
  Fundamentals::LanguageIndex = 1;
  ASSERT_NO_FATAL_FAILURE(OpenOnSirius());
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(30)));
  EXPECT_EQ(ui_->Shown()[0].caption, "错误信息");
  EXPECT_EQ(ui_->Shown()[0].text, "无法运动到指定位置, 目标已超出限位！");
}

TEST_F(MountSlewTest, NothingIsSentWithoutAValidObjectOnDisplay) {
  AnswerPointingQueryWith(1);
  MakeWindow();
  // An empty Hipparcos record: "No Data", and the star shown before it is not a target any more.
  Choose(1, "225");
  ASSERT_TRUE(WaitForName("Sirius"));
  Choose(4, "672");
  // Waits for the name together with the no-data text, because WaitForName rejects that text and
  // would run until its own limit.
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return LabelText("labelObjectNameValue") == "HIP 672" && LabelText("labelRightAscensionValue") == "No Data";
  }));
  for (const char* label : {"labelMagnitudeValue", "labelMultiFunctionValue", "labelDeclinationValue",
                            "labelAltitudeValue", "labelAzimuthValue"}) {
    EXPECT_EQ(LabelText(label), "No Data") << label;
  }
  Click(*window_, "buttonSlew");

  // A number typed but not yet shown: the place on display belongs to another object.
  Choose(1, "225");
  ASSERT_TRUE(WaitForName("Sirius"));
  TypeNumber("244");  // no tick has run since
  Click(*window_, "buttonSlew");

  // A number that does not parse.
  TypeNumber("x");
  Click(*window_, "buttonSlew");

  // A later goto still reaches the mount, so the three presses above had their chance to queue.
  TypeNumber("225");
  ASSERT_TRUE(ProcessEventsUntil([&] { return window_->CurrentTargetPlace().TargetFor(1, 225).has_value(); }));
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(WaitForMountCommands(kGotoCommands, 6));
  const auto sent = MountCommands(kGotoCommands);
  // Exactly six entries show that the earlier presses queued nothing. A target sent by one of them
  // would lengthen the list or shift the query and the slew away from positions 2 and 5.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[2], ":QAP#");
  EXPECT_EQ(sent[5], ":MS1#");
  EXPECT_TRUE(ui_->Shown().empty());
}

TEST_F(MountSlewTest, CustomCoordinatesAreSentAsTyped) {
  AnswerPointingQueryWith(1);
  MakeWindow();
  QTest::mouseClick(&Find<forms::RadioButton>("radioButtonCustom"), Qt::LeftButton);
  EXPECT_FALSE(Find<forms::RadioButton>("radioButtonStarCatalog").IsChecked());
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxStarCatalog").isVisible());
  EXPECT_TRUE(Find<forms::GroupBox>("groupBoxCustomCoordinates").isVisible());

  // Out of range: the box is rewritten, the message names the bad value, nothing is sent.
  TypeCustom("maskedTextBoxTargetRA", "240000");
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(30)));
  EXPECT_EQ(ui_->Shown()[0].text, "Invalid right ascension coordinate!");
  EXPECT_EQ(Find<forms::MaskedTextBox>("maskedTextBoxTargetRA").GetText(), "24h00m00s");
  // One arcsecond past the pole is already refused. The right ascension box still holds 24h, so
  // the second message names both coordinates.
  TypeCustom("maskedTextBoxTargetDec", "+900001");
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(ui_->WaitForShown(2, std::chrono::seconds(30)));
  EXPECT_EQ(ui_->Shown()[1].text, "Invalid right ascension and declination coordinate!");
  EXPECT_TRUE(MountCommands(kGotoCommands).empty());

  TypeCustom("maskedTextBoxTargetRA", "235959");
  TypeCustom("maskedTextBoxTargetDec", "-900000");
  Click(*window_, "buttonSlew");
  ASSERT_TRUE(WaitForMountCommands(kGotoCommands, 6));
  // Both values are hundredths of an arcsecond. 23h59m59s is 86399 s; times 15 that is 1295985
  // arcseconds, sent as 129598500. -90 degrees is -324000 arcseconds, sent as -32400000. These are
  // the last accepted values at their ends of the ranges.
  EXPECT_EQ(MountCommands(kGotoCommands),
            (std::vector<std::string>{":SRA129598500#", ":Sd-32400000#", ":QAP#", ":SRA129598500#", ":Sd-32400000#",
                                      ":MS1#"}));
  EXPECT_EQ(ui_->Shown().size(), 2u);
}

TEST_F(MountSlewTest, MissingCatalogueFileIsReportedAndTriedAgain) {
  fs::remove(CatalogInProgramFolder());
  MakeWindow();
  EXPECT_FALSE(window_->CatalogLoaded());
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(30)));
  EXPECT_EQ(ui_->Shown()[0].caption, "Error Message");
  EXPECT_EQ(ui_->Shown()[0].text, "Failed to load catalog file!");
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxStarCatalog").isVisible());
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxCustomCoordinates").isVisible());

  // Custom coordinates do not need the catalogue, so they stay usable after the failed load.
  // Leaving the star catalogue choice also makes the later click on it a real change, and that
  // click triggers the second attempt.
  QTest::mouseClick(&Find<forms::RadioButton>("radioButtonCustom"), Qt::LeftButton);
  EXPECT_TRUE(Find<forms::GroupBox>("groupBoxCustomCoordinates").isVisible());

  PutCatalogFile();
  QTest::mouseClick(&Find<forms::RadioButton>("radioButtonStarCatalog"), Qt::LeftButton);
  EXPECT_TRUE(window_->CatalogLoaded());
  EXPECT_TRUE(Find<forms::GroupBox>("groupBoxStarCatalog").isVisible());
  EXPECT_FALSE(Find<forms::GroupBox>("groupBoxCustomCoordinates").isVisible());
  EXPECT_TRUE(WaitForName("Mercury"));
  EXPECT_EQ(ui_->Shown().size(), 1u);
}

// A catalogue that cannot be loaded is logged with its reason and shown in the window's language: a
// missing file hides the star catalogue; a file cut off before its end stays open, since the objects
// before its end still read, and the program's own catalogues go on working.
TEST_F(MountSlewTest, ACatalogueThatCannotBeLoadedIsLoggedAndShown) {
  // The last field serves two checks, CatalogLoaded and the visibility of the star catalogue
  // group, so a shortened file counts as loaded although an error is shown.
  const struct {
    const char* name;
    std::uintmax_t keptBytes;  // 0: no file at all
    int language;
    const char* message;
    const char* logged;
    bool starCatalogShown;
  } cases[] = {
      {"missing", 0, 0, "Failed to load catalog file!", "Could not find file", false},
      {"cut off", 200000, 0, "Catalog file is incomplete!", "holds 200000 of the 3257037 bytes", true},
      {"cut off, Chinese", 1000, 1, "星表文件不完整！", "holds 1000 of the 3257037 bytes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fundamentals::LanguageIndex = c.language;
    // The log starts empty for each case; otherwise the text searched for below could come from
    // the case before. The full catalogue is then put back, since the previous case removed or
    // shortened it.
    Fundamentals::ResetLogForTesting();
    fs::remove(Fundamentals::GetLogFilePath());
    PutCatalogFile();
    if (c.keptBytes == 0) {
      fs::remove(CatalogInProgramFolder());
    } else {
      fs::resize_file(CatalogInProgramFolder(), c.keptBytes);
    }
    // Messages pile up over the cases, so the new one is found at the old count: with one shown
    // before, the test waits for two and reads index 1.
    const std::size_t shownBefore = ui_->Shown().size();
    MakeWindow();
    ASSERT_TRUE(ui_->WaitForShown(shownBefore + 1, std::chrono::seconds(30)));
    EXPECT_EQ(ui_->Shown()[shownBefore].text, c.message);
    const std::string log = ReadFileText(Fundamentals::GetLogFilePath());
    EXPECT_NE(log.find("ERROR: Slew window catalogue file failed: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(window_->CatalogLoaded(), c.starCatalogShown);
    EXPECT_EQ(Find<forms::GroupBox>("groupBoxStarCatalog").isVisible(), c.starCatalogShown);
    // The planet on display comes from the program's own tables.
    if (c.starCatalogShown) {
      EXPECT_TRUE(ProcessEventsUntil([&] {
        const QString ra = LabelText("labelRightAscensionValue");
        return ra != "00h00m00.0s" && ra != "No Data" && ra != QStringLiteral("无数据");
      }));
    }
    // The window goes before the next case replaces the catalogue file and changes the language
    // under it.
    window_.reset();
    ProcessPendingEvents();
  }
  Fundamentals::LanguageIndex = 0;
}

}  // namespace
}  // namespace astrovane::testing
