/*
 * Builds the window from a table of rows and turns a pick of either radio button into an immediate
 * write of the shared KeepMovingOnRelease flag. The constructor lays out the controls, marks the
 * window open, then starts a tick that runs UpdateCaptions. A tick rewrites the texts only when
 * the language has changed since the last one. Loading restores the saved position, and closing
 * saves it and stops the tick.
 */
#include "app/Preferences.h"

#include "forms/DesignerLayout.h"
#include "mount/MountManualMotion.h"

namespace astrovane::app {
namespace {

using forms::Row;
using Window = Preferences;

// "Do nothing" is the design's text of the second choice; the first caption pass writes "Keep moving".
const forms::DesignerControl kLayout[] = {
    forms::TitleRow("Preferences", "偏好设置"),
    Row<&Window::groupBoxArrowButtons>("groupBoxArrowButtons", 12, 10, 240, 110, "When release arrow buttons",
                                       "当松开方向按键时"),
    Row<&Window::radioButtonDoStop>("radioButtonDoStop", 16, 32, 216, 27, "Stop the mount (Default)", "停止运动 (默认值)",
                                    "groupBoxArrowButtons"),
    forms::WithDesignText(Row<&Window::radioButtonDoNothing>("radioButtonDoNothing", 16, 68, 216, 27, "Keep moving",
                                                             "保持原方向运动", "groupBoxArrowButtons"),
                          "Do nothing"),
};

}  // namespace

Preferences::Preferences() {
  InitializeComponent();
  MarkOpen(CaptionLanguage);
  // Neither choice is shown checked: the window does not show the current one until the user picks.
  StartRefresh(&Preferences::UpdateCaptions);
}

void Preferences::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  // Taken after Build, which binds the rows to their controls; ApplyLanguage later rewrites the
  // texts through these rows.
  captions_ = layout.BoundRows();
  SetClientSize(264, 131);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("Preferences"));
  SetShowIcon(true);
  radioButtonDoStop->CheckedChanged.Add(
      [this](forms::RadioButton&, const forms::EventArgs&) { radioButtonDoStop_CheckedChanged(); });
  radioButtonDoNothing->CheckedChanged.Add(
      [this](forms::RadioButton&, const forms::EventArgs&) { radioButtonDoNothing_CheckedChanged(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { Preferences_Load(); });
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { Preferences_FormClosed(); });
}

// A switch between the two choices raises CheckedChanged on both buttons, the cleared one
// included. The IsChecked test lets only the newly checked one write, so the order of the two
// events does not matter.
void Preferences::radioButtonDoStop_CheckedChanged() {
  if (radioButtonDoStop->IsChecked()) mount::MountManualMotion::KeepMovingOnRelease = false;
}

void Preferences::radioButtonDoNothing_CheckedChanged() {
  if (radioButtonDoNothing->IsChecked()) mount::MountManualMotion::KeepMovingOnRelease = true;
}

void Preferences::UpdateCaptions() {
  if (PostedToUiThread(this, &Preferences::UpdateCaptions)) return;
  if (const auto language = TakeLanguageChange()) ApplyLanguage(*language);
}

void Preferences::ApplyLanguage(int language) {
  forms::WriteCaptions(captions_, language);
  groupBoxArrowButtons->UpdateColors();
}

void Preferences::Preferences_Load() { RestorePosition(); }

void Preferences::Preferences_FormClosed() { WindowClosed(); }

}  // namespace astrovane::app
