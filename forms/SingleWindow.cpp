#include "forms/SingleWindow.h"

#include "forms/ModelessWindows.h"
#include "forms/WindowHelpers.h"

namespace astrovane::forms {

SingleWindow::SingleWindow(std::string kind, std::string positionKeyX, std::string positionKeyY)
    : kind_(std::move(kind)), positionKeyX_(std::move(positionKeyX)), positionKeyY_(std::move(positionKeyY)) {
  OpenWindows::Keep(kind_, *this);
}

SingleWindow::~SingleWindow() { refreshTimer_.stop(); }

void SingleWindow::StartRefreshTick(int intervalMs, std::function<void()> tick, std::function<bool()> again) {
  if (!again) again = [this] { return !IsClosed(); };
  StartRefreshTimer(refreshTimer_, refreshTimer_, intervalMs, std::move(tick), std::move(again));
}

void SingleWindow::RestorePosition() { Fundamentals::RestoreFormPosition(*this, positionKeyX_, positionKeyY_); }

void SingleWindow::SavePosition() { Fundamentals::SaveFormPosition(*this, positionKeyX_, positionKeyY_); }

}  // namespace astrovane::forms
