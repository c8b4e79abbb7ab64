#include "app/Preferences.h"
#include "app/WindowSupport.h"

#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountDomeRelay.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"

namespace astrovane::app {
namespace {

using forms::Row;

const forms::DesignerControl kLayout[] = {
    Row<forms::GroupBox>("groupBoxArrowButtons", 12, 10, 240, 110, "When release arrow buttons", "当松开方向按键时"),
    Row<forms::RadioButton>("radioButtonDoStop", 16, 32, 216, 27, "Stop the mount (Default)", "停止运动 (默认值)",
                            "groupBoxArrowButtons"),
    Row<forms::RadioButton>("radioButtonDoNothing", 16, 68, 216, 27, "Do nothing", "保持原方向运动",
                            "groupBoxArrowButtons"),
};

ArrowReleaseChoiceSink& ChoiceSink() {
  static ArrowReleaseChoiceSink sink;  // UI thread only
  return sink;
}

void StoreArrowReleaseChoice(bool keepMoving) {
  if (ChoiceSink()) {
    ChoiceSink()(keepMoving);
  } else {
    KeepMovingOnRelease = keepMoving;
  }
}

}  // namespace

void SetArrowReleaseChoiceSink(ArrowReleaseChoiceSink sink) { ChoiceSink() = std::move(sink); }

void QueueArrowRelease() {
  if (!KeepMovingOnRelease.load()) MountDomeRelay::QueueMountCommand(mountcmd::Stop(), mountcmd::kAcceptedReplyLength);
}

Preferences::Preferences() {
  InitializeComponent();
  MarkOpen(CaptionLanguage);
  // Neither choice is shown checked: the window does not show the current one until the user picks.
  StartRefresh(&Preferences::UpdateCaptions);
}

void Preferences::InitializeComponent() {
  forms::BuildDesignerLayout(*this, kLayout);
  groupBoxArrowButtons = &forms::FindControl<forms::GroupBox>(*this, "groupBoxArrowButtons");
  radioButtonDoStop = &forms::FindControl<forms::RadioButton>(*this, "radioButtonDoStop");
  radioButtonDoNothing = &forms::FindControl<forms::RadioButton>(*this, "radioButtonDoNothing");
  SetClientSize(264, 131);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("Preferences"));
  SetShowIcon(true);
  SetText(QStringLiteral("Preferences"));
  radioButtonDoStop->CheckedChanged.Add(
      [this](forms::RadioButton&, const forms::EventArgs&) { radioButtonDoStop_CheckedChanged(); });
  radioButtonDoNothing->CheckedChanged.Add(
      [this](forms::RadioButton&, const forms::EventArgs&) { radioButtonDoNothing_CheckedChanged(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { Preferences_Load(); });
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { Preferences_FormClosed(); });
}

void Preferences::radioButtonDoStop_CheckedChanged() {
  if (!radioButtonDoStop->IsChecked()) return;
  StoreArrowReleaseChoice(false);
}

void Preferences::radioButtonDoNothing_CheckedChanged() {
  if (!radioButtonDoNothing->IsChecked()) return;
  StoreArrowReleaseChoice(true);
}

void Preferences::UpdateCaptions() {
  if (PostedToUiThread(this, &Preferences::UpdateCaptions)) return;
  const auto changed = TakeLanguageChange();
  if (!changed) return;
  const int language = *changed;
  SetText(ByLanguage(IsChinese(language), "Preferences", "偏好设置"));
  groupBoxArrowButtons->SetHeader(ByLanguage(IsChinese(language), "When release arrow buttons", "当松开方向按键时"));
  radioButtonDoStop->setText(ByLanguage(IsChinese(language), "Stop the mount (Default)", "停止运动 (默认值)"));
  radioButtonDoNothing->setText(ByLanguage(IsChinese(language), "Keep moving", "保持原方向运动"));
  groupBoxArrowButtons->UpdateColors();
}

void Preferences::Preferences_Load() { RestorePosition(); }

void Preferences::Preferences_FormClosed() { WindowClosed(); }

}  // namespace astrovane::app
