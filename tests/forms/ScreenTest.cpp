/*
 * Checks a Form against the screens it lies on: the working area it reports, the DPI changes it is
 * told of, and where a centred window opens. Each test sets size or position first, then makes the
 * host window and shows it, and reads the results from the shown window. Two tests need a second
 * screen named "Right".
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

// Records the device DPI at each OnDpiChanged call, so the list shows both the order and the
// number of calls.
class DpiForm : public Form {
 public:
  std::vector<std::int32_t> dpis;

 protected:
  void OnDpiChanged(const DpiChangedEventArgs&) override { dpis.push_back(GetDeviceDpi()); }
};

// Gives null when no screen has the name, so callers assert on the result before using it.
QScreen* ScreenNamed(const char* name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == QLatin1String(name)) return screen;
  }
  return nullptr;
}

TEST(ScreenTest, WorkingAreaIsThatOfTheWindowsScreen) {
  ASSERT_NE(ScreenNamed("Right"), nullptr) << "the test screens are missing";
  Form form;
  form.SetClientSize(200, 100);
  // 2000 lies beyond the primary screen's 1920 units, which puts the window on the second one.
  form.SetLocation(2000, 100);
  form.EnsureHostWindow();
  form.HostWindow()->show();
  // Qt places windows in device-independent units: the second screen, 1280 x 1024 pixels at scale 1.5,
  // is 853 x 683 of them, starting where its pixels start.
  EXPECT_EQ(form.GetScreenWorkingArea(), (ScreenArea{1920, 0, 853, 683}));
  form.Close();
  Form primary;
  primary.SetLocation(10, 10);
  primary.EnsureHostWindow();
  primary.HostWindow()->show();
  EXPECT_EQ(primary.GetScreenWorkingArea(), (ScreenArea{0, 0, 1920, 1080}));
  primary.Close();
}

TEST(ScreenTest, MovingToAScreenOfAnotherScaleRunsOnDpiChangedOncePerNewDpi) {
  QScreen* right = ScreenNamed("Right");
  ASSERT_NE(right, nullptr);
  DpiForm form;
  form.SetClientSize(200, 100);
  form.SetLocation(100, 100);
  form.EnsureHostWindow();
  form.HostWindow()->show();
  EXPECT_EQ(form.dpis, (std::vector<std::int32_t>{96}));
  form.HostWindow()->windowHandle()->setScreen(right);
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return form.dpis.size() >= 2; }));
  // The scale of 1.5 gives 96 * 1.5 = 144; the exact list also fails on a repeated call.
  EXPECT_EQ(form.dpis, (std::vector<std::int32_t>{96, 144}));
  form.HostWindow()->windowHandle()->setScreen(QGuiApplication::primaryScreen());
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return form.dpis.size() >= 3; }));
  EXPECT_EQ(form.dpis, (std::vector<std::int32_t>{96, 144, 96}));
  form.Close();
}

TEST(ScreenTest, CentredWindowsOpenInTheMiddleOfTheirScreen) {
  Form form;
  form.SetClientSize(400, 200);
  form.SetStartPosition(FormStartPosition::CenterScreen);
  form.EnsureHostWindow();
  form.HostWindow()->show();
  const QRect frame = form.HostWindow()->geometry();
  EXPECT_NEAR(frame.center().x(), 960, 2);
  EXPECT_NEAR(frame.center().y(), 540, 2);
  form.Close();
}

}  // namespace
}  // namespace astrovane::forms
