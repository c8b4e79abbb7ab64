#pragma once
#include <utility>

#include "mount/MountManualMotion.h"
#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
class ComboBox;
class GroupBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The mechanical zero position correction window: the user moves the mount onto its mechanical zero
// with the nine motion buttons and a rate list, then confirms, which sends ":SZC#".
class MountMechanicalZeroPositionCorrection : public MountWindow {
 public:
  // The manual-motion handlers that the window moves the mount with, so that pressing, releasing and
  // stopping behave exactly as on the Mount tab.
  using MotionHandlers = ManualMotionHandlers;

  // With the Mount tab's handlers (MountManualMotion::Handlers).
  MountMechanicalZeroPositionCorrection();
  explicit MountMechanicalZeroPositionCorrection(MotionHandlers motion);

  // The Mount tab's offer after a zero search opens this kind, made by Make.
  static constexpr const char* kWindowKind = "MountMechanicalZeroPositionCorrection";
  static forms::Form* Make() { return new MountMechanicalZeroPositionCorrection(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};

 protected:
  void ApplyLanguage(int language) override;
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void LoadButtonImages();
  void comboBoxCenteringRate_SelectedIndexChanged();
  // The nine motion buttons, the arrows in the order of Arrow.
  MotionButtons Buttons() const;

  static const forms::DesignerControl kLayout[];

  MotionHandlers motion_;
  forms::GroupBox* groupBoxManualMovement_ = nullptr;
  forms::Button* buttonUpLeft_ = nullptr;
  forms::Button* buttonUp_ = nullptr;
  forms::Button* buttonUpRight_ = nullptr;
  forms::Button* buttonLeft_ = nullptr;
  forms::Button* buttonStop_ = nullptr;
  forms::Button* buttonRight_ = nullptr;
  forms::Button* buttonDownLeft_ = nullptr;
  forms::Button* buttonDown_ = nullptr;
  forms::Button* buttonDownRight_ = nullptr;
  forms::ComboBox* comboBoxCenteringRate = nullptr;
  forms::Button* buttonConfirmCorrection_ = nullptr;
  int storedDpi_ = 0;
};

}  // namespace astrovane::mount
