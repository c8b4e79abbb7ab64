#include "accessories/PanelSupport.h"

#include <mutex>

#include "forms/Form.h"
#include "forms/UiDispatcher.h"

namespace astrovane::accessories {
namespace {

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
    withdrawer = Withdrawer();
  }
  if (withdrawer) withdrawer(panel);
  if (!panel.IsClosed()) panel.Close();
}

bool OnUiThread() { return forms::UiDispatcher::IsUiThread(); }

}  // namespace astrovane::accessories
