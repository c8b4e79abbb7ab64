#pragma once
// Small helpers the accessory panels and the dome dialogs share.
#include <functional>

#include <QString>

#include "core/ProgramState.h"

namespace astrovane::forms {
class Form;
}

namespace astrovane::accessories {

// The language index picks the text: 1 Chinese, anything else English.
inline bool ChineseSelected() { return Fundamentals::LanguageIndex.load() == 1; }
inline QString PickText(const char* english, const char* chinese) {
  return QString::fromUtf8(ChineseSelected() ? chinese : english);
}

// The window that shows the device pages withdraws a panel's page through this, when the panel finds
// its device gone (the main window installs it; it disposes the panel). Without one, or when the panel
// is still open afterwards, the panel closes itself.
using PageWithdrawer = std::function<void(forms::Form& panel)>;
void SetPageWithdrawer(PageWithdrawer withdrawer);
// Runs the installed withdrawer (exceptions are the caller's), then closes the panel when it is open.
void WithdrawPanel(forms::Form& panel);

// The UI-thread check of the window layer.
bool OnUiThread();

}  // namespace astrovane::accessories
