/*
 * Gives a form a top-level Qt window and keeps the two in step. The form's properties flow into
 * window flags, size limits, icon and state, while shows, closes and state changes flow back to
 * the form. The window and the form refer to each other through QPointer, so the checks on form_
 * cover a form that has already gone. A close runs the form's FormClosing, then its FormClosed,
 * then the window's own Closed, and closedRaised_ limits the last two to one run per window.
 */
#include "forms/FormHostWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "core/ProgramState.h"
#include "forms/Form.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"

namespace astrovane::forms {

FormHostWindow::FormHostWindow(Form& form) : QWidget(nullptr, Qt::Window), form_(&form) {
  // The link is set first, so the form already knows its window when ApplyToHost runs. Clearing
  // closed_ lets a form that was closed before raise FormClosed again, since RaiseFormClosed does
  // nothing while the flag is set.
  form.host_ = this;
  form.closed_ = false;
  form.ApplyToHost();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Adding the form to the layout makes this window its Qt parent, which is why the destructor has
  // to detach it.
  layout->addWidget(&form);

  const Size client = form.GetClientSize();
  // Width and height fall back separately: a client size of 800 x 0 opens at 800 x 400. This comes
  // before ApplyProperties because a fixed border takes a dimension the form leaves out from the
  // window's current size.
  resize(client.Width > 0 ? client.Width : 600, client.Height > 0 ? client.Height : 400);
  ApplyProperties();

  const Point location = form.location_;
  // (0, 0) is the "not set" value and is never applied to a new window.
  if (location.X != 0 || location.Y != 0) {
    move(location.X, location.Y);
    setAttribute(Qt::WA_Moved, true);
  }
}

FormHostWindow::~FormHostWindow() {
  if (form_) {
    // The form may have been given another window since, and that newer link must survive this
    // deletion.
    if (form_->host_ == this) form_->host_ = nullptr;
    // Whoever deletes the window, the form is not its to delete.
    if (form_->parentWidget() == this) form_->setParent(nullptr);
  }
}

void FormHostWindow::ApplyProperties() {
  if (!form_) return;
  // Flags go first because changing them can replace the native window; the calls that take a
  // handle come last and read it afresh.
  ApplyFlags();
  ApplyResizable();
  setWindowIcon(form_->ShowIcon() ? Form::LoadWindowIcon() : QIcon());
  requestsDark_ = Fundamentals::ColorScheme.load();
  switch (form_->GetWindowState()) {
    // Setting the state can trigger changeEvent, which writes the resulting state back into the
    // form.
    case FormWindowState::Minimized:
      setWindowState(Qt::WindowMinimized);
      break;
    case FormWindowState::Maximized:
      setWindowState(Qt::WindowMaximized);
      break;
    default:
      setWindowState(Qt::WindowNoState);
      break;
  }
  Fundamentals::SetDarkTitleBar(form_->GetHandle(), Fundamentals::ColorScheme.load());
  SetIconFrame(form_->GetHandle(), form_->ShowIcon());
}

void FormHostWindow::ApplyFlags() {
  // A window without icon gets the dialog frame, which carries none.
  Qt::WindowFlags flags = form_->ShowIcon() ? Qt::Window : Qt::Dialog;
  if (form_->GetFormBorderStyle() == FormBorderStyle::None) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // CustomizeWindowHint turns off Qt's default title-bar set, so a button appears only when its
    // hint is listed here.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form_->MinimizeBox()) flags |= Qt::WindowMinimizeButtonHint;
    if (form_->MaximizeBox()) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (form_->TopMost()) flags |= Qt::WindowStaysOnTopHint;
  // Stopping on equal flags spares a shown window from being hidden and shown again, which would
  // also raise Opened once more.
  if (flags == windowFlags()) return;
  // New flags hide a shown window; it comes back at once.
  const bool visible = isVisible();
  setWindowFlags(flags);
  if (visible) show();
}

void FormHostWindow::ApplyResizable() {
  if (!form_) return;
  const Size minimum = form_->MinimumSize();
  if (form_->GetFormBorderStyle() == FormBorderStyle::Sizable) {
    // Negative minimums are raised to 0, as Qt does not accept them. The maximum is reset too,
    // because an earlier setFixedSize would have pinned both limits.
    setMinimumSize(std::max(0, minimum.Width), std::max(0, minimum.Height));
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Fixed at the form's size (the window's own size where the form gives none).
    QSize target = size();
    const Size client = form_->GetClientSize();
    if (client.Width > 0) target.setWidth(client.Width);
    if (client.Height > 0) target.setHeight(client.Height);
    setFixedSize(target);
  }
}

void FormHostWindow::SetOwnerHandle(QWidget* owner) {
  owner_ = owner;
  // Set even when the owner is null, so a dialog without an owner still gets its first control
  // focused.
  focusPending_ = true;
}

void FormHostWindow::SetNativeOwner() {
  // windowHandle() is null until a native window exists, and winId() forces its creation on both
  // sides. This runs at each opening, so an owner that is already in place is left alone.
  if (!owner_) return;
  (void)winId();
  (void)owner_->winId();
  QWindow* mine = windowHandle();
  QWindow* theirs = owner_->windowHandle();
  if (!mine || !theirs || mine->transientParent() == theirs) return;
  mine->setTransientParent(theirs);
}

void FormHostWindow::SetIconFrame(std::uintptr_t handle, bool showIcon) {
  if (showIcon || handle == 0) return;
  if (!windowIcon().isNull()) setWindowIcon(QIcon());
}

void FormHostWindow::FocusFirstControl() {
  if (!focusPending_ || !form_) return;
  // Cleared before the search, so a form with nothing to focus is not searched again at the next
  // show. The search follows the object tree, not the tab order.
  focusPending_ = false;
  QWidget* target = nullptr;
  for (QWidget* child : form_->findChildren<QWidget*>()) {
    if (child->focusPolicy() != Qt::NoFocus && child->isVisible() && child->isEnabled()) {
      target = child;
      break;
    }
  }
  if (!target) return;
  // The focus is set later from the dispatcher, when the form or control may be gone, hidden or
  // disabled; the guarded pointers let the posted work check again.
  QPointer<QWidget> control(target);
  QPointer<Form> form(form_);
  UiDispatcher::Post(
      [control, form] {
        if (!form || form->IsDisposed() || !control || !control->isVisible() || !control->isEnabled()) return;
        control->setFocus(Qt::OtherFocusReason);
      },
      UiDispatcher::Priority::Input, this);
}

void FormHostWindow::CenterOnScreen() {
  QScreen* screen = this->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The area's origin is added so that the result lands on the right screen: with an area starting
  // at x = 1920 and 1920 wide, a 600 wide window goes to 1920 + 660 = 2580.
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void FormHostWindow::OnOpened() {
  requestsDark_ = Fundamentals::ColorScheme.load();
  const std::uintptr_t handle = form_ ? form_->GetHandle() : 0;
  Fundamentals::SetDarkTitleBar(handle, Fundamentals::ColorScheme.load());
  if (form_) SetIconFrame(handle, form_->ShowIcon());
  SetNativeOwner();
  FocusFirstControl();
  Opened.Raise(*this);
}

void FormHostWindow::closeEvent(QCloseEvent* event) {
  if (closedRaised_ || !form_) {
    event->accept();
    return;
  }
  if (form_->RaiseFormClosing()) {
    event->ignore();
    return;
  }
  event->accept();
  // A closing handler that waited on a box may find the window closed meanwhile by another close.
  if (closedRaised_) return;
  // Set before the handlers run, so a close requested from inside one of them is accepted at the
  // top without raising the events twice.
  closedRaised_ = true;
  // Still on screen here, so FormClosed handlers can read the window's position.
  form_->RaiseFormClosed();
  Closed.Raise(*this);
}

void FormHostWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows come from the window system, for example on restoring a minimized window,
  // and do not count as an opening.
  if (event->spontaneous()) return;
  // Centring happens at the first show only; a later one keeps the place the user has chosen.
  if (!opened_ && form_ && form_->GetStartPosition() == FormStartPosition::CenterScreen) CenterOnScreen();
  opened_ = true;
  OnOpened();
}

void FormHostWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !form_) return;
  const Qt::WindowStates state = windowState();
  // Qt keeps these states as combinable bits, and a minimized window can still carry the maximized
  // one, so minimized is tested first. Full screen is reported as maximized.
  if (state & Qt::WindowMinimized) {
    form_->windowState_ = FormWindowState::Minimized;
  } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    form_->windowState_ = FormWindowState::Maximized;
  } else {
    form_->windowState_ = FormWindowState::Normal;
  }
}

}  // namespace astrovane::forms
