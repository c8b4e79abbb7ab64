#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/WindowSupport.h"
#include "core/Log.h"
#include "tests/app/windows/DialogTestSupport.h"
#include "tests/common/FileText.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {
namespace {

// A single window whose own closing work fails while Fail is set.
template <int N>
class ClosingWindow : public app::SingleWindowForm<ClosingWindow<N>> {
 public:
  static constexpr const char* kWindowKind = N == 1 ? "ClosingWindowOne" : "ClosingWindowTwo";
  static constexpr const char* kPositionKeyX = N == 1 ? "FormClosingWindowOneX" : "FormClosingWindowTwoX";
  static constexpr const char* kPositionKeyY = N == 1 ? "FormClosingWindowOneY" : "FormClosingWindowTwoY";
  static constexpr int kRefreshMs = 100;
  static inline bool Fail = false;

  ClosingWindow() {
    this->SetClientSize(200, 100);
    this->AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) {
      this->WindowClosed([] {
        if (Fail) throw std::runtime_error("closing work failed");
      });
    });
  }
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

template <class W>
void OpenAndClose() {
  W::ShowOrActivate();
  ASSERT_TRUE(W::IsWindowOpen());
  W::CloseWindow();
  ProcessPendingEvents();
  EXPECT_FALSE(W::IsWindowOpen());
}

// A window's failure is logged under its own name: another window that closes well meanwhile does not
// make the same failure of the first one be logged again.
TEST_F(DialogTest, EachWindowLogsItsClosingFailureUnderItsOwnPlace) {
  using One = ClosingWindow<1>;
  using Two = ClosingWindow<2>;
  Fundamentals::ResetLogForTesting();
  std::filesystem::remove(Fundamentals::GetLogFilePath());
  One::Fail = true;
  OpenAndClose<One>();
  OpenAndClose<Two>();
  OpenAndClose<One>();
  const std::string log = ReadFileText(Fundamentals::GetLogFilePath());
  EXPECT_EQ(Count(log, "ERROR: ClosingWindowOne window close failed: std::runtime_error: closing work failed"), 1u)
      << log;
  EXPECT_EQ(Count(log, "ClosingWindowTwo"), 0u) << log;
  One::Fail = false;
  OpenAndClose<One>();
}

}  // namespace
}  // namespace astrovane::testing
