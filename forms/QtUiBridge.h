#pragma once
#include "core/ui/UiBridge.h"

namespace astrovane::forms {

// The core's way to the UI on Qt: posts work to the UI thread and shows message boxes there.
// Form::EnsureApplicationInitialized installs it when the toolkit is set up.
class QtUiBridge : public ui::UiBridge {
 public:
  PostResult Post(std::function<void()> work) override;
  bool IsUiThread() const override;
  // A plain modal box (OK, or OK and Cancel for a question) over the active window; with a countdown it
  // closes itself, answering as if closed another way.
  int ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) override;
};

}  // namespace astrovane::forms
