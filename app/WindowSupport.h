#pragma once
#include <atomic>
#include <functional>

#include <QPointer>
#include <QTimer>

#include "forms/Form.h"
#include "forms/UiDispatcher.h"

// What the modeless windows of the program share: one window of a class at a time, and the refresh
// timer that re-arms itself after each tick.
namespace astrovane::app {

// Restores a minimised window and brings it to the front.
void BringToFront(forms::Form& form);
// Shows the form in its own window, modeless and without owner; the form deletes itself once closed.
void ShowModeless(forms::Form& form);

// The window of class W in slot while open is set: brought to the front; otherwise a new one, shown.
template <class W>
W* ShowSingleWindow(QPointer<W>& slot, const std::atomic<bool>& open) {
  if (open.load() && slot && !slot->IsClosed()) {
    BringToFront(*slot);
    return slot;
  }
  auto* window = new W();
  slot = window;
  ShowModeless(*window);
  return window;
}

// Closes the window in slot when it is open.
template <class W>
void CloseSingleWindow(QPointer<W>& slot, const std::atomic<bool>& open) {
  if (open.load() && slot) slot->Close();
}

// Off the UI thread: posts the window's method to the UI thread (a failed post is dropped) and gives
// true; on the UI thread: false, and the caller goes on itself.
template <class W>
bool PostedToUiThread(W* window, void (W::*method)()) {
  if (forms::UiDispatcher::IsUiThread()) return false;
  QPointer<W> self(window);
  forms::Form::BeginInvoke([self, method] {
    if (self) (self.data()->*method)();
  });
  return true;
}

// A one-shot timer on the UI thread: tick runs intervalMs after each start, and the timer starts again
// after the tick as long as open is set, so ticks never overlap and stop once the window has closed.
void StartRefreshTimer(QTimer& timer, int intervalMs, const std::atomic<bool>& open, std::function<void()> tick);

}  // namespace astrovane::app
