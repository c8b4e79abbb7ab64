#pragma once
// Small helpers the accessory panels and the dome dialogs share.
#include <functional>
#include <string>

class QTimer;

namespace astrovane::forms {
class Form;
}

namespace astrovane::accessories {

// The window that shows the device pages withdraws a panel's page through this, when the panel finds
// its device gone (the main window installs it; it disposes the panel). Without one, or when the panel
// is still open afterwards, the panel closes itself.
using PageWithdrawer = std::function<void(forms::Form& panel)>;
void SetPageWithdrawer(PageWithdrawer withdrawer);
// Runs the installed withdrawer (exceptions are the caller's), then closes the panel when it is open.
void WithdrawPanel(forms::Form& panel);

// The UI-thread check of the window layer.
bool OnUiThread();

// Runs work on the UI thread: at once when called there, else posted (and dropped when the form is gone
// by then). What the work throws is dropped: a display that fails is redone by the next refresh.
void RunOnUiThread(forms::Form& form, std::function<void()> work);

// Starts timer as a one-shot of intervalMs on the UI thread; after each tick's refresh it is started
// again while the form is open and more() holds, so ticks never overlap and end with the form.
void StartRefreshTimer(QTimer& timer, forms::Form& form, int intervalMs, std::function<void()> refresh,
                       std::function<bool()> more);

}  // namespace astrovane::accessories
