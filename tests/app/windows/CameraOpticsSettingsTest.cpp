/*
 * Checks how the optics window turns five stored texts into a focal length and an image scale, and
 * what it writes back. The first test calls the static parsers alone; the others share a fixture
 * that blanks the settings, and most store their inputs before building the window, because
 * construction is when settings are read and repaired. Edits are followed by event processing, so
 * results can be read straight afterwards. Closing the window writes the accepted inputs and the
 * derived focal length to the store, so those assertions come after it.
 */
#include <cmath>

#include "app/CameraOpticsSettings.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

using app::CameraOpticsSettings;

// Blanked before each test of the fixture. The last key, the focal length, is a result the window
// writes, so Store leaves it out.
const char* const kKeys[] = {"CameraPrimaryPixelSize", "CameraPrimaryPixelBinning", "OTAPrimaryDiameter",
                             "OTAPrimaryFocalRatio",   "OTAPrimaryExtenderReducer", "OTAPrimaryFocalLength"};

class CameraOpticsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The base SetUp opens the stores, so this has to follow it. An empty text counts as unusable,
    // so the window falls back to its defaults for whatever a test does not store.
    for (const char* key : kKeys) Fundamentals::SetSetting(key, "");
  }
  void TearDown() override {
    CameraOpticsSettings::CloseWindow();
    ProcessPendingEvents();
    DialogTest::TearDown();
  }
  // Takes texts rather than numbers so that a test can store entries such as "abc". Call it before
  // constructing the window, or the values come too late to be loaded.
  static void Store(const char* pixel, const char* binning, const char* diameter, const char* ratio,
                    const char* factor) {
    Fundamentals::SetSetting("CameraPrimaryPixelSize", pixel);
    Fundamentals::SetSetting("CameraPrimaryPixelBinning", binning);
    Fundamentals::SetSetting("OTAPrimaryDiameter", diameter);
    Fundamentals::SetSetting("OTAPrimaryFocalRatio", ratio);
    Fundamentals::SetSetting("OTAPrimaryExtenderReducer", factor);
  }
  // Replaces the box's text in one edit, as a user pasting over it (typing key by key would pass
  // through usable beginnings such as the "1" of "1e400").
  static void Type(forms::TextBox& box, const QString& text) {
    box.setFocus();
    box.selectAll();
    box.insert(text);
    ProcessPendingEvents();
  }
  // The index counts from 0, so 1 picks "2x2". Events are run after the selection so that the
  // results are up to date when this returns.
  static void PickBinning(CameraOpticsSettings& window, int index) {
    window.comboBoxCameraBinning->showPopup();
    ProcessPendingEvents();
    window.comboBoxCameraBinning->SetSelectedIndex(index);
    window.comboBoxCameraBinning->hidePopup();
    ProcessPendingEvents();
  }
};

// Zero can mark the unusable cases because zero itself is not usable. Commas are dropped wherever
// they stand, so "1,000" gives 1000 and "3,76" gives 376, not 3.76. "1e400" is refused because it
// exceeds the range of a double.
TEST(CameraOpticsNumbers, WhatCountsAsUsable) {
  const struct {
    const char* text;
    double value;  // 0 = unusable
  } cases[] = {
      {"3.76", 3.76},     {" 200 ", 200},      {"+5", 5},       {"1,000", 1000},  {"2e2", 200},
      {"1.5E-1", 0.15},   {"0", 0},            {"-80", 0},      {"0.0", 0},       {"abc", 0},
      {"", 0},            {"1.2.3", 0},        {"NaN", 0},      {"Infinity", 0},  {"-Infinity", 0},
      {"∞", 0},           {"1e400", 0},        {"3,76", 376},   {"5x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = CameraOpticsSettings::ParseUsable(c.text);
    if (c.value == 0) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_DOUBLE_EQ(*value, c.value);
    }
  }
  for (const char* bad : {"0", "5", "12", "", " 2", "2.0", "x"}) EXPECT_FALSE(CameraOpticsSettings::ParseBinning(bad)) << bad;
  // The result is a zero-based index into the binning list, so "4" gives 3.
  EXPECT_EQ(CameraOpticsSettings::ParseBinning("4"), 3);
}

// Focal length is diameter × ratio × factor: 200 × 5 × 1 = 1000. Image scale is about 206.265 ×
// pixel size × binning / focal length: 206.265 × 3.76 × 2 / 1000 = 1.5511. The stored factor
// "1.00" appears as "1" because a usable text is parsed and written out again as a number.
TEST_F(CameraOpticsTest, TheWorkedExample) {
  Store("3.76", "2", "200", "5", "1.00");
  CameraOpticsSettings window;
  Show(window);
  EXPECT_EQ(window.textBoxCameraPixelSize->GetText(), "3.76");
  EXPECT_EQ(window.comboBoxCameraBinning->SelectedText(), "2x2");
  EXPECT_EQ(window.textBoxDiameter->GetText(), "200");
  EXPECT_EQ(window.textBoxFocalRatio->GetText(), "5");
  EXPECT_EQ(window.textBoxExtenderReducer->GetText(), "1");
  EXPECT_EQ(window.textBoxFocalLength->GetText(), "1000.0000");
  EXPECT_EQ(window.textBoxArcsecPerPixel->GetText(), "1.5511");
  EXPECT_EQ(window.GetClientSize().Width, 684);
  EXPECT_EQ(window.GetClientSize().Height, 211);

  // Typing changes the results at once; closing stores the values the window computed with.
  Type(*window.textBoxExtenderReducer, "0.8");
  EXPECT_EQ(window.textBoxFocalLength->GetText(), "800.0000");
  Type(*window.textBoxCameraPixelSize, "4.63");
  window.Close();
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelSize"), "4.63");
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelBinning"), "2");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryDiameter"), "200");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryFocalRatio"), "5");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryExtenderReducer"), "0.8");
  // 200 × 5 × 0.8 = 800, stored without the four decimals that the box shows.
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryFocalLength"), "800");
}

// A default can be shown and stored differently: the pixel size shows "0.0" but is stored as "0".
// The repaired settings are read before Close, so opening the window must already have written
// them.
TEST_F(CameraOpticsTest, UnusableStoredValuesAreReplacedByTheirDefaults) {
  Store("Infinity", "5", "-80", "NaN", "abc");
  CameraOpticsSettings window;
  Show(window);
  EXPECT_EQ(window.textBoxCameraPixelSize->GetText(), "0.0");
  EXPECT_EQ(window.comboBoxCameraBinning->SelectedText(), "1x1");
  EXPECT_EQ(window.textBoxDiameter->GetText(), "0");
  EXPECT_EQ(window.textBoxFocalRatio->GetText(), "0");
  EXPECT_EQ(window.textBoxExtenderReducer->GetText(), "1.00");
  EXPECT_EQ(window.textBoxFocalLength->GetText(), "0.0000");
  EXPECT_EQ(window.textBoxArcsecPerPixel->GetText(), "");  // no image scale without a focal length
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelSize"), "0");
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelBinning"), "1");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryDiameter"), "0");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryFocalRatio"), "0");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryExtenderReducer"), "1.00");
  window.Close();

  // Each 1e200 is usable alone, but their product, 1e400, is beyond the double maximum of about
  // 1.8e308. This window is not shown, as construction is enough to load and repair the settings.
  Store("3.76", "12", "1e200", "1e200", "1");
  CameraOpticsSettings overflowing;
  // The focal ratio would make the focal length infinite: it is the value that gives way.
  EXPECT_EQ(overflowing.textBoxDiameter->GetText(), "1E+200");
  EXPECT_EQ(overflowing.textBoxFocalRatio->GetText(), "0");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryFocalRatio"), "0");
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelBinning"), "1");
  EXPECT_EQ(overflowing.textBoxFocalLength->GetText(), "0.0000");
}

TEST_F(CameraOpticsTest, RefusedEntriesChangeNothing) {
  Store("3.76", "1", "200", "5", "1");
  CameraOpticsSettings window;
  Show(window);
  const QString scale = window.textBoxArcsecPerPixel->GetText();
  // Letters, zero, negatives, and numbers that are not finite or overflow the focal length.
  for (const char* typed : {"abc", "0", "-5", "NaN", "Infinity", "1e400", "1e308"}) {
    SCOPED_TRACE(typed);
    // 1e308 is finite by itself, but 200 × 1e308 overflows, so it is refused too. The results stay
    // those of the last accepted ratio, 5.
    Type(*window.textBoxFocalRatio, QString::fromUtf8(typed));
    EXPECT_EQ(window.textBoxFocalRatio->GetText(), QString::fromUtf8(typed));  // the text stays as typed
    EXPECT_EQ(window.textBoxFocalLength->GetText(), "1000.0000");
    EXPECT_EQ(window.textBoxArcsecPerPixel->GetText(), scale);
  }
  for (const char* typed : {"0", "NaN", "-Infinity"}) {
    Type(*window.textBoxCameraPixelSize, QString::fromUtf8(typed));
    EXPECT_EQ(window.textBoxArcsecPerPixel->GetText(), scale) << typed;
  }
  window.Close();
  // The boxes still held "1e308" and "-Infinity" at closing; the store gets the last accepted
  // numbers, not those texts.
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryFocalRatio"), "5");
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelSize"), "3.76");
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryFocalLength"), "1000");
}

TEST_F(CameraOpticsTest, BinningScalesTheImageAndTheResultsCannotBeEdited) {
  Store("3.76", "1", "200", "5", "1");
  CameraOpticsSettings window;
  Show(window);
  const double single = window.textBoxArcsecPerPixel->GetText().toDouble();
  PickBinning(window, 1);
  const double doubled = window.textBoxArcsecPerPixel->GetText().toDouble();
  // Both readings are rounded to four decimals: twice 0.7756 is 1.5512, while the window shows
  // 1.5511, so an exact comparison would fail.
  EXPECT_NEAR(doubled, 2 * single, 1e-3);
  EXPECT_EQ(window.textBoxArcsecPerPixel->GetText(), "1.5511");

  EXPECT_TRUE(window.textBoxFocalLength->IsReadOnly());
  EXPECT_TRUE(window.textBoxArcsecPerPixel->IsReadOnly());
  QTest::keyClicks(window.textBoxFocalLength, "9");
  QTest::keyClicks(window.textBoxArcsecPerPixel, "9");
  EXPECT_EQ(window.textBoxFocalLength->GetText(), "1000.0000");
  EXPECT_EQ(window.textBoxArcsecPerPixel->GetText(), "1.5511");
  window.Close();
  EXPECT_EQ(Fundamentals::GetSetting("CameraPrimaryPixelBinning"), "2");
}

TEST_F(CameraOpticsTest, TextsPlaceAndTheSingleWindow) {
  // Saved first, because the window takes its place from the store when it opens.
  SavePlace<CameraOpticsSettings>({"55", "66"});
  QPointer<CameraOpticsSettings> window = CameraOpticsSettings::ShowOrActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->HostWindow()));
  EXPECT_EQ(CameraOpticsSettings::ShowOrActivate(), window.data());
  EXPECT_EQ(PlaceOf(*window), std::pair(55, 66));
  // Captions change some time after the language index does, so the test waits for the applied
  // language before reading them.
  ASSERT_TRUE(ProcessEventsUntil([] { return CameraOpticsSettings::LastAppliedLanguage.load() == 0; }));
  EXPECT_EQ(window->Text(), "Camera & Optics");
  Fundamentals::LanguageIndex = 1;
  ASSERT_TRUE(ProcessEventsUntil([] { return CameraOpticsSettings::LastAppliedLanguage.load() == 1; }));
  EXPECT_EQ(window->Text(), "相机和望远镜参数");
  EXPECT_EQ(window->labelCameraPixelSize->GetText(), "相机原始像素尺寸");
  EXPECT_EQ(window->labelArcsecPerPixel->GetText(), "角秒/像素");
  EXPECT_EQ(window->labelum->GetText(), "微米");
  window->HostWindow()->move(77, 88);
  ProcessPendingEvents();
  window->HostWindow()->close();
  ProcessPendingEvents();
  EXPECT_FALSE(CameraOpticsSettings::IsWindowOpen());
  EXPECT_EQ(SavedPlace<CameraOpticsSettings>(), Place("77", "88"));
  // The factor was blank at the start; closing stores the default as the number 1, hence "1" and
  // not "1.00".
  EXPECT_EQ(Fundamentals::GetSetting("OTAPrimaryExtenderReducer"), "1");
}

}  // namespace
}  // namespace astrovane::testing
