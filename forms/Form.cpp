/*
 * Gives a QWidget the life of a form that has its own host window or is embedded in another
 * widget, such as a tab page. Title, position and sizes are stored in the form and passed to the
 * host only while there is one, so they can be set beforehand. RunApplication and ShowDialog
 * create the host when needed, show it and wait in a local event loop that the host's Closed event
 * ends. Show and reparenting events attach and detach the screen watches, which lead to CheckDpi;
 * the first Show also runs the load steps.
 */
#include "forms/Form.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "core/ProgramState.h"
#include "core/ui/UiBridge.h"
#include "forms/App.h"
#include "forms/AstrovaneControlStyle.h"
#include "forms/FormHostWindow.h"
#include "forms/QtUiBridge.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"
#include "forms/WindowLife.h"

namespace astrovane::forms {
namespace {

bool g_toolkitInitialized = false;
// Not owned. RunApplication sets it, and its guard or the form's destructor clears it, so
// MainForm() does not return a form that is gone.
Form* g_mainForm = nullptr;

// The application object made by the layer itself keeps these for its whole life.
int g_argc = 1;
char g_programName[] = "astrovane";
char* g_argv[] = {g_programName, nullptr};

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundToInt32(double value) {
  const double rounded = std::nearbyint(value);
  // Written as a negation so that NaN, for which each comparison is false, throws too instead of
  // reaching the cast.
  if (!(rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    throw std::overflow_error("Arithmetic operation resulted in an overflow.");
  }
  return static_cast<std::int32_t>(rounded);
}

// Removes an event handler when the scope ends, also by an exception.
template <typename EventType>
class HandlerScope {
 public:
  HandlerScope(EventType& event, EventToken token) : event_(event), token_(token) {}
  ~HandlerScope() { event_.Remove(token_); }
  // A copy would remove the handler as soon as the first of the two ended.
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  EventType& event_;
  EventToken token_;
};

}  // namespace

Form::Form(QWidget* parent) : QWidget(parent) {
  EnsureApplicationInitialized();
  AstrovaneControlStyle::InitializeControl(*this);
  // Fills its host window or tab page.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A child widget does not fill its background by default, so an embedded form would not show the
  // colour from SetBackColor.
  setAutoFillBackground(true);
  SetBackColor(backColor_);
}

Form::~Form() {
  if (g_mainForm == this) g_mainForm = nullptr;
  // The watches are cut first, so no screen signal raised while the window goes leads to a DPI
  // check in a form being destroyed.
  QObject::disconnect(screenWatch_);
  QObject::disconnect(screenDpiWatch_);
  if (host_) {
    // The form leaves its window before the window goes, so the window does not delete it again.
    FormHostWindow* host = host_;
    // Cleared before the delete, so whatever asks for the host while the window is being destroyed
    // gets null.
    host_ = nullptr;
    if (parentWidget() == host) setParent(nullptr);
    delete host;
  }
}

// ---------------------------------------------------------------- statics

void Form::EnsureApplicationInitialized() {
  if (g_toolkitInitialized) return;
  // An application object that already exists is kept. One made here is not deleted by this code.
  if (!QCoreApplication::instance()) new App(g_argc, g_argv);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Our windows end the run loop themselves; other windows closing must not end the program.
    app->setQuitOnLastWindowClosed(false);
  }
  UiDispatcher::Initialize();
  ui::InstallUiBridge(std::make_shared<QtUiBridge>());
  // Set last: if a step above throws, the next call tries again.
  g_toolkitInitialized = true;
}

void Form::RunApplication(Form& mainForm) {
  EnsureApplicationInitialized();
  g_mainForm = &mainForm;
  // Clears the pointer on a normal return and on an exception alike.
  struct ClearMainForm {
    ~ClearMainForm() { g_mainForm = nullptr; }
  } clearMainForm;
  mainForm.EnsureHostWindow();
  FormHostWindow* host = mainForm.HostWindow();
  // A main window starts with boxes allowed again, whatever ended the ones of the window before.
  AllowNestedLoops();
  QEventLoop loop;
  // The main window gone (a stop, a restart) ends every box and dialog still open, unanswered: their
  // loops run above this one, which cannot return before they do.
  HandlerScope scope(host->Closed, host->Closed.Add([&loop](FormHostWindow&) {
    loop.quit();
    EndNestedLoops();
  }));
  host->show();
  // Showing the form runs its load handlers, which may already close it. A quit() before exec() is
  // forgotten, so the loop would then wait with nothing left to end it.
  if (!mainForm.IsClosed()) loop.exec();
  AllowNestedLoops();
  // The outermost loop has returned: no handler of any window is on the stack, so the windows closed
  // meanwhile can go now.
  ReleasePendingNow();
}

bool Form::BeginInvoke(MethodInvoker work, const QObject* context) {
  return UiDispatcher::Post(std::move(work), UiDispatcher::Priority::Default, context);
}

forms::DialogResult Form::ShowDialog(Form& form, Form* owner) {
  if (!UiDispatcher::IsUiThread()) {
    forms::DialogResult result = forms::DialogResult::None;
    // The lambda writes to a local by reference and the result is read right after, so this relies
    // on Invoke returning only once the work has run.
    UiDispatcher::Invoke([&] { result = ShowDialog(form, owner); });
    return result;
  }
  form.EnsureHostWindow();
  FormHostWindow* host = form.HostWindow();
  QWidget* ownerWindow = nullptr;
  if (owner) {
    // An owner embedded in a page has no host, so its top-level window is used. A bare form with
    // neither host nor parent is its own window() and counts as no owner.
    if (owner->HostWindow()) {
      ownerWindow = owner->HostWindow();
    } else if (QWidget* root = owner->window(); root && root != owner) {
      ownerWindow = root;
    }
  }
  host->SetOwnerHandle(ownerWindow);
  // A form that was closed earlier is not shown again; the caller gets the result it already
  // holds.
  if (form.IsClosed()) return form.GetDialogResult();
  if (NestedLoopsEnding()) {
    // Nobody is left to answer: closed unshown, as its title bar would close it.
    host->close();
    return form.GetDialogResult();
  }
  QEventLoop frame;
  // Declared after the loop and so destroyed before it: the handler is gone before the loop it
  // refers to.
  HandlerScope scope(host->Closed, host->Closed.Add([&frame](FormHostWindow&) { frame.quit(); }));
  // Must precede show(), as Qt does not apply a modality change to a visible window. Without an
  // owner the other windows stay usable, though the caller still waits.
  host->setWindowModality(ownerWindow ? Qt::WindowModal : Qt::NonModal);
  host->SetNativeOwner();
  host->show();
  if (!form.IsClosed() && host->isVisible()) {
    // The callback may run after the window was deleted; the guarded pointer is then null and only
    // the loop is ended.
    QPointer<FormHostWindow> window(host);
    NestedLoopScope nested([&frame, window] {
      if (window) window->close();
      // The loop ends even if a closing handler kept the window.
      frame.quit();
    });
    frame.exec();
  }
  return form.GetDialogResult();
}

// The search starts at the parent, so a form passed in yields the form around it. With no form
// above, the control itself comes back, not null.
QWidget* Form::FindForm(QWidget* control) {
  if (!control) return nullptr;
  for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* form = dynamic_cast<Form*>(parent)) return form;
  }
  return control;
}

// Scales a length given for 96 DPI: 13 at 120 DPI is 1560 / 96 = 16.25, so 16, and 3 at 144 is
// 4.5, so 4. The result is at least 1, even for zero or negative values. The product must fit in
// 32 bits, or this throws even where the quotient would fit.
std::int32_t Form::ScaleForDpi(std::int32_t value, std::int32_t dpi) {
  std::int32_t product = 0;
  if (__builtin_mul_overflow(value, dpi, &product)) {
    throw std::overflow_error("Arithmetic operation resulted in an overflow.");
  }
  return std::max(1, RoundToInt32(product / 96.0));
}

std::int32_t Form::DpiForScaling(double scaling) { return std::max(1, RoundToInt32(scaling * 96.0)); }

ScreenArea Form::GetDefaultWorkingArea() { return ScreenArea{0, 0, 3840, 2160}; }

Form* Form::MainForm() { return g_mainForm; }

// The search is made once and its outcome kept, an empty icon included. The first name that exists
// ends it, even if its file cannot be read as an icon.
QIcon Form::LoadWindowIcon() {
  static bool loaded = false;
  static QIcon icon;
  if (loaded) return icon;
  loaded = true;
  for (const char* name : {"Torvel110-HR.ico", "Resources/Torvel110-HR.ico"}) {
    const QString path = QStringLiteral(":/") + QString::fromLatin1(name);
    if (QFile::exists(path)) {
      QIcon candidate(path);
      if (!candidate.isNull() && !candidate.availableSizes().isEmpty()) icon = candidate;
      break;
    }
  }
  return icon;
}

// ---------------------------------------------------------------- properties

void Form::SetText(const QString& text) {
  text_ = text.isNull() ? QString(QStringLiteral("")) : text;
  if (host_) host_->setWindowTitle(text_);
}

void Form::SetAcceptButton(QAbstractButton* button) {
  // Clearing comes before setting, so passing the same button again leaves it the default; null
  // only clears.
  if (auto* previous = qobject_cast<QPushButton*>(acceptButton_.data())) previous->setDefault(false);
  acceptButton_ = button;
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setDefault(true);
}

void Form::SetDialogResult(forms::DialogResult result) {
  // Stored before closing, so closing handlers can already read it. Any value closes the form,
  // None included.
  dialogResult_ = result;
  Close();
}

Point Form::Location() {
  // While there is a window its real position wins, and it is stored so that it outlasts the
  // window.
  if (host_) location_ = Point{host_->x(), host_->y()};
  return location_;
}

void Form::SetLocation(std::int32_t x, std::int32_t y) {
  location_ = Point{x, y};
  if (host_) {
    host_->move(x, y);
    host_->setAttribute(Qt::WA_Moved, true);
  }
}

Size Form::GetClientSize() { return clientSize_; }

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
  // Kept as given, while the widgets get negative values as 0: (-5, 300) is stored so but resizes
  // to 0 by 300.
  clientSize_ = Size{width, height};
  resize(std::max(0, width), std::max(0, height));
  if (host_) {
    host_->resize(std::max(0, width), std::max(0, height));
    host_->ApplyResizable();
  }
}

void Form::SetMinimumSize(std::int32_t width, std::int32_t height) {
  minimumSize_ = Size{width, height};
  setMinimumSize(std::max(0, width), std::max(0, height));
  if (host_) host_->ApplyResizable();
}

void Form::SetBackColor(const Color& color) {
  backColor_ = color;
  // Starts from the current palette, so only the Window brush changes.
  QPalette palette = this->palette();
  palette.setBrush(QPalette::Window, AstrovaneControlStyle::ToBrush(color));
  setPalette(palette);
}

// ---------------------------------------------------------------- window life

FormHostWindow* Form::HostWindow() const { return host_.data(); }

void Form::EnsureHostWindow() {
  if (host_) return;
  new FormHostWindow(*this);  // registers itself as the host window
}

void Form::ApplyToHost() {
  if (!host_) return;
  host_->setWindowTitle(text_);
  host_->ApplyProperties();
}

void Form::Close() {
  if (host_) {
    host_->close();
    return;
  }
  // Without a host the form raises both events itself. A handler that cancels keeps it open, and a
  // closed form raises nothing more.
  if (closed_) return;
  if (RaiseFormClosing()) return;
  RaiseFormClosed();
}

// Without a host this skips FormClosing, so unlike Close it cannot be cancelled.
void Form::Dispose() {
  isDisposed_ = true;
  if (host_) {
    host_->close();
    return;
  }
  RaiseFormClosed();
}

// Returns true when the closing was cancelled. The handlers share one args object, so a later one
// can also take the cancel back.
bool Form::RaiseFormClosing() {
  FormClosingEventArgs args;
  FormClosing.Raise(*this, args);
  return args.Cancel;
}

void Form::RaiseFormClosed() {
  if (closed_) return;
  // Set before the event is raised, so a handler that calls Close or Dispose does not raise it
  // again.
  closed_ = true;
  isDisposed_ = true;
  FormClosed.Raise(*this, FormClosedEventArgs{});
}

// ---------------------------------------------------------------- load and DPI

void Form::OnLoad(const EventArgs&) {}

void Form::OnDpiChanged(const DpiChangedEventArgs&) {}

// Null when the form is itself the top-level widget, with neither host nor parent.
QWidget* Form::RootWindow() const {
  if (host_) return host_;
  QWidget* root = window();
  return root == this ? nullptr : root;
}

// Runs at each Show, so its steps must bear repeating: the watches are renewed only for a
// different window, and loading happens once. The order is OnLoad, the DPI check, then the Load
// handlers. Each flag is set before its call, so a Show caused by a handler does not load twice.
void Form::OnAttachedToVisualTree() {
  QWidget* root = RootWindow();
  QWindow* top = root ? root->windowHandle() : nullptr;
  if (top != watchedTopLevel_) {
    QObject::disconnect(screenWatch_);
    QObject::disconnect(screenDpiWatch_);
    watchedTopLevel_ = top;
    // Qt 6.4 raises no event when a window's scale changes: watch the window moving to another screen,
    // and the logical DPI of the screen it is on.
    if (top) {
      screenWatch_ = QObject::connect(top, &QWindow::screenChanged, this, [this](QScreen* screen) {
        WatchScreenDpi(screen);
        OnRenderScalingChanged();
      });
      WatchScreenDpi(top->screen());
    }
  }
  if (!loadDone_) {
    loadDone_ = true;
    OnLoad(EventArgs{});
  }
  CheckDpi();
  if (!loadRaised_) {
    loadRaised_ = true;
    Load.Raise(*this, EventArgs{});
  }
}

void Form::WatchScreenDpi(QScreen* screen) {
  // Only the current screen is watched, so the old one is let go even when there is no new one.
  QObject::disconnect(screenDpiWatch_);
  if (!screen) return;
  screenDpiWatch_ = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                     [this](qreal) { OnRenderScalingChanged(); });
}

void Form::OnDetachedFromVisualTree() {
  QObject::disconnect(screenWatch_);
  QObject::disconnect(screenDpiWatch_);
  // Forgotten so that the next Show connects again, even in the same window; otherwise the
  // comparison there would find no change.
  watchedTopLevel_ = nullptr;
}

void Form::OnRenderScalingChanged() { CheckDpi(); }

void Form::CheckDpi() {
  const std::int32_t dpi = GetDeviceDpi();
  // A move to another screen and a DPI signal can both lead here; comparing lets one change reach
  // OnDpiChanged once.
  if (dpi == lastDpi_) return;
  lastDpi_ = dpi;
  OnDpiChanged(DpiChangedEventArgs{});
}

std::int32_t Form::GetDeviceDpi() const {
  QWidget* root = RootWindow();
  double scaling = 1.0;
  if (root) {
    // The native window knows its real ratio but exists only once created; until then the widget's
    // screen stands in. A ratio of 1.5 gives 144, and no window at all gives 96.
    if (QWindow* handle = root->windowHandle()) {
      scaling = handle->devicePixelRatio();
    } else if (QScreen* screen = root->screen()) {
      scaling = screen->devicePixelRatio();
    }
  }
  return DpiForScaling(scaling);
}

std::uintptr_t Form::GetHandle() const {
  if (!host_) return 0;
  // Only a window that exists on the platform has a handle; asking must not create one.
  QWindow* handle = host_->windowHandle();
  return handle && handle->handle() ? static_cast<std::uintptr_t>(handle->winId()) : 0;
}

ScreenArea Form::GetScreenWorkingArea() const {
  if (!host_) return GetDefaultWorkingArea();
  QScreen* screen = host_->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return GetDefaultWorkingArea();
  const QRect area = screen->availableGeometry();
  return ScreenArea{area.x(), area.y(), area.width(), area.height()};
}

bool Form::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      OnAttachedToVisualTree();
      break;
    // Sent while the old parent is still in place. Qt hides a widget it reparents, so a later Show
    // attaches the form to its new window.
    case QEvent::ParentAboutToChange:
      OnDetachedFromVisualTree();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void Form::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter carries KeypadModifier, which is masked out; with Ctrl, Shift or Alt the
  // key goes to the base class. So it does when the accept button is missing, hidden or disabled.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (acceptButton_ && acceptButton_->isVisible() && acceptButton_->isEnabled()) {
      acceptButton_->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace astrovane::forms
