/*
 * Takes Form through its life: initial state, host window, loading, closing, modal dialogs,
 * embedding and the application loop. EnsureHostWindow builds the host from the properties set so
 * far, showing it runs the load steps, and Close runs FormClosing, which may cancel, and then
 * FormClosed. ShowDialog and RunApplication return only after the form has closed, so the tests
 * post the step that closes it with BeginInvoke beforehand or from a Load handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "core/ui/UiBridge.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/UiDispatcher.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

using testing::ProcessEventsUntil;

// Records the order of the load steps and of the closing events.
class RecordingForm : public Form {
 public:
  // Each step appends its name to one string, so a single comparison checks both the order and the
  // number of calls.
  RecordingForm() {
    Load.Add([this](Form&, const EventArgs&) { log += "Load;"; });
    FormClosing.Add([this](Form&, FormClosingEventArgs& e) {
      log += "Closing;";
      // Read afresh on each attempt, so a test can refuse one Close and let the next one through.
      e.Cancel = cancelClosing;
    });
    FormClosed.Add([this](Form&, const FormClosedEventArgs&) { log += "Closed;"; });
  }
  std::string log;
  bool cancelClosing = false;

 protected:
  // The overrides do not call the base class, yet Load still shows up in the log: the event is
  // raised apart from OnLoad.
  void OnLoad(const EventArgs&) override { log += "OnLoad;"; }
  void OnDpiChanged(const DpiChangedEventArgs&) override { log += "OnDpiChanged;"; }
};

TEST(FormTest, InitialState) {
  Form form;
  EXPECT_EQ(form.Text(), QString());
  // QString() compares equal to an empty string, so the check above cannot tell null from empty.
  // The text must never be null, not even after SetText(QString()) below.
  EXPECT_FALSE(form.Text().isNull());
  EXPECT_EQ(form.ForeColor(), Color::Red());
  EXPECT_EQ(form.BackColor(), Color::Black());
  EXPECT_EQ(form.GetDialogResult(), DialogResult::None);
  EXPECT_TRUE(form.MaximizeBox());
  EXPECT_TRUE(form.MinimizeBox());
  EXPECT_TRUE(form.ShowIcon());
  EXPECT_FALSE(form.TopMost());
  EXPECT_FALSE(form.IsDisposed());
  // There is no host, and so no handle, until EnsureHostWindow is called.
  EXPECT_EQ(form.HostWindow(), nullptr);
  EXPECT_EQ(form.GetHandle(), 0u);
  EXPECT_EQ(form.GetScreenWorkingArea(), (ScreenArea{0, 0, 3840, 2160}));
  EXPECT_EQ(form.font().pixelSize(), 14);
  form.SetText(QString());
  EXPECT_FALSE(form.Text().isNull());
}

TEST(FormTest, ClosingAFormWithoutWindow) {
  {
    RecordingForm form;
    form.Close();
    // The form is disposed by now, so the second call adds nothing to the log.
    form.Close();
    EXPECT_EQ(form.log, "Closing;Closed;");
    EXPECT_TRUE(form.IsDisposed());
  }
  {
    RecordingForm form;
    form.cancelClosing = true;
    form.Close();
    EXPECT_EQ(form.log, "Closing;");
    EXPECT_FALSE(form.IsDisposed());
  }
  {
    RecordingForm form;
    // Dispose skips FormClosing, so handlers get no chance to cancel it.
    form.Dispose();
    form.Dispose();
    EXPECT_EQ(form.log, "Closed;");
    EXPECT_TRUE(form.IsDisposed());
  }
}

TEST(FormTest, HostWindowTakesSizeLocationAndTitle) {
  struct Case {
    Size client;
    QSize window;
  };
  // A side of 0 takes its own default, 600 wide or 400 high, without touching the other: {0, 300}
  // gives 600 x 300.
  for (const Case& c : {Case{{0, 0}, {600, 400}}, Case{{0, 300}, {600, 300}}, Case{{320, 0}, {320, 400}},
                        Case{{320, 240}, {320, 240}}}) {
    Form form;
    form.SetClientSize(c.client.Width, c.client.Height);
    form.EnsureHostWindow();
    EXPECT_EQ(form.HostWindow()->size(), c.window) << c.client.Width << "x" << c.client.Height;
  }
  for (auto style : {FormBorderStyle::FixedSingle, FormBorderStyle::None}) {
    Form form;
    form.SetFormBorderStyle(style);
    form.SetClientSize(900, 660);
    form.EnsureHostWindow();
    EXPECT_EQ(form.HostWindow()->size(), QSize(900, 660));
    form.HostWindow()->show();
    // Once shown, the form fills the client area, with or without a border.
    EXPECT_EQ(form.size(), QSize(900, 660));
    form.Close();
  }
  {
    Form form;
    form.SetText(QStringLiteral("标题 Title"));
    form.EnsureHostWindow();
    EXPECT_EQ(form.HostWindow()->windowTitle(), QStringLiteral("标题 Title"));
    // Qt sets WA_Moved on an explicit move; without it the window system may choose the place.
    EXPECT_FALSE(form.HostWindow()->testAttribute(Qt::WA_Moved));  // (0, 0) is not applied
    form.SetText(QStringLiteral("Other"));
    EXPECT_EQ(form.HostWindow()->windowTitle(), QStringLiteral("Other"));
  }
  {
    Form form;
    // One coordinate other than 0 is enough for the location to be applied, the 0 included.
    form.SetLocation(0, 5);
    form.EnsureHostWindow();
    EXPECT_TRUE(form.HostWindow()->testAttribute(Qt::WA_Moved));
    EXPECT_EQ(form.HostWindow()->pos(), QPoint(0, 5));
  }
}

TEST(FormTest, WindowPropertiesReachTheHost) {
  Form form;
  form.SetFormBorderStyle(FormBorderStyle::FixedSingle);
  form.SetMaximizeBox(false);
  form.SetTopMost(true);
  form.SetClientSize(300, 200);
  form.EnsureHostWindow();
  FormHostWindow* host = form.HostWindow();
  EXPECT_EQ(host->minimumSize(), host->maximumSize());  // fixed: not resizable
  EXPECT_FALSE(host->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(host->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(host->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(host->windowFlags() & Qt::WindowTitleHint);

  form.SetFormBorderStyle(FormBorderStyle::None);
  form.SetShowIcon(false);
  form.ApplyToHost();
  EXPECT_TRUE(host->windowFlags() & Qt::FramelessWindowHint);
  // The mask takes off the hint bits, so that only the window type is compared.
  EXPECT_EQ(host->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(host->windowIcon().isNull());

  form.SetFormBorderStyle(static_cast<FormBorderStyle>(7));  // unknown values are fixed
  // While the style is fixed, minimum and maximum stay equal and this value has no visible effect;
  // it shows once the style is Sizable.
  form.SetMinimumSize(100, 50);
  form.ApplyToHost();
  EXPECT_FALSE(host->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(host->minimumSize(), host->maximumSize());
  form.SetFormBorderStyle(FormBorderStyle::Sizable);
  form.ApplyToHost();
  EXPECT_EQ(host->minimumSize(), QSize(100, 50));
  EXPECT_NE(host->minimumSize(), host->maximumSize());
}

TEST(FormTest, HostedCloseRunsClosingAndClosedAndCanBeCancelled) {
  RecordingForm form;
  form.EnsureHostWindow();
  // Showing the host is what runs the load steps, so they stand in the log before any closing
  // event.
  form.HostWindow()->show();
  form.cancelClosing = true;
  form.Close();
  EXPECT_EQ(form.log, "OnLoad;OnDpiChanged;Load;Closing;");
  EXPECT_TRUE(form.HostWindow()->isVisible());
  form.cancelClosing = false;
  form.Close();
  EXPECT_EQ(form.log, "OnLoad;OnDpiChanged;Load;Closing;Closing;Closed;");
  EXPECT_FALSE(form.HostWindow()->isVisible());
  EXPECT_TRUE(form.IsDisposed());
  form.Close();  // nothing more
  EXPECT_EQ(form.log, "OnLoad;OnDpiChanged;Load;Closing;Closing;Closed;");
}

TEST(FormTest, ClosedHandlersStillReadTheWindowPosition) {
  Form form;
  form.SetLocation(40, 30);
  form.EnsureHostWindow();
  form.HostWindow()->show();
  // A start value that cannot be the answer, so a handler that never ran would fail the test.
  Point seen{-1, -1};
  form.AddFormClosed([&seen](Form& f, const FormClosedEventArgs&) { seen = f.Location(); });
  form.Close();
  EXPECT_EQ(seen, (Point{40, 30}));
}

TEST(FormTest, WindowStateFollowsTheWindow) {
  Form form;
  // 3 is not one of the states, and the window opens as a normal one.
  form.SetWindowState(static_cast<FormWindowState>(3));
  form.EnsureHostWindow();
  FormHostWindow* host = form.HostWindow();
  host->show();
  EXPECT_EQ(host->windowState(), Qt::WindowNoState);
  // The change is made on the window, not through the form, which must report it all the same.
  host->setWindowState(Qt::WindowMaximized);
  EXPECT_EQ(form.GetWindowState(), FormWindowState::Maximized);
  host->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(form.GetWindowState(), FormWindowState::Minimized);
  host->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(form.GetWindowState(), FormWindowState::Normal);
  form.Close();
}

TEST(FormTest, SettingTheDialogResultCloses) {
  RecordingForm form;
  // Setting a result closes the form even when it was never shown, with the same events as Close.
  form.SetDialogResult(DialogResult::OK);
  EXPECT_EQ(form.GetDialogResult(), DialogResult::OK);
  EXPECT_EQ(form.log, "Closing;Closed;");
}

TEST(FormTest, ShowDialogReturnsWhenClosedWhileOtherWorkGoesOn) {
  Form form;
  auto* ok = new QPushButton(QStringLiteral("OK"), &form);
  // The result closes the form, and that ends the loop in ShowDialog.
  QObject::connect(ok, &QPushButton::clicked, &form, [&form] { form.SetDialogResult(DialogResult::OK); });
  bool otherWorkRan = false;
  // Runs inside the dialog's own loop: other posted work goes on, then the user clicks OK.
  Form::BeginInvoke([&] {
    otherWorkRan = true;
    // Posted from within the first post, so the click comes in a later turn of the loop.
    Form::BeginInvoke([ok] { QTest::mouseClick(ok, Qt::LeftButton); });
  });
  const DialogResult result = Form::ShowDialog(form);
  EXPECT_TRUE(otherWorkRan);
  EXPECT_EQ(result, DialogResult::OK);
  EXPECT_TRUE(form.IsDisposed());
}

TEST(FormTest, ShowDialogFromAWorkerThreadBlocksItAndReturnsTheResult) {
  Form form;
  std::atomic<bool> returned{false};
  std::atomic<int> result{-1};
  // Starts as true, so the check at the end also fails if the posted work never ran.
  bool returnedWhileOpen = true;
  // The dialog's loop runs inside the UI thread's dispatch here, so the user's answer comes from there.
  form.Load.Add([&](Form&, const EventArgs&) {
    // Posted rather than done here, so the form closes after the load steps and not in the middle
    // of them.
    Form::BeginInvoke([&] {
      returnedWhileOpen = returned.load();
      form.SetDialogResult(DialogResult::Cancel);
    });
  });
  std::thread worker([&] {
    // The result is stored before the flag is set, so whoever sees returned as true can read the
    // result.
    result = static_cast<int>(Form::ShowDialog(form));
    returned = true;
  });
  // Events must be pumped before the join: the worker waits for a dialog that runs on this thread,
  // so joining first would block both.
  ASSERT_TRUE(ProcessEventsUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_FALSE(returnedWhileOpen);
  EXPECT_EQ(result.load(), static_cast<int>(DialogResult::Cancel));
}

TEST(FormTest, ModalDialogBlocksItsOwnerAndTakesTheFocus) {
  Form owner;
  owner.EnsureHostWindow();
  owner.HostWindow()->show();
  Form dialog;
  dialog.SetClientSize(200, 100);
  // A plain QWidget has the policy Qt::NoFocus. As the first child it shows that the focus goes to
  // the first widget that can take it.
  auto* label = new QWidget(&dialog);  // not focusable
  (void)label;
  auto* edit = new QLineEdit(&dialog);
  bool blocked = false;
  bool focused = false;
  Form::BeginInvoke([&] {
    // Input-priority focus work runs after this default-priority post.
    Form::BeginInvoke([&] {
      blocked = QGuiApplication::modalWindow() == dialog.HostWindow()->windowHandle();
      // hasFocus() is true only in the active window, which a test run may not have; focusWidget()
      // gives the window's choice without that.
      focused = edit->hasFocus() || dialog.HostWindow()->focusWidget() == edit;
      dialog.Close();
    });
  });
  Form::ShowDialog(dialog, &owner);
  // The host and its link to the owner are still there after the dialog has closed.
  EXPECT_EQ(dialog.HostWindow()->Owner(), owner.HostWindow());
  EXPECT_EQ(dialog.HostWindow()->windowHandle()->transientParent(), owner.HostWindow()->windowHandle());
  EXPECT_EQ(dialog.HostWindow()->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(focused);
  EXPECT_TRUE(blocked);
  owner.Close();
}

TEST(FormTest, AnEmbeddedFormLoadsOnceAndClosesWithoutAWindow) {
  Form window;
  window.EnsureHostWindow();
  auto* page = new QWidget(&window);
  auto* panel = new RecordingForm;
  // The page belongs to the window, so the panel is deleted along with it.
  panel->setParent(page);
  window.HostWindow()->show();
  // Showing the outer window loads the embedded form too, although it has no host of its own.
  EXPECT_EQ(panel->log, "OnLoad;OnDpiChanged;Load;");
  EXPECT_EQ(panel->GetDeviceDpi(), 96);
  EXPECT_EQ(panel->HostWindow(), nullptr);
  EXPECT_EQ(Form::FindForm(panel), &window);
  // Taken out and put back: no second load, and the DPI has not changed.
  panel->setParent(nullptr);
  panel->setParent(page);
  // Qt hides a widget when its parent changes, so it must be shown again, and that must not repeat
  // the load.
  panel->show();
  EXPECT_EQ(panel->log, "OnLoad;OnDpiChanged;Load;");
  panel->Close();
  EXPECT_EQ(panel->log, "OnLoad;OnDpiChanged;Load;Closing;Closed;");
  EXPECT_TRUE(window.HostWindow()->isVisible());  // the window it sat in stays open
  window.Close();
}

TEST(FormTest, ADialogOpenedFromADialogNestsItsOwnLoop) {
  Form outer;
  Form inner;
  std::string order;
  outer.Load.Add([&](Form&, const EventArgs&) {
    Form::BeginInvoke([&] {
      order += "inner-open;";
      // The inner dialog's answer is posted from its Load, so it is handled while the inner loop
      // runs, itself inside a callback of the outer loop.
      inner.Load.Add([&](Form&, const EventArgs&) { Form::BeginInvoke([&] { inner.SetDialogResult(DialogResult::OK); }); });
      const DialogResult result = Form::ShowDialog(inner, &outer);
      order += result == DialogResult::OK ? "inner-ok;" : "inner-other;";
      // Reached only after the inner dialog has returned, so the loops end from the inside out.
      outer.SetDialogResult(DialogResult::Cancel);
    });
  });
  EXPECT_EQ(Form::ShowDialog(outer), DialogResult::Cancel);
  EXPECT_EQ(order, "inner-open;inner-ok;");
}

TEST(FormTest, RunApplicationEndsWithTheMainWindowOnly) {
  Form main;
  Form other;
  other.EnsureHostWindow();
  other.HostWindow()->show();
  Form* seenMain = nullptr;
  // Posted first, because RunApplication blocks until the main form closes.
  Form::BeginInvoke([&] {
    seenMain = Form::MainForm();
    main.Close();
  });
  Form::RunApplication(main);
  EXPECT_EQ(seenMain, &main);
  EXPECT_EQ(Form::MainForm(), nullptr);
  // The loop ended although this window is still open, so it does not wait for the last window.
  EXPECT_TRUE(other.HostWindow()->isVisible());
  other.Close();
}

TEST(FormTest, BeginInvokeFromAnyThreadAndAfterClosing) {
  auto form = std::make_unique<Form>();
  form->Close();
  int ran = 0;
  std::thread poster([&] { EXPECT_TRUE(Form::BeginInvoke([&ran] { ++ran; })); });
  poster.join();
  // Work bound to a form that is gone by then is dropped.
  EXPECT_TRUE(Form::BeginInvoke([&ran] { ran += 10; }, form.get()));
  // The form goes before any event is pumped: the bound post was accepted, but finds its form gone
  // when its turn comes.
  form.reset();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ran >= 1; }));
  // One more round gives the bound post its chance; had it run, ran would be 11.
  testing::ProcessPendingEvents();
  EXPECT_EQ(ran, 1);
}

TEST(FormTest, AcceptButtonTakesEnter) {
  Form form;
  auto* edit = new QLineEdit(&form);
  auto* button = new QPushButton(QStringLiteral("OK"), &form);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  form.SetAcceptButton(button);
  EXPECT_TRUE(button->isDefault());
  form.EnsureHostWindow();
  form.HostWindow()->show();
  edit->setFocus();
  // The key goes to the line edit, not the button, so the click can only come from the accept
  // button.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  form.SetAcceptButton(nullptr);
  EXPECT_FALSE(button->isDefault());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  form.Close();
}

TEST(FormTest, FindFormLooksAtTheParentsOnly) {
  Form outer;
  auto* inner = new Form(&outer);
  auto* panel = new QWidget(inner);
  auto* button = new QPushButton(panel);
  EXPECT_EQ(Form::FindForm(button), inner);
  // For a form with a parent the search starts above it; the next line shows that one without a
  // parent gives itself.
  EXPECT_EQ(Form::FindForm(inner), &outer);
  EXPECT_EQ(Form::FindForm(&outer), &outer);
  QWidget loose;
  // With no form at all the result is the topmost widget, here the loose widget itself.
  EXPECT_EQ(Form::FindForm(&loose), &loose);
}

TEST(FormTest, DpiScaling) {
  struct Case {
    std::int32_t value, dpi, expected;
  };
  // The value times dpi / 96, halves to even and at least 1: 3 at 144 is 4.5 and gives 4, 1 at 144
  // is 1.5 and gives 2, and -5 gives 1.
  for (const Case& c : {Case{3, 144, 4}, Case{5, 120, 6}, Case{100, 144, 150}, Case{0, 96, 1}, Case{-5, 96, 1},
                        Case{1, 96, 1}, Case{7, 144, 10}, Case{1, 144, 2}}) {
    EXPECT_EQ(Form::ScaleForDpi(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
  }
  // At 96 the result itself would fit in 32 bits, but the product (1 << 30) * 96 does not.
  EXPECT_THROW(Form::ScaleForDpi(1 << 30, 96), std::overflow_error);
  struct Scaling {
    double scaling;
    std::int32_t dpi;
  };
  // Scaling times 96, again at least 1: 1.25 gives 120, while 0.001 gives 0.096 and is raised to
  // 1.
  for (const Scaling& c : {Scaling{1.0, 96}, Scaling{1.25, 120}, Scaling{1.5, 144}, Scaling{0.001, 1},
                           Scaling{2.0, 192}, Scaling{1.0 / 192.0, 1}}) {
    EXPECT_EQ(Form::DpiForScaling(c.scaling), c.dpi) << c.scaling;
  }
  EXPECT_EQ(Form::DpiForScaling(0.5 / 96.0 * 5.0), 2);  // 2.5 rounds to even
  EXPECT_THROW(Form::DpiForScaling(1e12), std::overflow_error);
  Form form;
  EXPECT_EQ(form.GetDeviceDpi(), 96);
}

TEST(FormTest, TheCoreReachesTheUiThroughTheInstalledBridge) {
  auto bridge = ui::CurrentUiBridge();
  ASSERT_NE(bridge, nullptr);
  EXPECT_TRUE(bridge->IsUiThread());
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    EXPECT_FALSE(bridge->IsUiThread());
    // Post returns once the work is queued, so unlike with ShowDialog the worker can be joined
    // before events are pumped.
    EXPECT_EQ(bridge->Post([&ran] { ran = true; }).status, ui::UiBridge::PostStatus::Posted);
  });
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ran.load(); }));
}

}  // namespace
}  // namespace astrovane::forms
