#pragma once
#include <atomic>

#include "mount/MountWindowSupport.h"

namespace astrovane::mount {

// The pro features window: starts the calibration of the RA or Dec axis encoder in the mount.
class MountProFeatures : public MountWindow {
 public:
  MountProFeatures();

  // The Mount tab's PEC / pro features button makes the window with this for models with encoders.
  static forms::Form* Open() { return new MountProFeatures(); }

  static inline std::atomic<bool> IsOpen{false};
  static inline int CaptionLanguage = 99;

 protected:
  void WriteLanguageTexts(bool chinese) override;

 private:
  void buttonCalibrateRAEncoder_Click();
  void buttonCalibrateDecEncoder_Click();
};

}  // namespace astrovane::mount
