#pragma once
#include <QPushButton>

#include "forms/Event.h"

class QMouseEvent;

namespace astrovane::forms {

// Event data of MouseDown and MouseUp: no values.
struct MouseEventArgs {};

// A push button that reports a pointer press as exactly one MouseDown and, after it, exactly one
// MouseUp. The hold-to-move buttons start a motion on MouseDown and stop it on MouseUp, so MouseUp
// must come whatever ends the press: the release, or the press being lost because the button is
// hidden or disabled, loses the focus, its window is deactivated or blocked by a modal window, or
// another widget takes the release. Dragging out and back in (where Qt raises pressed/released each
// time) changes nothing here.
class ButtonBase : public QPushButton {
  Q_OBJECT

 public:
  explicit ButtonBase(QWidget* parent = nullptr);
  ~ButtonBase() override;

  Event<ButtonBase&, const MouseEventArgs&> MouseDown;
  Event<ButtonBase&, const MouseEventArgs&> MouseUp;
  EventToken AddMouseDown(Event<ButtonBase&, const MouseEventArgs&>::Handler handler) {
    return MouseDown.Add(std::move(handler));
  }
  EventToken AddMouseUp(Event<ButtonBase&, const MouseEventArgs&>::Handler handler) {
    return MouseUp.Add(std::move(handler));
  }

  // True from a pointer press on the button until its MouseUp has been raised.
  bool IsMouseDown() const { return mouseDown_; }

  // Raises MouseUp when a press is pending (and ends it); nothing otherwise.
  void RaiseMouseUp();

 protected:
  // The three pointer steps; each lets Qt's button do its part first.
  virtual void OnPointerPressed(QMouseEvent* event);
  virtual void OnPointerReleased(QMouseEvent* event);
  virtual void OnPointerCaptureLost();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WatchApplication(bool on);

  bool mouseDown_ = false;
  // The press was lost while the pointer button is still held: Qt's button must not take it up again
  // when the pointer moves back over it, nor click on the release.
  bool pressLost_ = false;
  bool watchingApplication_ = false;
};

}  // namespace astrovane::forms
