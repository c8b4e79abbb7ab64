/*
 * Tests the small mount windows against a simulated mount: periodic error correction, pointing
 * model, pole star, pro features and mechanical zero position. A test usually starts the mount
 * with StartMount, opens one window, works its controls, and compares the labels, message boxes
 * and commands received. Mount values reach a window through the shared status filled by polling,
 * so a changed value is awaited there before the window is refreshed. Commands pass through a
 * queue, which is why they are mostly read after a flush. Query waits, the language index and the
 * pole star hooks are shared settings outside the windows.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <limits>

#include "forms/DrawnPictures.h"
#include "forms/WindowHelpers.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountPeriodicErrorCorrection.h"
#include "mount/MountPointingModelMenu.h"
#include "mount/MountPoleStarPosition.h"
#include "mount/MountProFeatures.h"
#include "tests/common/ui/PictureCheck.h"
#include "tests/mount/windows/MountTabWindowTestSupport.h"

namespace astrovane::testing {
namespace {

using namespace astrovane::mount;

// ---------------------------------------------------------------- periodic error correction

class MountPecTest : public TabWindowTest {
 protected:
  QString Integrity() { return Control<forms::Label>("labelPeriodicErrorDataIntegrityValue").GetText(); }
  // Qt reports a widget as disabled when a parent is disabled, so a button inside a disabled group
  // box reads false here as well.
  bool Enabled(const char* name) { return Control<QWidget>(name).isEnabled(); }
};

TEST_F(MountPecTest, PlaybackFollowsTheDataAndTheChosenButton) {
  StartMount(26, [](sim::MountState& s) { s.pecIntegrity = 1; });
  Open<MountPeriodicErrorCorrection>();
  EXPECT_EQ(Integrity(), QStringLiteral("Complete."));
  EXPECT_TRUE(Enabled("buttonConfirm"));
  EXPECT_TRUE(Enabled("groupBoxPeriodicErrorCorrectionDataPlayback"));
  // One worm turn on 144 teeth takes a sidereal day divided by 144: 86164 s / 144 is about 598.4
  // s. The limit of 629 s leaves roughly 30 s beyond that for the mount to report a finished
  // recording.
  EXPECT_EQ(MountPeriodicErrorCorrection::RecordTimeoutSeconds, 629);  // 144 teeth
  // Forgets the traffic from starting and opening, so the final list holds just what the clicks
  // caused. The first press adds nothing because neither radio button is chosen yet, leaving one
  // command for each of the two later presses.
  sim_->ClearReceived();
  Click("buttonConfirm");  // neither choice: nothing
  ClickRadio("radioButtonPlaybackEnabled");
  Click("buttonConfirm");
  ClickRadio("radioButtonPlaybackDisabled");
  EXPECT_FALSE(Control<forms::RadioButton>("radioButtonPlaybackEnabled").IsChecked());
  Click("buttonConfirm");
  EXPECT_EQ(Only(SentAfterFlush(), {":SPP1#", ":SPP0#"}), (std::vector<std::string>{":SPP1#", ":SPP0#"}));
}

TEST_F(MountPecTest, UnansweredQueryShowsIncompleteAndTheWindowLivesOn) {
  mount::QueryTimeouts().queryMs = 300;
  // The mount replies with a bare terminator, which carries no value. The query therefore runs
  // into its limit, shortened to 300 ms, and the integrity stays at -1 for unknown. The window
  // treats unknown like incomplete data and keeps playback locked.
  StartMount(26, [](sim::MountState& s) { s.replyOverrides[":GPE#"] = "#"; });
  Open<MountPeriodicErrorCorrection>();
  EXPECT_EQ(SharedMountStatus().PecDataIntegrity.load(), -1);
  EXPECT_EQ(Integrity(), QStringLiteral("Incomplete."));
  EXPECT_FALSE(Enabled("buttonConfirm"));
  Fundamentals::LanguageIndex = 1;
  Refreshes();
  EXPECT_EQ(window_->Text(), QStringLiteral("周期误差校正"));
  EXPECT_EQ(Integrity(), QStringLiteral("不完整."));
}

TEST_F(MountPecTest, ButtonsFollowTheSystemStatus) {
  StartMount(26);
  Open<MountPeriodicErrorCorrection>();
  for (int status = 0; status <= 7; ++status) {
    SCOPED_TRACE(status);
    Adjust([status](sim::MountState& s) { s.systemStatus = status; });
    // The new status has to arrive through a poll before the window can react; refreshing earlier
    // would test the previous value. Status 3 tells the two rules apart: recording may start
    // there, but playback is not offered.
    ASSERT_TRUE(WaitUntil([status] { return SharedMountStatus().MountState.load() == status; }));
    Refreshes(2);
    EXPECT_EQ(Enabled("buttonStartRecord"), status == 1 || status == 3 || status == 5);
    EXPECT_EQ(Enabled("groupBoxPeriodicErrorCorrectionDataPlayback"), status == 1 || status == 5);
  }
}

TEST_F(MountPecTest, RecordingSucceedsAfterOneWormTurn) {
  StartMount(26, [](sim::MountState& s) { s.pecRecordState = 1; });
  Open<MountPeriodicErrorCorrection>();
  // The clock is frozen before the click so that the recording starts at a known instant. From
  // then on time moves by MoveClock alone, and ten minutes of recording pass without waiting.
  FreezeClock();
  Click("buttonStartRecord");
  Refreshes();
  EXPECT_TRUE(SharedMountStatus().PecRecording.load());
  EXPECT_FALSE(Enabled("buttonStopRecord"));  // the first second
  EXPECT_FALSE(Enabled("buttonStartRecord"));
  MoveClock(1000);
  Refreshes();
  EXPECT_TRUE(Enabled("buttonStopRecord"));
  EXPECT_EQ(Control<forms::Label>("labelElapsedValue").GetText(), QStringLiteral("1 s"));
  // The result is not asked for during the first worm turn, since a recording shorter than one
  // turn cannot be complete.
  EXPECT_EQ(sim_->CountReceived(":GPR#"), 0);
  // Added to the 1000 ms from before, this makes 599 s, just over the 598.4 s of one turn and
  // still under the 629 s limit. The next refresh sends the query, and the answer 1 ends the
  // recording with complete data.
  MoveClock(598000);  // 599 s: past one worm turn
  Refreshes();
  EXPECT_GE(sim_->CountReceived(":GPR#"), 1);
  EXPECT_FALSE(SharedMountStatus().PecRecording.load());
  EXPECT_EQ(SharedMountStatus().PecDataIntegrity.load(), 1);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Record periodic error data succeed!"});
  EXPECT_TRUE(SentContains(SentAfterFlush(), ":SPR1#"));
}

TEST_F(MountPecTest, RecordingFailsAfterTheTimeOut) {
  StartMount(26, [](sim::MountState& s) { s.pecRecordState = 0; });
  Open<MountPeriodicErrorCorrection>();
  FreezeClock();
  Click("buttonStartRecord");
  Refreshes();
  // 630.001 s lies past the limit of 629 s, and the mount still answers 0 for the recording. The
  // elapsed label stops at 629 s instead of showing the real time, and a stop command ends the
  // traffic.
  MoveClock(630001);
  Refreshes();
  EXPECT_FALSE(SharedMountStatus().PecRecording.load());
  EXPECT_EQ(SharedMountStatus().PecDataIntegrity.load(), 0);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Record periodic error data failed!"});
  EXPECT_EQ(Control<forms::Label>("labelElapsedValue").GetText(), QStringLiteral("629 s"));
  EXPECT_EQ(Only(SentAfterFlush(), {":SPR1#", ":GPR#", ":SPR0#"}).back(), ":SPR0#");
  // A further refresh is needed before the labels follow the status that the time-out has just
  // set.
  Refreshes();
  EXPECT_FALSE(Enabled("labelElapsedValue"));
  EXPECT_EQ(Integrity(), QStringLiteral("Incomplete."));
}

TEST_F(MountPecTest, StopEndsTheRecording) {
  StartMount(26);
  Open<MountPeriodicErrorCorrection>();
  FreezeClock();
  Click("buttonStartRecord");
  // Two seconds take the recording past its first second, during which the stop button is still
  // disabled. Stopping by hand sends the stop command and leaves the data marked incomplete.
  MoveClock(2000);
  Refreshes();
  Click("buttonStopRecord");
  Refreshes();
  EXPECT_FALSE(SharedMountStatus().PecRecording.load());
  EXPECT_EQ(Integrity(), QStringLiteral("Incomplete."));
  EXPECT_FALSE(Enabled("buttonConfirm"));
  EXPECT_EQ(Only(SentAfterFlush(), {":SPR1#", ":SPR0#"}), (std::vector<std::string>{":SPR1#", ":SPR0#"}));
}

// ---------------------------------------------------------------- pointing model

TEST_F(TabWindowTest, PointingModelIsClearedAndReadBack) {
  StartMount(26, [](sim::MountState& s) {
    // A reply holds a two-digit index, a sign and a value in hundredths: "03-123450#" is item 3
    // with -1234.50. Items count from 0 and the boxes from 1, so item 3 appears in textBox4 and
    // item 7, with 0.05, in textBox8.
    s.replyOverrides[":GMM03#"] = "03-123450#";
    s.replyOverrides[":GMM07#"] = "07+000005#";
  });
  auto& window = Open<MountPointingModelMenu>();
  EXPECT_TRUE(Control<forms::Button>("buttonClearModel").isVisible());
  EXPECT_FALSE(Control<forms::Button>("buttonDisplayModel").isVisible());
  EXPECT_FALSE(Control<forms::TextBox>("textBox1").isVisible());
  EXPECT_EQ(window.Text(), QStringLiteral("Mount Pointing Model"));
  sim_->ClearReceived();
  Click("buttonClearModel");
  std::vector<std::string> expected{":SMM+000000099#"};
  // After the clear command, the thirteen items are read back in order from ":GMM00#" to
  // ":GMM12#". Comparing the full list also catches a repeated or skipped query.
  for (int i = 0; i < 13; ++i) expected.push_back(fmt::format(":GMM{:02}#", i));
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(Control<forms::TextBox>("textBox4").GetText(), QStringLiteral("-1234.50"));
  EXPECT_EQ(Control<forms::TextBox>("textBox8").GetText(), QStringLiteral("0.05"));
  EXPECT_EQ(Control<forms::TextBox>("textBox1").GetText(), QStringLiteral("0.00"));
  EXPECT_TRUE(boxes_->Shown().empty());
}

TEST_F(TabWindowTest, PointingModelReadBackThatNeverCompletesIsAnError) {
  mount::QueryTimeouts().pointingModelMs = 400;
  // The last query is answered with index 11, so item 12 never arrives although twelve others do.
  // The read-back waits for the complete set and gives up after 400 ms.
  StartMount(26, [](sim::MountState& s) { s.replyOverrides[":GMM12#"] = "11+000000#"; });
  Open<MountPointingModelMenu>();
  // A marker that no reply would produce. It is still there after the error, which shows that an
  // incomplete read-back leaves the boxes alone instead of filling in the items that did arrive.
  Control<forms::TextBox>("textBox1").SetText(QStringLiteral("7.00"));
  Click("buttonClearModel");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Error encountered!"});
  EXPECT_EQ(Control<forms::TextBox>("textBox1").GetText(), QStringLiteral("7.00"));
  // Later ticks still run.
  Fundamentals::LanguageIndex = 1;
  Refreshes();
  EXPECT_EQ(window_->Text(), QStringLiteral("赤道仪指向模型"));
  EXPECT_EQ(Control<forms::Button>("buttonClearModel").GetText(), QStringLiteral("清除模型数据"));
}

TEST_F(TabWindowTest, PointingModelChineseTitleFollowsTheMountMode) {
  Fundamentals::LanguageIndex = 1;
  // With 11 the Chinese title names an altazimuth mount, whereas 26 gives the equatorial wording
  // in the test before. The English title is the same for both.
  StartMount(11);
  Open<MountPointingModelMenu>();
  EXPECT_EQ(window_->Text(), QStringLiteral("经纬仪指向模型"));
  EXPECT_EQ(Control<forms::Label>("labelArcsec13").GetText(), QStringLiteral("角秒"));
  Fundamentals::LanguageIndex = 0;
  Refreshes();
  EXPECT_EQ(window_->Text(), QStringLiteral("Mount Pointing Model"));
}

// ---------------------------------------------------------------- pole star

TEST(MountPoleStarReading, ClockReadingsAndValuesThatAreNotNumbers) {
  // A reading is a pair of hours and tenths of a minute. 5.39 h leaves 0.39 * 60 = 23.4 minutes,
  // so 234. 11.99917 h gives 599.5 tenths, which rounds to 600 and carries to 12 and 0; 11.999 h
  // gives 599.4 and stays at 599. Values that are not finite, or whose hours do not fit an int
  // such as 1e12, give no reading.
  const std::pair<double, std::optional<std::pair<int, int>>> cases[] = {
      {5.39, std::make_pair(5, 234)},
      {0.0, std::make_pair(0, 0)},
      {11.99917, std::make_pair(12, 0)},
      {11.999, std::make_pair(11, 599)},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {1e12, std::nullopt},
  };
  for (const auto& [hours, expected] : cases) EXPECT_EQ(MountPoleStarPosition::ClockReading(hours), expected) << hours;
}

class MountPoleStarTest : public TabWindowTest {
 protected:
  // Both hooks are static and would reach into later tests. The function set by a test may hold
  // references to that test's local variables, which are gone by now, so it is dropped before the
  // base class finishes.
  void TearDown() override {
    MountPoleStarPosition::ComputePosition = {};
    MountPoleStarPosition::ComputeIntervalMs = 6010;
    TabWindowTest::TearDown();
  }
};

TEST_F(MountPoleStarTest, ShowsTheReadingAndKeepsItWhenTheNextIsNotANumber) {
  // An hour between computations keeps the timer from firing during the test, which calls the
  // timer handler itself after changing the values.
  MountPoleStarPosition::ComputeIntervalMs = 3600000;
  double clock = 5.39, distance = 41.2345;
  // Captures by reference, so assigning to clock or distance below changes what the next
  // computation returns.
  MountPoleStarPosition::ComputePosition = [&](double& c, double& d) {
    c = clock;
    d = distance;
  };
  StartMount(26);
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().PoleStarName.Get().has_value(); }));
  auto& window = Open<MountPoleStarPosition>();
  EXPECT_EQ(Control<forms::TextBox>("textBoxClock").GetText(), QStringLiteral("05h23.4m"));
  EXPECT_EQ(Control<forms::TextBox>("textBoxR").GetText(), QStringLiteral("41.2"));
  EXPECT_EQ(Control<forms::Label>("labelPole").GetText(), QStringLiteral("Polaris"));
  EXPECT_EQ(window.Text(), QStringLiteral("Position of Polaris"));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    clock = bad;
    window.OnComputeTimerElapsed();
    EXPECT_EQ(Control<forms::TextBox>("textBoxClock").GetText(), QStringLiteral("05h23.4m"));
  }
  // This time the clock value is good and just the distance is not a number; the old 41.2 has to
  // stay. Together with the loop above, this shows that either value can be refused.
  clock = 1.0;
  distance = std::numeric_limits<double>::quiet_NaN();
  window.OnComputeTimerElapsed();
  EXPECT_EQ(Control<forms::TextBox>("textBoxR").GetText(), QStringLiteral("41.2"));
  // A good pair after the refused ones must be shown again, so a bad computation does not stop
  // later updates. The value also takes the rounding carry through to the text: "12h00.0m" and not
  // "11h60.0m".
  clock = 11.99917;
  distance = 40.0;
  window.OnComputeTimerElapsed();
  EXPECT_EQ(Control<forms::TextBox>("textBoxClock").GetText(), QStringLiteral("12h00.0m"));
  EXPECT_EQ(Control<forms::TextBox>("textBoxR").GetText(), QStringLiteral("40.0"));
}

TEST_F(MountPoleStarTest, SouthernMountInChineseWithTheRealComputation) {
  Fundamentals::LanguageIndex = 1;
  StartMount(26, [](sim::MountState& s) {
    s.northernHemisphere = false;
    s.latitude = -14364000;
  });
  // The star's name follows the hemisphere and arrives by polling, so the window is opened once
  // the southern name is there.
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().PoleStarName.Get() == std::optional<std::string>("南极星"); }));
  Open<MountPoleStarPosition>();
  EXPECT_EQ(window_->Text(), QStringLiteral("南极星位置"));
  EXPECT_EQ(Control<forms::Label>("labelMinutesOfClock").GetText(), QStringLiteral("分"));
  EXPECT_EQ(Control<forms::Label>("labelPosition").GetText(), QStringLiteral("位置"));
  const QString clock = Control<forms::TextBox>("textBoxClock").GetText();
  // The sky position depends on time, so the test checks the shape of the text, eight characters
  // as in "05h23.4m", and not its digits.
  ASSERT_EQ(clock.size(), 8) << clock.toStdString();
  EXPECT_EQ(clock[2], QChar('h'));
  const double distance = Control<forms::TextBox>("textBoxR").GetText().toDouble();
  EXPECT_GT(distance, 30.0);  // Sigma Octantis stands about 40' from the south pole
  EXPECT_LT(distance, 90.0);
}

// ---------------------------------------------------------------- pro features

TEST_F(TabWindowTest, ProFeaturesAskOnModelsThatNeedTheZeroPositionFirst) {
  StartMount(27);
  Open<MountProFeatures>();
  EXPECT_TRUE(Control<forms::Button>("buttonCalibrateRAEncoder").isEnabled());
  EXPECT_FALSE(Control<forms::Button>("buttonCalibrateDecEncoder").isEnabled());
  // The answer must be set before the click, because the click shows the box and acts on the
  // reply. Cancel leaves the window open and sends nothing, so the final list holds a single zero
  // position command followed by a single calibration.
  boxes_->AnswerWith(ui::kAnswerCancel);
  Click("buttonCalibrateRAEncoder");
  EXPECT_FALSE(WindowClosed());
  ASSERT_EQ(boxes_->Shown().size(), 1u);
  EXPECT_EQ(boxes_->Shown()[0].text, "Move your mount to zero position, then click Confirm.");
  boxes_->AnswerWith(ui::kAnswerOk);
  Click("buttonCalibrateRAEncoder");
  EXPECT_TRUE(WindowClosed());
  EXPECT_EQ(Only(SentAfterFlush(), {":SZP#", ":ECP1#"}), (std::vector<std::string>{":SZP#", ":ECP1#"}));
}

TEST_F(TabWindowTest, ProFeaturesCalibrateAtOnceOnOtherModels) {
  Fundamentals::LanguageIndex = 1;
  StartMount(72);
  Open<MountProFeatures>();
  EXPECT_EQ(window_->Text(), QStringLiteral("专业功能"));
  EXPECT_EQ(Control<forms::Button>("buttonCalibrateDecEncoder").GetText(), QStringLiteral("校准Dec轴的码盘"));
  ASSERT_TRUE(Control<forms::Button>("buttonCalibrateDecEncoder").isEnabled());
  Click("buttonCalibrateDecEncoder");
  EXPECT_TRUE(WindowClosed());
  // A calibration closes the window, so the second axis needs a new one. The order of the clicks,
  // Dec and then RA, explains why ":ECP2#" comes first in the list, and no zero position command
  // accompanies either.
  Open<MountProFeatures>();
  Click("buttonCalibrateRAEncoder");
  EXPECT_TRUE(WindowClosed());
  EXPECT_TRUE(boxes_->Shown().empty());
  EXPECT_EQ(Only(SentAfterFlush(), {":SZP#", ":ECP1#", ":ECP2#"}), (std::vector<std::string>{":ECP2#", ":ECP1#"}));
}

// ---------------------------------------------------------------- mechanical zero position correction

using MountMechanicalZeroTest = TabWindowTest;

// The alias used as fixture gives these tests their own suite name without adding members.
TEST_F(MountMechanicalZeroTest, SendsTheMountRateOnceAndConfirms) {
  StartMount(26, [](sim::MountState& s) { s.centeringRate = 5; });
  // The mount counts rates from 1 and the list from 0, so rate 5 becomes index 4 and goes back out
  // as ":SR5#". Waiting before opening makes sure the box starts from the mount's rate and not
  // from a default.
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().CenteringRateIndex.load() == 4; }));
  sim_->ClearReceived();
  Open<MountMechanicalZeroPositionCorrection>();
  auto& rates = Control<forms::ComboBox>("comboBoxCenteringRate");
  EXPECT_EQ(rates.SelectedIndex(), 4);
  EXPECT_EQ(rates.Items()[1].toString(), QStringLiteral("2x"));
  EXPECT_EQ(rates.Items()[5].toString(), QStringLiteral("128x"));
  EXPECT_FALSE(Control<forms::Button>("buttonUp").GetText().size() > 0);
  Click("buttonConfirmCorrection");
  EXPECT_TRUE(WindowClosed());
  EXPECT_EQ(Only(SentAfterFlush(), {":SR5#", ":SZC#"}), (std::vector<std::string>{":SR5#", ":SZC#"}));
}

TEST_F(MountMechanicalZeroTest, MovesTheMountWithoutAMountTab) {
  StartMount(26);
  auto& window = Open<MountMechanicalZeroPositionCorrection>();
  // Without the flush, the rate command could still be queued when the record is cleared and would
  // turn up later among the motion commands. Pressing the button starts the motion and releasing
  // it sends the stop.
  FlushQueue();  // opening sends the mount's rate once
  sim_->ClearReceived();
  auto& up = forms::FindControl<forms::Button>(window, "buttonUp");
  QTest::mousePress(&up, Qt::LeftButton);
  QTest::mouseRelease(&up, Qt::LeftButton);
  EXPECT_EQ(Only(SentAfterFlush(), {":mn#", ":Q#"}), (std::vector<std::string>{":mn#", ":Q#"}));
}

TEST_F(MountMechanicalZeroTest, ArrowsAreDrawnSquareForTheScreensPixels) {
  StartMount(26);
  auto& window = Open<MountMechanicalZeroPositionCorrection>();
  const std::pair<const char*, const char*> buttons[] = {
      {"buttonStop", "STOP_34.png"},  {"buttonUp", "Dir1.png"},       {"buttonUpRight", "Dir2.png"},
      {"buttonRight", "Dir3.png"},    {"buttonDownRight", "Dir4.png"}, {"buttonDown", "Dir5.png"},
      {"buttonDownLeft", "Dir6.png"}, {"buttonLeft", "Dir7.png"},     {"buttonUpLeft", "Dir8.png"}};
  for (double ratio : {1.0, 1.25, 1.5, 2.0}) {
    const QImage image = DrawAtRatio(window, ratio, qRgb(0, 0, 0));
    // The 54-unit buttons show their pictures over the whole inside (52 units), evenly: a square of
    // device pixels made for that size, not the 34-pixel picture stretched.
    const int side = static_cast<int>(std::lround(52 * ratio));
    for (const auto& [name, picture] : buttons) {
      const auto& button = forms::FindControl<forms::Button>(window, name);
      const forms::Drawing* drawing = button.Image().GetDrawing();
      ASSERT_NE(drawing, nullptr) << name;
      // Compares addresses, not contents: the button must hold the very drawing that LoadPicture
      // hands out for that name, which rules out a separate or scaled copy.
      EXPECT_EQ(drawing, Fundamentals::LoadPicture(picture).GetDrawing()) << name;
      EXPECT_TRUE(FindDrawn(image, DeviceAreaOf(button, window, ratio), *drawing, QSize(side, side), qRgb(0, 0, 0)))
          << name << " at ratio " << ratio;
    }
  }
}

TEST_F(MountMechanicalZeroTest, UsesTheMotionHandlersItIsGiven) {
  StartMount(26);
  std::vector<std::string> calls;
  MountMechanicalZeroPositionCorrection::MotionHandlers motion;
  motion.wireMotionButtons = [&](const mount::MotionButtons& buttons) {
    calls.push_back(buttons.arrows[static_cast<std::size_t>(mount::Arrow::UpLeft)]->objectName().toStdString());
  };
  // Records the index as it stands during the call, which shows that the window stores a new
  // choice before it asks for sending.
  motion.sendCenteringRate = [&] {
    calls.push_back("send " + std::to_string(SharedMountStatus().CenteringRateIndex.load()));
  };
  // The rate comes from the mount's status polls, which would overwrite a value the test wrote.
  auto state = sim_->As<sim::MountDevice>().GetState();
  state.centeringRate = 3;
  sim_->As<sim::MountDevice>().SetState(state);
  // A rate of 3 on the mount arrives as index 2. Opening then wires the buttons and sends 2, and
  // choosing entry 1 sends 1, which accounts for the three recorded calls and their order.
  ASSERT_TRUE(QTest::qWaitFor([] { return SharedMountStatus().CenteringRateIndex.load() == 2; }, 60000));
  Open<MountMechanicalZeroPositionCorrection>(std::move(motion));
  Control<forms::ComboBox>("comboBoxCenteringRate").SetSelectedIndex(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"buttonUpLeft", "send 2", "send 1"}));
  Fundamentals::LanguageIndex = 1;
  Refreshes();
  EXPECT_EQ(window_->Text(), QStringLiteral("机械零位校正"));
  EXPECT_EQ(Control<forms::Button>("buttonConfirmCorrection").GetText(), QStringLiteral("确认校正完成"));
}

}  // namespace
}  // namespace astrovane::testing

namespace astrovane::testing {
namespace {

// The real waits against a mount that does not answer: the windows give up after them and keep working.
TEST_F(TabWindowTest, QueriesGiveUpAfterTheirWaitsAgainstASilentMount) {
  // Checks the default waits first, because the timing checks below depend on them and other tests
  // shorten them.
  EXPECT_EQ(mount::QueryTimeouts().queryMs.load(), 2000);
  EXPECT_EQ(mount::QueryTimeouts().pointingModelMs.load(), 5000);
  StartMount(26);
  sim_->AddFault(sim::Fault{sim::FaultKind::Silence, -1, ":GPE#"});
  auto start = std::chrono::steady_clock::now();
  Open<mount::MountPeriodicErrorCorrection>();
  // Opening blocks until the query gives up, so the time spent in Open shows that the full wait
  // was used. There is just a lower bound, since a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(Control<forms::Label>("labelPeriodicErrorDataIntegrityValue").GetText(), QStringLiteral("Incomplete."));
  Fundamentals::LanguageIndex = 1;
  Refreshes();
  EXPECT_EQ(Control<forms::Label>("labelPeriodicErrorDataIntegrityValue").GetText(), QStringLiteral("不完整."));
  Fundamentals::LanguageIndex = 0;
  CloseWindow();

  sim_->ClearFaults();
  // Silencing the last of the thirteen items lets the others arrive, so the wait for the full set
  // runs out. The clock is read again after opening so that the time measured belongs to the
  // click.
  sim_->AddFault(sim::Fault{sim::FaultKind::Silence, -1, ":GMM12#"});
  Open<mount::MountPointingModelMenu>();
  start = std::chrono::steady_clock::now();
  Click("buttonClearModel");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Error encountered!"});
  Fundamentals::LanguageIndex = 1;
  Refreshes();
  EXPECT_EQ(Control<forms::Button>("buttonClearModel").GetText(), QStringLiteral("清除模型数据"));
  sim_->ClearFaults();
}

TEST_F(TabWindowTest, WindowsRememberWhereTheyWere) {
  StartMount(27);
  Open<mount::MountProFeatures>();
  window_->HostWindow()->move(123, 145);
  // Lets the move take effect before the position is read. The stored keys are compared with the
  // position the window reports and not with 123 and 145, since the platform may place it slightly
  // differently.
  ProcessPendingEvents();
  const auto where = window_->Location();
  window_->Close();
  EXPECT_EQ(Key("FormMountProFeaturesX"), std::to_string(where.X));
  EXPECT_EQ(Key("FormMountProFeaturesY"), std::to_string(where.Y));
  EXPECT_FALSE(mount::MountProFeatures::IsOpen());
}

}  // namespace
}  // namespace astrovane::testing
