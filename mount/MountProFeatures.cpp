/*
 * Offers one button for each axis encoder; a click queues the calibration command and closes the
 * window without waiting here for a result. The constructor builds the layout first, because that
 * fills the button pointers which the signal connections and the enabling then use. Both enabled
 * states come from the shared mount status. Only the RA path can stop to ask the user something
 * first.
 */
#include "mount/MountProFeatures.h"

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/link/LinkState.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/WindowLife.h"

namespace astrovane::mount {

using forms::Row;

const forms::DesignerControl MountProFeatures::kLayout[] = {
    forms::TitleRow("Pro Features", "专业功能"),
    Row<&MountProFeatures::buttonCalibrateRAEncoder_>("buttonCalibrateRAEncoder", 14, 14, 236, 42,
                                                      "Calibrate Encoder of RA axis", "校准RA轴的码盘"),
    Row<&MountProFeatures::buttonCalibrateDecEncoder_>("buttonCalibrateDecEncoder", 14, 66, 236, 42,
                                                       "Calibrate Encoder of Dec axis", "校准Dec轴的码盘"),
};

MountProFeatures::MountProFeatures() : MountWindow(kWindowKind, CaptionLanguage) {
  BuildLayout(kLayout, *this);
  SetClientSize(264, 121);
  QObject::connect(buttonCalibrateRAEncoder_, &QPushButton::clicked, this, [this] { buttonCalibrateRAEncoder_Click(); });
  QObject::connect(buttonCalibrateDecEncoder_, &QPushButton::clicked, this, [this] { buttonCalibrateDecEncoder_Click(); });
  // Read once: the buttons keep their state for the life of the window.
  buttonCalibrateRAEncoder_->setEnabled(SharedMountStatus().HasRaEncoder.load());
  // A mount without this encoder leaves the button disabled, so its click handler needs no check
  // of its own.
  buttonCalibrateDecEncoder_->setEnabled(SharedMountStatus().HasDecEncoder.load());
  ApplyTheme();
  StartRefresh();
}

void MountProFeatures::ApplyLanguage(int language) {
  MountWindow::ApplyLanguage(language);
  ApplyToHost();
}

void MountProFeatures::buttonCalibrateRAEncoder_Click() {
  const int model = Fundamentals::MountModelCode.load();
  // Only models 27 and 29 ask for the zero position first; for the others the calibration is
  // queued at once.
  if (model == 27 || model == 29) {
    const bool chinese = IsChinese();
    // Created before the question, because the window may be gone by the time the answer arrives.
    const forms::FormAlive alive(*this);
    const int answer = AskOkCancel(ByLanguage(chinese, "Confirm", "确认"),
                                   ByLanguage(chinese, "Move your mount to zero position, then click Confirm.",
                                              "请先将赤道仪移动到零位,再按下确认按钮"));
    // A window closed while the question was open calibrates nothing.
    if (!alive || answer != ui::kAnswerOk) return;
    // Queued ahead of the calibration, which on these models starts from the position the user has
    // just confirmed.
    QueueMountCommand(mountcmd::SetZeroPosition());
  }
  QueueMountCommand(mountcmd::CalibrateRightAscensionEncoder());
  Close();
}

void MountProFeatures::buttonCalibrateDecEncoder_Click() {
  QueueMountCommand(mountcmd::CalibrateDeclinationEncoder());
  Close();
}

}  // namespace astrovane::mount
