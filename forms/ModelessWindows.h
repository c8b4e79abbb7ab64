#pragma once
#include <functional>

#include <QPointer>
#include <QTimer>

#include "forms/Form.h"

// What the modeless windows of every window library share: bringing an open window back, showing a new
// one that frees itself once closed, one window of a kind at a time, and the refresh timer that re-arms
// itself after each tick.
namespace astrovane::forms {

// Takes a shown window out of the states in restoreFrom (the others stay), shows it and brings it to the
// front. Nothing when it has no host window.
void BringBack(Form& window, Qt::WindowStates restoreFrom);
// Puts the form back to its normal state (its own property as well, so a later ApplyToHost keeps it),
// shows it in its window and brings it to the front.
void BringToFront(Form& form);

// Shows the form in its own window, modeless and without owner; once it has closed, onClosed runs and the
// form deletes itself.
void ShowModeless(Form& form, std::function<void()> onClosed = {});

// The window kept in slot while it is open: open says so, the window is still there and has not closed.
// Null otherwise.
template <class W>
W* OpenWindowIn(bool open, const QPointer<W>& slot) {
  return open && slot && !slot->IsClosed() ? slot.data() : nullptr;
}

// A new window of class W, kept in slot and shown modeless; once it has closed, onClosed gets it.
template <class W>
W* ShowNewWindow(QPointer<W>& slot, std::function<void(W&)> onClosed = {}) {
  auto* window = new W();
  slot = window;
  std::function<void()> closed;
  if (onClosed) closed = [window, onClosed = std::move(onClosed)] { onClosed(*window); };
  ShowModeless(*window, std::move(closed));
  return window;
}

// A one-shot timer: tick runs intervalMs after each start (on context's thread, and never once context
// is gone), and the timer starts again after the tick while again() holds. Ticks never overlap.
void StartRefreshTimer(QTimer& timer, const QObject& context, int intervalMs, std::function<void()> tick,
                       std::function<bool()> again);

}  // namespace astrovane::forms
