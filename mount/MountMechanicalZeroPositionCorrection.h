#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class ComboBox;
}

namespace astrovane::mount {

// The mechanical zero position correction window: the user moves the mount onto its mechanical zero
// with the nine motion buttons and a rate list, then confirms, which sends ":SZC#".
class MountMechanicalZeroPositionCorrection : public MountWindow {
 public:
  // The manual-motion handlers that the window moves the mount with, so that pressing, releasing and
  // stopping behave exactly as on the Mount tab. A handler left empty does nothing, except that a
  // chosen rate is then sent as it is.
  struct MotionHandlers {
    std::function<void(QWidget& window)> wireMotionButtons;  // the nine buttons, found by designer name
    std::function<void()> rateListOpened;                    // the rate list's drop-down handler
    std::function<void()> sendCenteringRate;                 // sends the shared centering-rate index
    std::function<void(std::int64_t now)> rateListClosed;    // notes the time of the last rate choice
  };

  // With the Mount tab's handlers (MountPanel::ManualMotionHandlers).
  MountMechanicalZeroPositionCorrection();
  explicit MountMechanicalZeroPositionCorrection(MotionHandlers motion);

  // The Mount tab's offer after a zero search opens this kind, made by Make.
  static constexpr const char* kWindowKind = "MountMechanicalZeroPositionCorrection";
  static forms::Form* Make() { return new MountMechanicalZeroPositionCorrection(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline int CaptionLanguage = 99;

 protected:
  void WriteLanguageTexts(bool chinese) override;
  void OnLoad(const forms::EventArgs& e) override;
  void OnDpiChanged(const forms::DpiChangedEventArgs& e) override;

 private:
  void LoadButtonImages();
  void comboBoxCenteringRate_SelectedIndexChanged();

  MotionHandlers motion_;
  forms::ComboBox* comboBoxCenteringRate = nullptr;
  int storedDpi_ = 0;
};

}  // namespace astrovane::mount
