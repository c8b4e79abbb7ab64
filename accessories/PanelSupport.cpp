/*
 * Gives panels one process-wide withdrawer, UI work that cannot throw into its caller, and a
 * refresh timer tied to a form's life. Failures of UI work are logged under the form's own place
 * name, and the next success there clears them.
 */
#include "accessories/PanelSupport.h"

#include <mutex>

#include <QTimer>

#include "core/FailureLog.h"
#include "core/ProgramState.h"
#include "forms/Form.h"
#include "forms/ModelessWindows.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"

namespace astrovane::accessories {
namespace {

// Built on first use, so a call during another file's static initialisation still finds a live
// mutex.
std::mutex& WithdrawerMutex() {
  static std::mutex mutex;
  return mutex;
}

PageWithdrawer& Withdrawer() {
  static PageWithdrawer withdrawer;
  return withdrawer;
}

}  // namespace

void SetPageWithdrawer(PageWithdrawer withdrawer) {
  std::lock_guard lock(WithdrawerMutex());
  Withdrawer() = std::move(withdrawer);
}

void WithdrawPanel(forms::Form& panel) {
  PageWithdrawer withdrawer;
  {
    std::lock_guard lock(WithdrawerMutex());
    // Copied under the lock but called after its release, so a withdrawer that itself calls
    // SetPageWithdrawer does not deadlock.
    withdrawer = Withdrawer();
  }
  if (withdrawer) withdrawer(panel);
  if (!panel.IsClosed()) panel.Close();
}

bool OnUiThread() { return forms::UiDispatcher::IsUiThread(); }

void RunOnUiThread(forms::Form& form, std::function<void()> work) {
  // Runs on the UI thread only, where the form is alive and its name may be read.
  const auto guarded = [target = &form](const std::function<void()>& run) {
    const std::string place = forms::WindowPlace(*target, "UI work");
    try {
      run();
      Fundamentals::ClearFailure(place);
    } catch (...) {
      Fundamentals::LogFailure(place);
    }
  };
  if (OnUiThread())
    guarded(work);
  else
    forms::Form::BeginInvoke([guarded, work = std::move(work)] { guarded(work); }, &form);
}

void StartRefreshTimer(QTimer& timer, forms::Form& form, int intervalMs, std::function<void()> refresh,
                       std::function<bool()> more) {
  // The form is captured by reference, and its closing ends the refresh even while more() still
  // returns true.
  forms::StartRefreshTimer(timer, form, intervalMs, std::move(refresh),
                           [&form, more = std::move(more)] { return more() && !form.IsClosed(); });
}

}  // namespace astrovane::accessories
