#include <gtest/gtest.h>

#include <QTest>

#include "core/relay/MountStatus.h"
#include "core/Settings.h"
#include "forms/Button.h"
#include "forms/FormHostWindow.h"
#include "mount/MountZeroPosition.h"
#include "platform/Clock.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/mount/windows/MountWindowTestSupport.h"

namespace astrovane::testing {
namespace {

using forms::FindControl;

class MountZeroPositionTest : public MountWindowTest {
 protected:
  void TearDown() override {
    ProcessPendingEvents();
    SharedMountStatus().CanSearchZero = false;
    SharedMountStatus().ZeroSearchPending = false;
    MountWindowTest::TearDown();
  }

  static forms::Button& ButtonOf(MountZeroPosition& window, const char* name) {
    return FindControl<forms::Button>(window, name);
  }
};

TEST_F(MountZeroPositionTest, EachButtonQueuesItsCommandAndClosesTheWindow) {
  SharedMountStatus().CanSearchZero = true;
  const std::pair<const char*, const char*> cases[] = {
      {"buttonGoto", ":MH#"}, {"buttonSetCurrent", ":SZP#"}, {"buttonSearchZero", ":MSH#"}};
  for (auto [button, command] : cases) {
    SCOPED_TRACE(button);
    mountSim_->ClearReceived();
    MountZeroPosition& window = MountZeroPosition::Open();
    EXPECT_TRUE(MountZeroPosition::IsOpen());
    QPointer<MountZeroPosition> alive(&window);
    QTest::mouseClick(&ButtonOf(window, button), Qt::LeftButton);
    // Closed in the same click, and free to be opened again.
    EXPECT_FALSE(MountZeroPosition::IsOpen());
    ASSERT_TRUE(ProcessEventsUntil([&] { return alive.isNull(); }));
    ASSERT_TRUE(WaitForMountCommands({":MH#", ":SZP#", ":MSH#"}, 1));
    EXPECT_EQ(MountCommands({":MH#", ":SZP#", ":MSH#"}), std::vector<std::string>{command});
  }
}

TEST_F(MountZeroPositionTest, SearchMarksTheRequestForTheMountTab) {
  // A status poll that reads a mount neither moving nor at its zero clears the mark, as it should; the
  // mount reports moving before the click, so no poll between the click and the check clears it.
  auto moving = Mount().GetState();
  moving.systemStatus = 2;
  Mount().SetState(moving);
  ASSERT_TRUE(WaitUntil([] { return SharedMountStatus().MountState.load() == 2; }));
  SharedMountStatus().CanSearchZero = true;
  SharedMountStatus().ZeroSearchPending = false;
  SharedMountStatus().ZeroSearchStart = 0;
  MountZeroPosition& window = MountZeroPosition::Open();
  const std::int64_t before = CurrentJulianMilliseconds();
  QTest::mouseClick(&ButtonOf(window, "buttonSearchZero"), Qt::LeftButton);
  EXPECT_TRUE(SharedMountStatus().ZeroSearchPending);
  EXPECT_GE(SharedMountStatus().ZeroSearchStart.load(), before);
  EXPECT_LE(SharedMountStatus().ZeroSearchStart.load(), CurrentJulianMilliseconds());
}

TEST_F(MountZeroPositionTest, SearchButtonFollowsTheCapabilityAtOpening) {
  SharedMountStatus().CanSearchZero = false;
  MountZeroPosition& window = MountZeroPosition::Open();
  EXPECT_EQ(&MountZeroPosition::Open(), &window);  // one window at a time
  auto& search = ButtonOf(window, "buttonSearchZero");
  EXPECT_FALSE(search.isVisible());
  EXPECT_TRUE(ButtonOf(window, "buttonSetCurrent").isVisible());
  EXPECT_EQ(ButtonOf(window, "buttonSetCurrent").geometry(), QRect(10, 70, 280, 32));
  // A mount that can search, identified meanwhile, does not change this window.
  SharedMountStatus().CanSearchZero = true;
  ProcessEventsUntil([&] { return window.Text() == "Zero Position"; });
  ProcessPendingEvents();
  EXPECT_FALSE(search.isVisible());
  // The close box: the position is kept, nothing is sent, and a new window may open.
  Fundamentals::SetSetting("FormMountZeroPositionX", "");
  window.HostWindow()->close();
  EXPECT_FALSE(MountZeroPosition::IsOpen());
  EXPECT_FALSE(Fundamentals::GetSetting("FormMountZeroPositionX").empty());
  EXPECT_FALSE(Fundamentals::GetSetting("FormMountZeroPositionY").empty());
  EXPECT_TRUE(MountCommands({":MH#", ":SZP#", ":MSH#"}).empty());
}

TEST_F(MountZeroPositionTest, FirstRefreshReplacesTheDesignTitleInTheCurrentLanguage) {
  for (int language : {0, 1}) {
    Fundamentals::LanguageIndex = language;
    MountZeroPosition& window = MountZeroPosition::Open();
    EXPECT_EQ(window.Text(), "ZeroPosition");
    const QString title = language == 1 ? QStringLiteral("零位") : QStringLiteral("Zero Position");
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Text() == title; }));
    if (language == 1) {
      EXPECT_EQ(ButtonOf(window, "buttonGoto").GetText(), QStringLiteral("返回零位"));
      EXPECT_EQ(ButtonOf(window, "buttonSetCurrent").GetText(), QStringLiteral("设置当前位置为零点"));
      EXPECT_EQ(ButtonOf(window, "buttonSearchZero").GetText(), QStringLiteral("自动搜索零位"));
      // Back to English while open.
      Fundamentals::LanguageIndex = 0;
      ASSERT_TRUE(ProcessEventsUntil([&] { return window.Text() == "Zero Position"; }));
      EXPECT_EQ(ButtonOf(window, "buttonGoto").GetText(), "Goto Zero Position");
    }
    window.Close();
    ProcessPendingEvents();
  }
}

}  // namespace
}  // namespace astrovane::testing
