/*
 * Shows whether the mount's periodic error data are complete, switches playback on or off, and
 * starts, watches and stops a recording. The buttons only queue commands and set flags in the
 * shared mount status; the refresh reads those flags in WriteLiveTexts, which enables the
 * controls, counts the seconds and decides when a recording has succeeded or timed out. Since that
 * watching is done there, a running recording is brought to its end only while a window is
 * refreshing. The constructor must build the layout before it touches a control, and asks for the
 * data state before the refresh starts.
 */
#include "mount/MountPeriodicErrorCorrection.h"

#include <cmath>
#include <limits>

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/WindowLife.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/RadioButton.h"
#include "platform/Clock.h"

namespace astrovane::mount {

using forms::Row;
using Window = MountPeriodicErrorCorrection;

namespace {
// The group names serve twice, as the name of the group's own row and as the parent given in the
// rows inside it, so both uses must stay the same text.
constexpr const char* kPlaybackGroup = "groupBoxPeriodicErrorCorrectionDataPlayback";
constexpr const char* kRecordGroup = "groupBoxRecordPeriodicError";
// Whether the mount's data are complete: the refresh writes it.
constexpr forms::Caption kComplete{"Complete.", "完整."};
constexpr forms::Caption kIncomplete{"Incomplete.", "不完整."};
}  // namespace

// clang-format off
const forms::DesignerControl MountPeriodicErrorCorrection::kLayout[] = {
    forms::TitleRow("Periodic Error Correction", "周期误差校正"),
    Row<&Window::labelPeriodicErrorDataIntegrity>("labelPeriodicErrorDataIntegrity", 12, 14, 222, 24, "Periodic Error Data Integrity:", "周期误差数据完整性:"),
    Row<&Window::labelPeriodicErrorDataIntegrityValue>("labelPeriodicErrorDataIntegrityValue", 236, 14, 100, 24, kIncomplete.english),
    Row<&Window::groupBoxPeriodicErrorCorrectionDataPlayback>(kPlaybackGroup, 12, 48, 320, 140, "Periodic Error Correction Playback", "周期误差校正回放"),
    Row<&Window::radioButtonPlaybackDisabled>("radioButtonPlaybackDisabled", 14, 28, 290, 27, "Playback Disabled", "禁用回放", kPlaybackGroup),
    Row<&Window::radioButtonPlaybackEnabled>("radioButtonPlaybackEnabled", 14, 60, 290, 27, "Playback Enabled", "启用回放", kPlaybackGroup),
    Row<&Window::buttonConfirm>("buttonConfirm", 14, 96, 292, 34, "Confirm", "确认", kPlaybackGroup),
    Row<&Window::groupBoxRecordPeriodicError>(kRecordGroup, 12, 198, 320, 172, "Record Periodic Error Data", "录制周期误差数据"),
    Row<&Window::buttonStartRecord>("buttonStartRecord", 14, 28, 292, 34, "Start Record Periodic Error", "开始录制周期误差数据", kRecordGroup),
    Row<&Window::buttonStopRecord>("buttonStopRecord", 14, 70, 292, 34, "Stop Record Periodic Error", "停止录制周期误差数据", kRecordGroup),
    Row<&Window::labelElapsed>("labelElapsed", 30, 112, 260, 24, "Periodic Error Data Record Elapsed:", "录制周期误差数据已经历:", kRecordGroup),
    Row<&Window::labelElapsedValue>("labelElapsedValue", 110, 138, 100, 24, "0 s", "0 秒", kRecordGroup),
};
// clang-format on

namespace {

// Start time stored while nothing records. Being the largest value, it makes any elapsed time
// computed from it negative, which WriteLiveTexts turns into 0.
constexpr std::int64_t kNoRecording = std::numeric_limits<std::int64_t>::max();

}  // namespace

MountPeriodicErrorCorrection::MountPeriodicErrorCorrection()
    : MountWindow(kWindowKind, CaptionLanguage) {
  BuildLayout(kLayout, *this);
  labelElapsed->setAlignment(Qt::AlignCenter);
  labelElapsedValue->setAlignment(Qt::AlignCenter);
  SetClientSize(344, 381);

  QObject::connect(buttonStartRecord, &QPushButton::clicked, this, [this] { buttonStartRecord_Click(); });
  QObject::connect(buttonStopRecord, &QPushButton::clicked, this, [this] { buttonStopRecord_Click(); });
  QObject::connect(buttonConfirm, &QPushButton::clicked, this, [this] { buttonConfirm_Click(); });

  // The limit is the worm period plus 5 percent, rounded up to whole seconds: a period of 430 s
  // gives 451.5, so 452. It is worked out once per opening and keeps that value if the period
  // changes later.
  RecordTimeoutSeconds = static_cast<int>(std::ceil(SharedMountStatus().WormPeriodSeconds.load() * 1.05));
  ApplyTheme();
  ReadDataIntegrity();
  StartRefresh();
}

// Stores -1 as "no answer yet" before asking, so that an older value cannot end the wait at once.
// If no answer comes in time the -1 stays, and the window treats it like incomplete data, because
// only 1 counts as complete.
void MountPeriodicErrorCorrection::ReadDataIntegrity() {
  MountStatus& s = SharedMountStatus();
  s.PecDataIntegrity.store(-1);
  QueryWithWait(mountcmd::GetPecDataIntegrity(), [&s] { return s.PecDataIntegrity.load() != -1; }, QueryTimeouts().queryMs.load());
}

void MountPeriodicErrorCorrection::ApplyLanguage(int language) {
  MountWindow::ApplyLanguage(language);
  ApplyToHost();
  // The value follows its caption, whose width depends on the language.
  labelPeriodicErrorDataIntegrityValue->move(
      labelPeriodicErrorDataIntegrity->x() + labelPeriodicErrorDataIntegrity->sizeHint().width() + 8,
      labelPeriodicErrorDataIntegrityValue->y());
  for (auto* group : findChildren<forms::GroupBox*>()) group->UpdateColors();
}

// Keeps the label's height position and changes only x: in a group 320 wide, a label 260 wide goes
// to 30 and one 100 wide to 110.
void MountPeriodicErrorCorrection::CenterInRecordGroup(forms::Label& label) {
  label.move((groupBoxRecordPeriodicError->width() - label.width()) / 2, label.y());
}

// One refresh pass. Controls are set from the shared status first; then, while recording, the
// elapsed time is checked against the worm period and the timeout. Both endings return early,
// after their own message.
void MountPeriodicErrorCorrection::WriteLiveTexts() {
  MountStatus& s = SharedMountStatus();
  const bool chinese = IsChinese();
  CenterInRecordGroup(*labelElapsed);
  const int status = s.MountState.load();
  const bool recording = s.PecRecording.load();
  buttonConfirm->setEnabled(s.PecDataIntegrity.load() == 1);
  // Disabling the group also disables what is inside it, so Confirm can be used only with complete
  // data and a mount state of 1 or 5.
  groupBoxPeriodicErrorCorrectionDataPlayback->setEnabled(status == 1 || status == 5);
  buttonStartRecord->setEnabled((status == 1 || status == 3 || status == 5) && !recording);
  labelElapsed->setEnabled(recording);
  labelElapsedValue->setEnabled(recording);
  buttonStopRecord->setEnabled(recording);
  labelPeriodicErrorDataIntegrityValue->SetText((s.PecDataIntegrity.load() == 1 ? kComplete : kIncomplete)
                                                    .In(chinese ? 1 : 0));
  if (recording) {
    std::int64_t elapsed = (CurrentJulianMilliseconds() - s.PecRecordStartMs.load()) / 1000;
    if (elapsed < 0) elapsed = 0;
    // Overrides the enabling above: stopping becomes possible only after the first full second.
    buttonStopRecord->setEnabled(elapsed >= 1);
    // The mount is asked only once a full worm period has passed, and then on each pass until it
    // reports 1 or the limit is exceeded. With a period of 430 s and a limit of 452 s, asking
    // begins at 431 and the recording is given up at 453.
    if (static_cast<double>(elapsed) > s.WormPeriodSeconds.load()) {
      s.PecRecordState.store(-1);
      QueryWithWait(mountcmd::GetPecRecordState(), [&s] { return s.PecRecordState.load() != -1; }, QueryTimeouts().queryMs.load());
      if (s.PecRecordState.load() == 1) {
        // The shared state is settled before the message appears, so a refresh that runs while the
        // message is open no longer finds a recording and cannot report the same ending twice.
        s.PecRecording.store(false);
        s.PecRecordStartMs.store(kNoRecording);
        s.PecDataIntegrity.store(1);
        labelElapsedValue->SetText(QString::number(elapsed) + ByLanguage(chinese, " s", " 秒"));
        CenterInRecordGroup(*labelElapsedValue);
        // The window may be closed while the message is open, so its members may be used
        // afterwards only if it is still alive.
        const forms::FormAlive alive(*this);
        Fundamentals::ShowMessage(ByLanguage(chinese, "Hint", "提示信息"),
                                  ByLanguage(chinese, "Record periodic error data succeed!", "录制周期误差数据成功!"));
        if (alive) ApplyTheme();
        return;
      }
      // Reached when the answer was not 1 or did not come. The mount is told to stop, the data
      // count as incomplete, and the shown time is cut back to the limit.
      if (elapsed > RecordTimeoutSeconds) {
        s.PecRecording.store(false);
        s.PecRecordStartMs.store(kNoRecording);
        QueueMountCommand(mountcmd::SetPecRecording(false));
        s.PecDataIntegrity.store(0);
        elapsed = RecordTimeoutSeconds;
        labelElapsedValue->SetText(QString::number(elapsed) + ByLanguage(chinese, " s", " 秒"));
        CenterInRecordGroup(*labelElapsedValue);
        const forms::FormAlive alive(*this);
        Fundamentals::ShowMessage(ErrorMessageCaption(chinese),
                                  ByLanguage(chinese, "Record periodic error data failed!", "录制周期误差数据失败!"));
        if (alive) ApplyTheme();
        return;
      }
    }
    labelElapsedValue->SetText(QString::number(elapsed) + ByLanguage(chinese, " s", " 秒"));
    CenterInRecordGroup(*labelElapsedValue);
  }
  ApplyTheme();
}

void MountPeriodicErrorCorrection::buttonStartRecord_Click() {
  MountStatus& s = SharedMountStatus();
  QueueMountCommand(mountcmd::SetPecRecording(true));
  // The start time is stored before the flag, so whoever sees the flag set also finds a real start
  // time.
  s.PecRecordStartMs.store(CurrentJulianMilliseconds());
  s.PecRecording.store(true);
}

void MountPeriodicErrorCorrection::buttonStopRecord_Click() {
  MountStatus& s = SharedMountStatus();
  s.PecRecording.store(false);
  s.PecRecordStartMs.store(kNoRecording);
  QueueMountCommand(mountcmd::SetPecRecording(false));
  // A recording stopped by hand leaves the data marked incomplete, which disables Confirm until a
  // later recording succeeds or a new reading reports 1.
  s.PecDataIntegrity.store(0);
}

// Sends the chosen playback state; with neither choice checked, nothing is sent.
void MountPeriodicErrorCorrection::buttonConfirm_Click() {
  if (radioButtonPlaybackEnabled->IsChecked()) {
    QueueMountCommand(mountcmd::SetPecPlayback(true));
  } else if (radioButtonPlaybackDisabled->IsChecked()) {
    QueueMountCommand(mountcmd::SetPecPlayback(false));
  }
}

}  // namespace astrovane::mount
