#pragma once
#include <atomic>
#include <functional>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/FailureLog.h"
#include "forms/Form.h"
#include "forms/ModelessWindows.h"
#include "forms/SingleWindow.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"

// What the modeless windows of the program share: one window of a class at a time, and the refresh
// timer that re-arms itself after each tick.
namespace astrovane::app {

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

// The single window W (forms::SingleWindow) found, opened and closed by its class: its kind
// W::kWindowKind, the refresh tick every W::kRefreshMs while open, and the position kept under
// W::kPositionKeyX/Y.
template <class W>
class SingleWindowForm : public forms::SingleWindow {
 public:
  // Opens the window (modeless, no owner) or, when it is open, brings it to the front.
  static W* ShowOrActivate() { return &forms::ShowOrActivate<W>(); }
  // Closes the open window, if any.
  static void CloseWindow() { forms::OpenWindows::Close(W::kWindowKind); }
  // Whether a window of the class is open (the guard of the tab that opens it).
  static bool IsWindowOpen() { return forms::OpenWindows::IsOpen(W::kWindowKind); }
  static W* Window() { return forms::OpenWindowOf<W>(); }

 protected:
  SingleWindowForm() : forms::SingleWindow(W::kWindowKind, W::kPositionKeyX, W::kPositionKeyY) {}

  // After the layout is built: themes the window and follows the language of its texts, so that the
  // next tick writes every text.
  void MarkOpen(std::atomic<int>& textLanguage) {
    forms::ApplyFormTheme(*this);
    TrackCaptionLanguage(textLanguage);
  }
  // Last step of the constructor: the tick runs the window's method until the window closes.
  void StartRefresh(void (W::*tick)()) {
    StartRefreshTick(W::kRefreshMs, [this, tick] { (static_cast<W*>(this)->*tick)(); });
  }
  // The FormClosed handler's work (the window counts as closed already, so a late tick does not re-arm
  // the timer); the window's own closing work runs between saving the position and stopping the timer.
  void WindowClosed(const std::function<void()>& ownWork = {}) {
    SavePosition();
    if (ownWork) {
      try {
        ownWork();
        Fundamentals::ClearFailure("Window close");
      } catch (...) {
        Fundamentals::LogFailure("Window close");
      }
    }
    try {
      StopRefreshTick();
      Fundamentals::ClearFailure("Window refresh timer stop");
    } catch (...) {
      Fundamentals::LogFailure("Window refresh timer stop");
    }
  }
};

}  // namespace astrovane::app
