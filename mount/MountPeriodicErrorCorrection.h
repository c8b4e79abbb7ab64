#pragma once
#include <atomic>

#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
class GroupBox;
class Label;
class RadioButton;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The periodic error correction window: whether the mount's periodic-error data are complete, playback
// on or off, and a recording over one worm turn watched until the mount reports it complete or it
// times out. The recording state lives in the shared mount status, so it outlives the window.
class MountPeriodicErrorCorrection : public MountWindow {
 public:
  MountPeriodicErrorCorrection();

  // The Mount tab's PEC / pro features button opens this kind, made by Make, for models with PEC.
  static constexpr const char* kWindowKind = "MountPeriodicErrorCorrection";
  static forms::Form* Make() { return new MountPeriodicErrorCorrection(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};
  static inline int RecordTimeoutSeconds = 0;

 protected:
  void ApplyLanguage(int language) override;
  void WriteLiveTexts() override;

 private:
  void ReadDataIntegrity();
  void buttonStartRecord_Click();
  void buttonStopRecord_Click();
  void buttonConfirm_Click();
  void CenterInRecordGroup(forms::Label& label);

  static const forms::DesignerControl kLayout[];

  forms::Label* labelPeriodicErrorDataIntegrity = nullptr;
  forms::Label* labelPeriodicErrorDataIntegrityValue = nullptr;
  forms::GroupBox* groupBoxPeriodicErrorCorrectionDataPlayback = nullptr;
  forms::GroupBox* groupBoxRecordPeriodicError = nullptr;
  forms::RadioButton* radioButtonPlaybackDisabled = nullptr;
  forms::RadioButton* radioButtonPlaybackEnabled = nullptr;
  forms::Button* buttonConfirm = nullptr;
  forms::Button* buttonStartRecord = nullptr;
  forms::Button* buttonStopRecord = nullptr;
  forms::Label* labelElapsed = nullptr;
  forms::Label* labelElapsedValue = nullptr;
};

}  // namespace astrovane::mount
