/*
 * Tests the frame that SingleWindow gives its windows: following the program's language,
 * registration under a window kind, and a position kept in the settings. The tests share the
 * stores, the program's language index and the static CaptionLanguage, so the fixture opens and
 * closes the stores around each test, and tests that depend on the static's value set it through
 * tracking or directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "forms/FormHostWindow.h"
#include "forms/ModelessWindows.h"
#include "forms/SingleWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

namespace F = astrovane::Fundamentals;

// A window of its own kind, with the frame's protected steps open to the test.
class FrameWindow : public SingleWindow {
 public:
  static constexpr const char* kWindowKind = "FrameTestWindow";
  // Starts at a value other than 99, so that finding 99 after construction shows that tracking
  // wrote it.
  static inline std::atomic<int> CaptionLanguage{5};

  explicit FrameWindow(bool tracked = true) : SingleWindow(kWindowKind, "FormFrameTestX", "FormFrameTestY") {
    if (tracked) TrackCaptionLanguage(CaptionLanguage);
  }
  using SingleWindow::ForgetCaptionLanguage;
  using SingleWindow::KeepPosition;
  using SingleWindow::TakeLanguageChange;
};

class SingleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { F::OpenStores(); }
  void TearDown() override {
    // The index is global: without this reset, a language chosen by one test would carry over into
    // the next.
    F::LanguageIndex = 0;
    F::CloseStoresForTesting();
  }
};

TEST_F(SingleWindowTest, TheFrameFollowsTheLanguageOfTheWindowsTexts) {
  FrameWindow window;
  // Tracking starts with no language, so the first refresh writes every text.
  EXPECT_EQ(FrameWindow::CaptionLanguage.load(), 99);
  enum class Step { Take, Forget };
  struct Case {
    Step step;
    int programLanguage;
    std::optional<int> change;  // what TakeLanguageChange gives
    int stored;                 // the class's static afterwards
  };
  // The rows run in order on one window, each building on the state the last one left. Row 0 goes
  // from 99 to 0 and reports 0; row 1 finds 0 again and reports nothing. Row 4 forgets while the
  // program stays at language 1, so row 5 reports 1 again although the language did not change.
  const Case cases[] = {
      {Step::Take, 0, 0, 0},     {Step::Take, 0, std::nullopt, 0}, {Step::Take, 1, 1, 1},
      {Step::Take, 1, std::nullopt, 1}, {Step::Forget, 1, std::nullopt, 99}, {Step::Take, 1, 1, 1},
      {Step::Take, 0, 0, 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    F::LanguageIndex = c.programLanguage;
    if (c.step == Step::Forget) {
      window.ForgetCaptionLanguage();
    } else {
      EXPECT_EQ(window.TakeLanguageChange(), c.change) << "row " << row;
    }
    EXPECT_EQ(FrameWindow::CaptionLanguage.load(), c.stored) << "row " << row;
    ++row;
  }
}

TEST_F(SingleWindowTest, AWindowThatTracksNoLanguageNeverSeesAChangeAndTouchesNoStatic) {
  // 7 is neither the 99 that tracking and forgetting store nor the language 1 set below, so a
  // write of either would show.
  FrameWindow::CaptionLanguage = 7;
  FrameWindow window(false);
  F::LanguageIndex = 1;
  EXPECT_EQ(window.TakeLanguageChange(), std::nullopt);
  window.ForgetCaptionLanguage();
  EXPECT_EQ(FrameWindow::CaptionLanguage.load(), 7);
}

TEST_F(SingleWindowTest, AWindowIsKeptUnderItsKindFromConstructionUntilItCloses) {
  FrameWindow window;
  EXPECT_EQ(OpenWindows::Find(FrameWindow::kWindowKind), &window);
  window.Close();
  EXPECT_FALSE(OpenWindows::IsOpen(FrameWindow::kWindowKind));
}

TEST_F(SingleWindowTest, KeptPositionComesBackOnLoadAndIsSavedOnClose) {
  // The keys are those FrameWindow hands to its base, and they must hold values before the window
  // is shown.
  F::SetSetting("FormFrameTestX", "120");
  F::SetSetting("FormFrameTestY", "90");
  FrameWindow window;
  window.SetClientSize(200, 100);
  window.KeepPosition();
  window.EnsureHostWindow();
  window.HostWindow()->show();
  EXPECT_EQ(window.HostWindow()->pos(), QPoint(120, 90));
  // Both coordinates differ from the stored 120 and 90, so the settings read below can only match
  // if closing saved them.
  window.HostWindow()->move(60, 300);
  window.Close();
  EXPECT_EQ(F::GetSetting("FormFrameTestX"), "60");
  EXPECT_EQ(F::GetSetting("FormFrameTestY"), "300");
}

}  // namespace
}  // namespace astrovane::forms
