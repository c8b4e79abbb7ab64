#pragma once
#include <span>

#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class Button;
class Form;
}  // namespace astrovane::forms

namespace astrovane::mount {

// Sync to Target on the Mount tab: after the user confirms, the mount takes the stored target (or a
// solar-system body within 0.1 degree of it) as where it points.
class MountPanelSync {
 public:
  explicit MountPanelSync(forms::Form& tab) : tab_(tab) {}

  // The button sits in the Mount Motion group of the window menu's table.
  static std::span<const forms::DesignerControl> Rows();

  void Setup();
  void ApplyLanguage();

 private:
  static const forms::DesignerControl kRows[];

  void buttonMountSync_Click();

  forms::Form& tab_;
  forms::Button* buttonMountSync = nullptr;
};

}  // namespace astrovane::mount
