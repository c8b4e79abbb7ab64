#pragma once
#include <atomic>
#include <vector>

#include "forms/DesignerLayout.h"
#include "forms/SingleWindow.h"

namespace astrovane::forms {
class Button;
class Label;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane::accessories {

// The dome settings dialog: the names of the two shutter parts (dome types 2 and 6), kept in the mount
// store and shown in the Dome page's captions. Modeless and single: DomePanel opens it.
class DomeSettings : public forms::SingleWindow {
 public:
  static constexpr const char* kWindowKind = "DomeSettings";
  DomeSettings();
  ~DomeSettings() override;

  void RefreshTexts();

  static inline std::atomic<int> LastAppliedLanguage{99};

 private:
  void buttonConfirm_Click();
  void DomeSettings_FormClosed();

  static const forms::DesignerControl kLayout[];
  std::vector<forms::BoundRow> captions_;

  forms::Label* labelDomeStatus_ = nullptr;
  forms::TextBox* labelName1_ = nullptr;
  forms::Label* label1_ = nullptr;
  forms::TextBox* labelName2_ = nullptr;
  forms::Button* buttonConfirm_ = nullptr;
};

}  // namespace astrovane::accessories
