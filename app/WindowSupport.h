#pragma once
#include <atomic>
#include <functional>

#include <QPointer>
#include <QTimer>

#include "core/FailureLog.h"
#include "forms/Form.h"
#include "forms/ModelessWindows.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"

// What the modeless windows of the program share: one window of a class at a time, and the refresh
// timer that re-arms itself after each tick.
namespace astrovane::app {

// The window of class W in slot while open is set: brought to the front; otherwise a new one, shown.
template <class W>
W* ShowSingleWindow(QPointer<W>& slot, const std::atomic<bool>& open) {
  if (W* window = forms::OpenWindowIn(open.load(), slot)) {
    forms::BringToFront(*window);
    return window;
  }
  return forms::ShowNewWindow(slot);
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

// The frame of a modeless window W of which one is open at a time: the class-wide open flag and window,
// the refresh tick every W::kRefreshMs while open, and the position kept under W::kPositionKeyX/Y.
template <class W>
class SingleWindowForm : public forms::Form {
 public:
  // Opens the window (modeless, no owner) or, when it is open, brings it to the front.
  static W* ShowOrActivate() { return ShowSingleWindow(window_, IsOpen); }
  // Closes the open window, if any.
  static void CloseWindow() { CloseSingleWindow(window_, IsOpen); }
  // Set while a window of the class is open (the guard of the tab that opens it).
  static bool IsWindowOpen() { return IsOpen.load(); }
  static W* Window() { return window_; }

  // The class-wide state: one window at a time.
  static inline std::atomic<bool> IsOpen{false};

 protected:
  SingleWindowForm() = default;
  ~SingleWindowForm() override {
    refreshTimer_.stop();
    // A window dropped without closing still frees the class for the next one.
    if (!IsClosed()) IsOpen = false;
  }

  // After the layout is built: themes the window, marks it open and makes the next tick write every
  // text (99 is no language).
  void MarkOpen(std::atomic<int>& textLanguage) {
    forms::ApplyFormTheme(*this);
    IsOpen = true;
    textLanguage = 99;
  }
  // Last step of the constructor: the tick runs the window's method until the window closes.
  void StartRefresh(void (W::*tick)()) {
    forms::StartRefreshTimer(
        refreshTimer_, refreshTimer_, W::kRefreshMs, [this, tick] { (static_cast<W*>(this)->*tick)(); },
        [] { return IsOpen.load(); });
  }
  // The Load handler's work.
  void RestorePosition() { Fundamentals::RestoreFormPosition(*this, W::kPositionKeyX, W::kPositionKeyY); }
  // The FormClosed handler's work: the flag is cleared first so a late tick does not re-arm the timer;
  // the window's own closing work runs between saving the position and stopping the timer.
  void WindowClosed(const std::function<void()>& ownWork = {}) {
    IsOpen = false;
    Fundamentals::SaveFormPosition(*this, W::kPositionKeyX, W::kPositionKeyY);
    if (ownWork) {
      try {
        ownWork();
      } catch (...) {
        Fundamentals::LogFailure("Window close");
      }
    }
    try {
      refreshTimer_.stop();
    } catch (...) {
      Fundamentals::LogFailure("Window refresh timer stop");
    }
  }

 private:
  static inline QPointer<W> window_;
  QTimer refreshTimer_;
};

}  // namespace astrovane::app
