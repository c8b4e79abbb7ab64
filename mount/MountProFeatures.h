#pragma once
#include <atomic>

#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
}

namespace astrovane::mount {

// The pro features window: starts the calibration of the RA or Dec axis encoder in the mount.
class MountProFeatures : public MountWindow {
 public:
  MountProFeatures();

  // The Mount tab's PEC / pro features button opens this kind, made by Make, for models with encoders.
  static constexpr const char* kWindowKind = "MountProFeatures";
  static forms::Form* Make() { return new MountProFeatures(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};

 protected:
  void ApplyLanguage(int language) override;

 private:
  void buttonCalibrateRAEncoder_Click();
  void buttonCalibrateDecEncoder_Click();

  static const forms::DesignerControl kLayout[];

  forms::Button* buttonCalibrateRAEncoder_ = nullptr;
  forms::Button* buttonCalibrateDecEncoder_ = nullptr;
};

}  // namespace astrovane::mount
