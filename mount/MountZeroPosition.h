#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include <QPointer>
#include <QTimer>

#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/SingleWindow.h"
#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
}

namespace astrovane {

// The "Zero Position" window: slew to the mount's zero position, take the current position as zero, or
// let the mount search it. Each button queues one command and closes the window. Modeless, one at a
// time; the Mount tab opens it with MountZeroPosition::Open.
class MountZeroPosition : public forms::SingleWindow {
 public:
  MountZeroPosition();
  ~MountZeroPosition() override;

  static constexpr const char* kWindowKind = "MountZeroPosition";
  // The Mount tab's zero-position button: a new window when none is open, otherwise the open one
  // back to its normal state and to the front. The window is freed once closed.
  static MountZeroPosition& Open();
  // Whether a window of the class is open (from construction until it has closed).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  // The language the window's texts are written in (99: none yet).
  static inline std::atomic<int> AppliedLanguage{99};

  // Texts of the current language, when it changed since the last time.
  void RefreshTexts();

 private:
  static const forms::DesignerControl kLayout[];

  void QueueAndClose(const std::string& command);
  void OnFormClosed();

  forms::Button* buttonGoto_ = nullptr;
  forms::Button* buttonSetCurrent_ = nullptr;
  forms::Button* buttonSearchZero_ = nullptr;
  std::vector<forms::BoundRow> captions_;
};

}  // namespace astrovane
