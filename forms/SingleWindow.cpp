/*
 * Binds a window to its kind, its two position keys and a caption language. The constructor
 * registers the window, and the position methods hand the keys on. The language lives in the
 * caller's atomic, held by pointer, so it must outlive its use here.
 */
#include "forms/SingleWindow.h"

#include "forms/CaptionLanguage.h"
#include "forms/ModelessWindows.h"
#include "forms/WindowHelpers.h"

namespace astrovane::forms {

SingleWindow::SingleWindow(std::string kind, std::string positionKeyX, std::string positionKeyY)
    : kind_(std::move(kind)), positionKeyX_(std::move(positionKeyX)), positionKeyY_(std::move(positionKeyY)) {
  OpenWindows::Keep(kind_, *this);
}

SingleWindow::~SingleWindow() { refreshTimer_.stop(); }

void SingleWindow::StartRefreshTick(int intervalMs, std::function<void()> tick, std::function<bool()> again) {
  // Without a condition of the caller's, ticking goes on until the window is closed.
  if (!again) again = [this] { return !IsClosed(); };
  StartRefreshTimer(refreshTimer_, refreshTimer_, intervalMs, std::move(tick), std::move(again));
}

void SingleWindow::RestorePosition() { Fundamentals::RestoreFormPosition(*this, positionKeyX_, positionKeyY_); }

void SingleWindow::SavePosition() { Fundamentals::SaveFormPosition(*this, positionKeyX_, positionKeyY_); }

void SingleWindow::KeepPosition() { KeepFormPosition(*this, positionKeyX_, positionKeyY_); }

void SingleWindow::TrackCaptionLanguage(std::atomic<int>& captionLanguage) {
  // Set first, because ForgetCaptionLanguage does nothing while the pointer is null.
  captionLanguage_ = &captionLanguage;
  ForgetCaptionLanguage();
}

void SingleWindow::ForgetCaptionLanguage() {
  // The qualifier reaches the free function, which this member's name would hide.
  if (captionLanguage_) forms::ForgetCaptionLanguage(*captionLanguage_);
}

std::optional<int> SingleWindow::TakeLanguageChange() {
  if (!captionLanguage_) return std::nullopt;
  return forms::TakeLanguageChange(*captionLanguage_);
}

}  // namespace astrovane::forms
