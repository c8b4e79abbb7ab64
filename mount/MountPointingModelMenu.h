#pragma once
#include <array>
#include <atomic>
#include <vector>

#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
class Label;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The pointing model window: clears the mount's pointing model and reads its thirteen terms back. The
// read-out of the terms is part of the window but stays hidden.
class MountPointingModelMenu : public MountWindow {
 public:
  MountPointingModelMenu();

  // The Mount tab's advanced model button opens this kind, made by Make.
  static constexpr const char* kWindowKind = "MountPointingModelMenu";
  static forms::Form* Make() { return new MountPointingModelMenu(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};
  // The sentinel of term 12 while the read-back runs.
  static constexpr double kPendingTerm = -999999999.0;

  // Reads the terms back into the read-out; false (after the error message) when term 12 did not come.
  bool DisplayModel();

 protected:
  void ApplyLanguage(int language) override;

 private:
  static constexpr int kTermCount = 13;
  // The two buttons and the hidden read-out (a caption, a value box and a unit per term).
  static const std::vector<forms::DesignerControl>& Layout();
  void buttonClearModel_Click();

  forms::Button* buttonClearModel = nullptr;
  forms::Button* buttonDisplayModel = nullptr;
  std::array<forms::Label*, kTermCount> termLabels_{};
  std::array<forms::TextBox*, kTermCount> termBoxes_{};
  std::array<forms::Label*, kTermCount> termUnits_{};
};

}  // namespace astrovane::mount
