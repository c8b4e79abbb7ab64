#include "forms/ButtonBase.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

namespace astrovane::forms {

ButtonBase::ButtonBase(QWidget* parent) : QPushButton(parent) {}

ButtonBase::~ButtonBase() {
  // No MouseUp from here: the handlers belong to the form that is being torn down. A form hides its
  // controls when it closes, and that ends any press first.
  WatchApplication(false);
}

void ButtonBase::RaiseMouseUp() {
  if (!mouseDown_) return;
  mouseDown_ = false;
  WatchApplication(false);
  MouseUp.Raise(*this, MouseEventArgs{});
}

void ButtonBase::OnPointerPressed(QMouseEvent* event) {
  pressLost_ = false;
  QPushButton::mousePressEvent(event);
  // Qt's button ignores the other pointer buttons; they press this one all the same, and keeping the
  // event here keeps its release here too.
  event->accept();
  // A second pointer button pressed during a press belongs to the press that is running: one
  // MouseDown, one MouseUp.
  if (mouseDown_) return;
  mouseDown_ = true;
  WatchApplication(true);
  MouseDown.Raise(*this, MouseEventArgs{});
}

void ButtonBase::OnPointerReleased(QMouseEvent* event) {
  QPointer<ButtonBase> self(this);
  QPushButton::mouseReleaseEvent(event);  // may click, and the click handler may close the window
  if (!self) return;
  event->accept();
  if (pressLost_) {
    if (event->buttons() == Qt::NoButton) pressLost_ = false;
    return;
  }
  RaiseMouseUp();
}

void ButtonBase::OnPointerCaptureLost() {
  if (mouseDown_) pressLost_ = true;
  if (isDown()) setDown(false);
  RaiseMouseUp();
}

void ButtonBase::mousePressEvent(QMouseEvent* event) { OnPointerPressed(event); }

void ButtonBase::mouseReleaseEvent(QMouseEvent* event) { OnPointerReleased(event); }

void ButtonBase::mouseMoveEvent(QMouseEvent* event) {
  // After a lost press Qt's button would take itself down again as the pointer comes back over it.
  if (pressLost_) {
    event->accept();
    return;
  }
  QPushButton::mouseMoveEvent(event);
}

bool ButtonBase::event(QEvent* event) {
  const bool result = QPushButton::event(event);
  switch (event->type()) {
    case QEvent::Hide:
    case QEvent::FocusOut:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
      if (mouseDown_ || isDown()) OnPointerCaptureLost();
      break;
    case QEvent::EnabledChange:
      if (!isEnabled() && (mouseDown_ || isDown())) OnPointerCaptureLost();
      break;
    case QEvent::ActivationChange:
      if (!isActiveWindow() && (mouseDown_ || isDown())) OnPointerCaptureLost();
      break;
    default:
      break;
  }
  return result;
}

bool ButtonBase::eventFilter(QObject* watched, QEvent* event) {
  // While a press runs, a release that Qt hands to any other widget (a popup, a window that took the
  // grab) means this button will not see its own.
  if (event->type() == QEvent::MouseButtonRelease && watched != this && watched->isWidgetType() && mouseDown_) {
    OnPointerCaptureLost();
  }
  return QPushButton::eventFilter(watched, event);
}

void ButtonBase::WatchApplication(bool on) {
  if (on == watchingApplication_) return;
  auto* app = QCoreApplication::instance();
  if (!app) {
    watchingApplication_ = false;
    return;
  }
  if (on) {
    app->installEventFilter(this);
  } else {
    app->removeEventFilter(this);
  }
  watchingApplication_ = on;
}

}  // namespace astrovane::forms
