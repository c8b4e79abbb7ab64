/*
 * Checks the window that lists firmware dates for the mount's boards, the hand controller and the
 * dome. The dates and connection flags are program-wide values that each test sets before it
 * constructs the window, because the window takes its values at opening and does not follow later
 * changes. Captions do follow the language while the window is open, so tests wait for the applied
 * language before reading them. The rule that turns a hand controller date into a version is also
 * tested alone, without a window.
 */
#include "app/FirmwareInfo.h"
#include "core/link/LinkState.h"
#include "core/relay/MountStatus.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

using app::FirmwareInfo;

class FirmwareWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Fundamentals::MainboardFirmwareDate.Set("231015");
    // Stored in the form that needs converting: the window shows it as 240512, while the other
    // dates appear unchanged.
    Fundamentals::HandControllerFirmwareDate.Set("640512");
    Fundamentals::RaBoardFirmwareDate.Set("230901");
    Fundamentals::DecBoardFirmwareDate.Set("230902");
    Fundamentals::DomeFirmwareDate.Set("220303");
  }
  // The window is closed before the shared values are cleared. Flags and dates outlive the
  // fixture, so leaving them set would affect later tests.
  void TearDown() override {
    FirmwareInfo::CloseWindow();
    ProcessPendingEvents();
    Fundamentals::MountConnected = false;
    Fundamentals::DomeConnected = false;
    SharedMountStatus().AltAzimuthMount = false;
    for (auto* date : {&Fundamentals::MainboardFirmwareDate, &Fundamentals::HandControllerFirmwareDate,
                       &Fundamentals::RaBoardFirmwareDate, &Fundamentals::DecBoardFirmwareDate,
                       &Fundamentals::DomeFirmwareDate})
      date->Set("");
    DialogTest::TearDown();
  }
  static bool TextsApplied(int language) { return FirmwareInfo::LastAppliedLanguage.load() == language; }
};

// The text is read as a whole number, so spaces, a plus sign and leading zeros are accepted.
// Numbers below 170000 are not available, and those above 600000 are reduced by 400000: 640512
// gives 240512, and 600001 gives 200001. Exactly 600000 stays as it is. There is no upper limit,
// so 3000000 gives 2600000.
TEST(FirmwareRules, HandControllerVersion) {
  const struct {
    const char* date;
    const char* shown;  // "" = not available
  } cases[] = {
      {"640512", "240512"}, {"160101", ""},       {"170000", "170000"}, {"999999", "599999"},
      {"600000", "600000"}, {"600001", "200001"}, {"169999", ""},       {"xxxxxx", ""},
      {"XXXXXX", ""},       {"", ""},             {"12a456", ""},       {" 180101 ", "180101"},
      {"+180101", "180101"}, {"-180101", ""},     {"18.0101", ""},      {"0180101", "180101"},
      {"3000000", "2600000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const auto version = FirmwareInfo::HandControllerVersion(c.date);
    if (*c.shown == '\0') {
      EXPECT_FALSE(version.has_value());
    } else {
      ASSERT_TRUE(version.has_value());
      EXPECT_EQ(FirmwareInfo::FormatVersion(*version), c.shown);
    }
  }
}

TEST_F(FirmwareWindowTest, ShowsTheDatesOfTheConnectedDevices) {
  Fundamentals::MountConnected = true;
  Fundamentals::DomeConnected = true;
  FirmwareInfo window;
  Show(window);
  ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(0); }));
  EXPECT_EQ(window.Text(), "Firmware Information");
  EXPECT_EQ(window.labelMount->GetText(), "Mount:");
  EXPECT_EQ(window.labelHandController->GetText(), "Hand Controller");
  EXPECT_EQ(window.labelMainVer->GetText(), "231015");
  EXPECT_EQ(window.labelHCVer->GetText(), "240512");
  EXPECT_EQ(window.labelRAVer->GetText(), "230901");
  EXPECT_EQ(window.labelDecVer->GetText(), "230902");
  EXPECT_EQ(window.labelDomeVer->GetText(), "220303");
  EXPECT_EQ(window.GetClientSize().Width, 294);
  EXPECT_EQ(window.GetClientSize().Height, 281);
  EXPECT_EQ(window.labelHCVer->geometry(), QRect(180, 140, 101, 21));

  // The values were taken when the window opened: a disconnection does not change them.
  Fundamentals::MountConnected = false;
  Fundamentals::MainboardFirmwareDate.Set("240101");
  // The condition is never true, so this simply runs the event loop for 250 ms, giving a refresh
  // the chance to happen if there were one.
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(250));
  EXPECT_EQ(window.labelMainVer->GetText(), "231015");
}

// Availability is decided per value. With the mount connected, a hand controller date of 160101 is
// below 170000 and affects that label alone. The dome's date is set too, but is not shown while
// the dome is disconnected.
TEST_F(FirmwareWindowTest, AnUnusableHandControllerDateAndAMissingMount) {
  Fundamentals::MountConnected = true;
  Fundamentals::HandControllerFirmwareDate.Set("160101");
  {
    FirmwareInfo window;
    Show(window);
    ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(0); }));
    EXPECT_EQ(window.labelHCVer->GetText(), "Not available");
    EXPECT_EQ(window.labelMainVer->GetText(), "231015");
    EXPECT_EQ(window.labelDomeVer->GetText(), "Not available");
    window.Close();
  }
  // The mount's dates are still stored; the missing connection is what makes all four labels
  // unavailable.
  Fundamentals::MountConnected = false;
  Fundamentals::DomeConnected = true;
  FirmwareInfo window;
  Show(window);
  ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(0); }));
  for (auto* label : {window.labelMainVer, window.labelHCVer, window.labelRAVer, window.labelDecVer})
    EXPECT_EQ(label->GetText(), "Not available");
  EXPECT_EQ(window.labelDomeVer->GetText(), "220303");
}

TEST_F(FirmwareWindowTest, TheCaptionsFollowTheLanguage) {
  Fundamentals::DomeConnected = true;
  // In English the caption is "Mount:" for this mount type too, so the difference can be seen only
  // in Chinese.
  SharedMountStatus().AltAzimuthMount = true;
  FirmwareInfo window;
  Show(window);
  ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(0); }));
  EXPECT_EQ(window.labelMount->GetText(), "Mount:");
  Fundamentals::LanguageIndex = 1;
  ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(1); }));
  EXPECT_EQ(window.Text(), "固件信息");
  EXPECT_EQ(window.labelMount->GetText(), "经纬仪:");
  EXPECT_EQ(window.labelMainboard->GetText(), "主板");
  EXPECT_EQ(window.labelRABoard->GetText(), "赤经板");
  EXPECT_EQ(window.labelDecBoard->GetText(), "赤纬板");
  EXPECT_EQ(window.labelHandController->GetText(), "手柄");
  EXPECT_EQ(window.labelDome->GetText(), "圆顶:");
  EXPECT_EQ(window.labelMainVer->GetText(), "不可用");
  EXPECT_EQ(window.labelDomeVer->GetText(), "220303");

  // Switching to English and back makes the window apply its captions again, this time with the
  // changed mount type.
  SharedMountStatus().AltAzimuthMount = false;
  Fundamentals::LanguageIndex = 0;
  ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(0); }));
  Fundamentals::LanguageIndex = 1;
  ASSERT_TRUE(ProcessEventsUntil([] { return TextsApplied(1); }));
  EXPECT_EQ(window.labelMount->GetText(), "赤道仪:");
}

// While the window is open, a second call returns the same object. After closing, the test waits
// until that object is freed, so the next call has to create a new one.
TEST_F(FirmwareWindowTest, ASecondOpeningBringsTheWindowBack) {
  QPointer<FirmwareInfo> first = FirmwareInfo::ShowOrActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first->HostWindow()));
  EXPECT_EQ(FirmwareInfo::ShowOrActivate(), first.data());
  first->HostWindow()->close();
  ProcessPendingEvents();
  EXPECT_FALSE(FirmwareInfo::IsWindowOpen());
  EXPECT_TRUE(ProcessEventsUntil([&] { return first.isNull(); }));
  QPointer<FirmwareInfo> second = FirmwareInfo::ShowOrActivate();
  EXPECT_TRUE(second);
  EXPECT_TRUE(FirmwareInfo::IsWindowOpen());
}

}  // namespace
}  // namespace astrovane::testing
