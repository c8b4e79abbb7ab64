#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/ModelessWindows.h"
#include "forms/WindowLife.h"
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

TEST(ModelessWindows, AKindHasOneOpenWindowFromShowingUntilItCloses) {
  int made = 0;
  const auto make = [&made]() -> Form* {
    ++made;
    return new PlainWindow();
  };
  Form* window = OpenWindows::ShowOrActivate("Plain", make);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->HostWindow(), nullptr);
  EXPECT_TRUE(window->HostWindow()->isVisible());
  EXPECT_EQ(OpenWindows::Find("Plain"), window);
  EXPECT_FALSE(OpenWindows::IsOpen("Other"));

  window->HostWindow()->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(OpenWindows::ShowOrActivate("Plain", make), window);  // brought back, not made again
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(window->HostWindow()->windowState() & Qt::WindowMinimized);

  QPointer<Form> watched(window);
  OpenWindows::Close("Plain");
  EXPECT_FALSE(OpenWindows::IsOpen("Plain"));  // closed, though not freed yet
  EXPECT_FALSE(window->HostWindow()->isVisible());
  EXPECT_TRUE(ProcessEventsUntil([&watched] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watched.isNull();
  }));
  EXPECT_NE(OpenWindows::ShowOrActivate("Plain", make), nullptr);
  EXPECT_EQ(made, 2);
  OpenWindows::Close("Plain");
  EXPECT_EQ(OpenWindows::ShowOrActivate("Nothing", [] { return nullptr; }), nullptr);
}

TEST(ModelessWindows, AWindowKeptByItselfCountsUntilItIsGone) {
  auto* window = new PlainWindow();
  OpenWindows::Keep("Kept", *window);
  EXPECT_EQ(OpenWindows::Find("Kept"), window);
  delete window;  // dropped without closing
  EXPECT_EQ(OpenWindows::Find("Kept"), nullptr);
}

// A window closed while a message box of its own handler is open is hidden at once and freed only once
// the box's loop has returned: the handler can still touch it afterwards.
TEST(WindowLife, AWindowClosedInsideANestedLoopOutlivesThatLoop) {
  QPointer<Form> window = OpenWindows::ShowOrActivate("Owner", [] { return new PlainWindow(); });
  ASSERT_TRUE(window);
  PlainWindow box;
  bool hiddenAtOnce = false;
  bool stillThereInTheLoop = false;
  QTimer::singleShot(0, [&] {
    window->Close();
    hiddenAtOnce = !window->HostWindow()->isVisible();
    // Qt's own deferred deletion would free it here, inside the box's loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    stillThereInTheLoop = !window.isNull();
    box.Close();
  });
  const FormAlive alive(*window);
  Form::ShowDialog(box);
  EXPECT_TRUE(hiddenAtOnce);
  EXPECT_TRUE(stillThereInTheLoop);
  ASSERT_FALSE(window.isNull()) << "freed under the handler that showed the box";
  EXPECT_FALSE(alive) << "the handler learns that its window has closed";
  EXPECT_EQ(NestedLoopDepth(), 0);
  EXPECT_TRUE(ProcessEventsUntil([&window] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }));
}

TEST(WindowLife, FormAliveFollowsTheFormOfAControl) {
  auto* window = new PlainWindow();
  auto* child = new QWidget(window);
  const FormAlive alive(*child);
  EXPECT_TRUE(alive);
  window->Close();
  EXPECT_FALSE(alive);
  delete window;
  EXPECT_FALSE(alive);
}

TEST(WindowLife, ReleasesWaitForTheLastNestedLoop) {
  QPointer<QObject> object = new QObject();
  {
    NestedLoopScope outer;
    {
      NestedLoopScope inner;
      ReleaseLater(object.data());
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(object.isNull()) << "a loop still runs";
  }
  EXPECT_TRUE(ProcessEventsUntil([&object] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
  }));
}

// What a stop or a restart does to the boxes and dialogs still open: each closes as by its title bar,
// innermost first, every loop returns, and one shown afterwards closes at once until loops are allowed.
TEST(WindowLife, EndingTheNestedLoopsClosesEachDialogUnansweredAndRefusesNewOnesUntilAllowed) {
  PlainWindow outer;
  PlainWindow inner;
  PlainWindow later;
  std::vector<std::string> order;
  int closings = 0;
  outer.AddFormClosed([&](Form&, const FormClosedEventArgs&) { order.push_back("outer"); });
  inner.AddFormClosed([&](Form&, const FormClosedEventArgs&) { order.push_back("inner"); });
  later.AddFormClosing([&](Form&, FormClosingEventArgs&) { ++closings; });
  DialogResult innerResult = DialogResult::OK;
  bool laterShown = false;
  DialogResult laterResult = DialogResult::OK;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] {
      EXPECT_EQ(NestedLoopDepth(), 2);
      EndNestedLoops();
    });
    innerResult = Form::ShowDialog(inner, &outer);
    // The handler that showed the box goes on, and its next box ends at once.
    laterResult = Form::ShowDialog(later);
    laterShown = later.HostWindow() && later.HostWindow()->isVisible();
  });
  const DialogResult outerResult = Form::ShowDialog(outer);
  EXPECT_EQ(outerResult, DialogResult::None);
  EXPECT_EQ(innerResult, DialogResult::None);
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_EQ(NestedLoopDepth(), 0);
  EXPECT_EQ(laterResult, DialogResult::None);
  EXPECT_TRUE(later.IsClosed());
  EXPECT_EQ(closings, 1) << "closed as its title bar would";
  EXPECT_FALSE(laterShown);
  EXPECT_TRUE(NestedLoopsEnding());

  AllowNestedLoops();
  PlainWindow again;
  QTimer::singleShot(0, [&again] {
    EXPECT_TRUE(again.HostWindow()->isVisible());
    again.SetDialogResult(DialogResult::OK);
  });
  EXPECT_EQ(Form::ShowDialog(again), DialogResult::OK);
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
