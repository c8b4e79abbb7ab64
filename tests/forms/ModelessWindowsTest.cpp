#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/ModelessWindows.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

using testing::ProcessEventsUntil;

class PlainWindow : public Form {};

// Each library restores its open windows from its own set of states; the others must stay.
TEST(ModelessWindows, BringBackLeavesTheStatesItIsNotToldToUndo) {
  PlainWindow form;
  form.EnsureHostWindow();
  FormHostWindow* host = form.HostWindow();
  host->show();

  host->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  BringBack(form, Qt::WindowMinimized);
  EXPECT_EQ(host->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowMaximized);
  EXPECT_TRUE(host->isVisible());

  host->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  BringBack(form, Qt::WindowMinimized | Qt::WindowMaximized);
  EXPECT_EQ(host->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);

  PlainWindow unshown;  // no host window: nothing to bring back, and none is made
  BringBack(unshown, Qt::WindowMinimized);
  EXPECT_EQ(unshown.HostWindow(), nullptr);
}

// The form's own state goes back to normal too, so a later ApplyToHost does not minimise it again.
TEST(ModelessWindows, BringToFrontResetsTheFormsOwnState) {
  PlainWindow form;
  form.SetWindowState(FormWindowState::Minimized);
  form.EnsureHostWindow();
  FormHostWindow* host = form.HostWindow();
  host->show();
  ASSERT_TRUE(host->windowState() & Qt::WindowMinimized);

  BringToFront(form);
  EXPECT_EQ(form.GetWindowState(), FormWindowState::Normal);
  form.ApplyToHost();
  EXPECT_FALSE(host->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
  EXPECT_TRUE(host->isVisible());
}

TEST(ModelessWindows, ANewWindowIsOpenUntilItClosesThenTellsAndFreesItself) {
  QPointer<PlainWindow> slot;
  PlainWindow* closedOne = nullptr;
  PlainWindow* window = ShowNewWindow<PlainWindow>(slot, [&closedOne](PlainWindow& w) { closedOne = &w; });
  ASSERT_EQ(slot.data(), window);
  ASSERT_NE(window->HostWindow(), nullptr);
  EXPECT_TRUE(window->HostWindow()->isVisible());
  EXPECT_EQ(OpenWindowIn(true, slot), window);
  EXPECT_EQ(OpenWindowIn(false, slot), nullptr);  // the caller's flag decides as well

  window->Close();
  EXPECT_EQ(closedOne, window);
  EXPECT_EQ(OpenWindowIn(true, slot), nullptr);  // closed, though not gone yet
  EXPECT_TRUE(ProcessEventsUntil([&slot] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return slot.isNull();
  }));
}

TEST(ModelessWindows, TheRefreshTimerRearmsOnlyWhileAskedTo) {
  PlainWindow context;
  QTimer timer;
  int ticks = 0;
  StartRefreshTimer(timer, context, 1, [&ticks] { ++ticks; }, [&ticks] { return ticks < 3; });
  EXPECT_TRUE(timer.isSingleShot());
  ASSERT_TRUE(ProcessEventsUntil([&ticks] { return ticks == 3; }));
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace astrovane::forms
