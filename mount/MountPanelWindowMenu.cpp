/*
 * Opens the other mount windows from the tab's buttons and keeps those buttons in step with the
 * model, the language and the windows. Clicks end in ShowFromTab, which closes a new window again
 * if the tab has gone meanwhile. The settings button takes a longer path: OpenStatefulWindow
 * disables it and clears the seen flag, and a later Refresh that finds the window open sets the
 * flag and enables it again. Refresh also offers the mechanical zero correction, posted as a
 * separate call so that the refresh can finish first.
 */
#include "mount/MountPanelWindowMenu.h"

#include <QPointer>

#include "core/Language.h"
#include "core/ui/UiBridge.h"
#include "forms/GroupBox.h"
#include "forms/WindowLife.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"

namespace astrovane::mount {

using forms::Button;
using forms::Row;
using namespace panel;

namespace {
// The captions that follow the mount: the settings button names its kind in Chinese, the third advanced
// button the window the model has.
constexpr forms::Caption kEquatorialSettings{"Mount Settings", "赤道仪设置"};
constexpr forms::Caption kAltAzimuthSettings{"Mount Settings", "经纬仪设置"};
constexpr forms::Caption kPeriodicErrorCorrection{"Periodic Error Correction", "周期误差修正"};
constexpr forms::Caption kProFeatures{"Pro Features", "专业功能"};
}  // namespace

// A null Chinese caption marks a button whose text is written at run time: the pole-star button by
// Refresh, the third button by UpdatePecOrProFeaturesButton and, in the next table, the settings
// button by ApplyLanguage.
const forms::DesignerControl MountPanelWindowMenu::kAdvanceFeaturesRows[] = {
    Row<&MountPanelWindowMenu::groupBoxAdvanceFeatures>("groupBoxAdvanceFeatures", 280, 284, 246, 132,
                                                        "Advance Features", "高级功能"),
    Row<&MountPanelWindowMenu::buttonPoleStar>("buttonPoleStar", 10, 24, 226, 29, "Position of Sigma Octantis", nullptr,
                                               "groupBoxAdvanceFeatures"),
    Row<&MountPanelWindowMenu::buttonAdvancedModel>("buttonAdvancedModel", 10, 59, 226, 29, "Advanced Model", "高级模型",
                                                    "groupBoxAdvanceFeatures"),
    Row<&MountPanelWindowMenu::buttonPeriodicErrorCorrectionOrProFeatures>(
        "buttonPeriodicErrorCorrectionOrProFeatures", 10, 94, 226, 29, kPeriodicErrorCorrection.english, nullptr,
        "groupBoxAdvanceFeatures"),
};

const forms::DesignerControl MountPanelWindowMenu::kMiscellaneousRows[] = {
    Row<&MountPanelWindowMenu::groupBoxMiscellaneous>("groupBoxMiscellaneous", 532, 322, 306, 94, "Miscellaneous", "杂项"),
    Row<&MountPanelWindowMenu::buttonCameraOpticsSettings>("buttonCameraOpticsSettings", 10, 22, 140, 29,
                                                           "Camera & Optics", "相机和望远镜参数", "groupBoxMiscellaneous"),
    Row<&MountPanelWindowMenu::buttonPreferences>("buttonPreferences", 156, 22, 140, 29, "Preferences", "偏好设置",
                                                  "groupBoxMiscellaneous"),
    Row<&MountPanelWindowMenu::buttonMountSettings>("buttonMountSettings", 10, 57, 286, 29, kEquatorialSettings.english, nullptr,
                                                    "groupBoxMiscellaneous"),
};

std::span<const forms::DesignerControl> MountPanelWindowMenu::AdvanceFeaturesRows() { return kAdvanceFeaturesRows; }
std::span<const forms::DesignerControl> MountPanelWindowMenu::MiscellaneousRows() { return kMiscellaneousRows; }

// Restarts only the clock. A search still pending stays pending, but its offer now waits the full
// guard time again.
void MountPanelWindowMenu::Reset(std::int64_t now) { SharedMountStatus().ZeroSearchStart.store(now); }

// Every kind other than Park shares the settings flag, so only Park and Settings may be passed
// here.
bool& MountPanelWindowMenu::WindowSeen(MountWindowKind kind) {
  return kind == MountWindowKind::Park ? parkWindowSeen_ : settingsWindowSeen_;
}

int MountPanelWindowMenu::StatefulWindowState(MountWindowKind kind) const {
  const bool seen = kind == MountWindowKind::Park ? parkWindowSeen_ : settingsWindowSeen_;
  // The flag counts only while a window is open. After a seen window is closed the state is 0
  // although the flag is still true, which is why OpenStatefulWindow clears it before the next
  // opening.
  return OpenMountWindow(kind) == nullptr ? 0 : seen ? 2 : 1;
}

bool MountPanelWindowMenu::SeeStatefulWindow(MountWindowKind kind) {
  // Gives true once per opening: the first call moves the state from 1 to 2, and later calls find
  // 2 and give false.
  if (StatefulWindowState(kind) != 1) return false;
  WindowSeen(kind) = true;
  return true;
}

void MountPanelWindowMenu::Setup() {
  // Binding the connection to the tab ends it with the tab, so the handler cannot run on a part
  // that is gone.
  auto click = [this](Button* button, void (MountPanelWindowMenu::*handler)()) {
    QObject::connect(button, &QAbstractButton::clicked, &tab_, [this, handler] { (this->*handler)(); });
  };
  click(buttonMountSettings, &MountPanelWindowMenu::buttonMountSettings_Click);
  click(buttonCameraOpticsSettings, &MountPanelWindowMenu::buttonCameraOpticsSettings_Click);
  click(buttonPreferences, &MountPanelWindowMenu::buttonPreferences_Click);
  click(buttonPoleStar, &MountPanelWindowMenu::buttonPoleStar_Click);
  click(buttonAdvancedModel, &MountPanelWindowMenu::buttonAdvancedModel_Click);
  click(buttonPeriodicErrorCorrectionOrProFeatures,
        &MountPanelWindowMenu::buttonPeriodicErrorCorrectionOrProFeatures_Click);
}

void MountPanelWindowMenu::ShowModel() {
  const MountStatus& s = SharedMountStatus();
  // An alt-azimuth mount has no polar axis to align on the pole star, so that button is greyed for
  // it.
  buttonPoleStar->setEnabled(!s.AltAzimuthMount.load());
  buttonAdvancedModel->setEnabled(s.HasRaEncoder.load());
}

void MountPanelWindowMenu::ApplyLanguage(bool chinese) {
  const bool altAz = SharedMountStatus().AltAzimuthMount.load();
  SetButtonText(*buttonMountSettings, (altAz ? kAltAzimuthSettings : kEquatorialSettings).In(chinese ? 1 : 0));
  for (Button* button : {buttonAdvancedModel, buttonCameraOpticsSettings, buttonPreferences}) button->UpdateContent();
  for (forms::GroupBox* group : {groupBoxAdvanceFeatures, groupBoxMiscellaneous}) {
    group->UpdateColors();
  }
}

void MountPanelWindowMenu::Refresh(std::int64_t now) {
  // No text means the present caption stays.
  if (const auto poleStar = DisplayText(MountText::PoleStarTitle)) SetButtonText(*buttonPoleStar, *poleStar);
  // Only the settings window is looked at here; a park window must be marked as seen by another
  // caller of SeeStatefulWindow.
  if (SeeStatefulWindow(MountWindowKind::Settings)) buttonMountSettings->setEnabled(true);
  CheckMechanicalZeroPrompt(now);
}

namespace {
// The encoder calibration is what the pro features window offers.
PecOrProFeatures PecOrProFeaturesWindow() {
  const MountStatus& s = SharedMountStatus();
  return PecOrProFeaturesChoice(s.HasPeriodicErrorCorrection.load(), s.HasRaEncoder.load());
}
}  // namespace

// The button is hidden as well as disabled when the model has neither window. The other two cases
// turn both back on, so a change of model can bring it back.
void MountPanelWindowMenu::UpdatePecOrProFeaturesButton() {
  Button& button = *buttonPeriodicErrorCorrectionOrProFeatures;
  const bool chinese = IsChinese();
  switch (PecOrProFeaturesWindow()) {
    case PecOrProFeatures::PeriodicErrorCorrection:
      button.setEnabled(true);
      button.setVisible(true);
      SetButtonText(button, kPeriodicErrorCorrection.In(chinese ? 1 : 0));
      break;
    case PecOrProFeatures::ProFeatures:
      button.setEnabled(true);
      button.setVisible(true);
      SetButtonText(button, kProFeatures.In(chinese ? 1 : 0));
      break;
    case PecOrProFeatures::None:
      button.setEnabled(false);
      button.setVisible(false);
      break;
  }
}

void MountPanelWindowMenu::CheckMechanicalZeroPrompt(std::int64_t now) {
  MountStatus& s = SharedMountStatus();
  // All three conditions must hold in the same pass. The guard time has passed as soon as the
  // difference equals kFollowGuardMs.
  if (s.MountState.load() != 7 || !s.ZeroSearchPending.load() || now - s.ZeroSearchStart.load() < kFollowGuardMs) return;
  // Cleared before the question is posted; otherwise each refresh while the box is open would post
  // another one. A refusal is therefore not followed by a second offer until the flag is set
  // again.
  s.ZeroSearchPending.store(false);
  // The question runs after this pass, so the pass itself never waits for the user.
  QPointer<forms::Form> self(&tab_);
  forms::Form::BeginInvoke(
      [self, this] {
        const bool chinese = IsChinese();
        auto question = Fundamentals::AskQuestion(
            ByLanguage(chinese, "Confirm", "确认"),
            ByLanguage(chinese, "Do you want to perform mechanical zero position correction?", "是否要进行机械零位校正?"));
        // The pointer becomes null when the tab is destroyed, and IsClosed covers a tab that is
        // closed but still exists. Only after both checks may the captured this be used, since it
        // is a plain pointer into the tab's parts.
        if (self && !self->IsClosed() && question->TryGet() == ui::kAnswerOk)
          ShowFromTab(MountWindowKind::MechanicalZero);  // the tab lives, and with it this part
      },
      &tab_);
}

forms::Form* MountPanelWindowMenu::ShowFromTab(MountWindowKind kind) {
  // Taken before the window is made, so that it notices a tab closing during the making.
  const forms::FormAlive alive(tab_);
  forms::Form* window = ShowMountWindow(kind);
  // A window whose making showed a box may outlive the tab that asked for it: it goes with the tab.
  if (window && !alive) {
    window->Close();
    // Null tells the caller that no window remains, just as when the kind makes none.
    return nullptr;
  }
  return window;
}

void MountPanelWindowMenu::OpenStatefulWindow(MountWindowKind kind, Button& button) {
  // Only state 2 takes the short way. States 0 and 1 go through the full opening, which leaves the
  // button disabled until a refresh has seen the window.
  if (StatefulWindowState(kind) > 1) {
    ShowFromTab(kind);  // brought to the front
    return;
  }
  // Disabled before the window is made, so a second click during the making cannot start another
  // opening.
  button.setEnabled(false);
  ApplyTabTheme(tab_);
  // A flag left true by an earlier window would make the new one count as seen at once;
  // SeeStatefulWindow would then give false and the refresh would not enable the button again.
  WindowSeen(kind) = false;
  const forms::FormAlive alive(tab_);
  // A kind that makes no window gives its button back at once.
  if (!ShowFromTab(kind) && alive) button.setEnabled(true);
}

void MountPanelWindowMenu::buttonPoleStar_Click() { ShowFromTab(MountWindowKind::PoleStar); }
void MountPanelWindowMenu::buttonAdvancedModel_Click() { ShowFromTab(MountWindowKind::PointingModel); }
void MountPanelWindowMenu::buttonCameraOpticsSettings_Click() { ShowFromTab(MountWindowKind::CameraOptics); }
void MountPanelWindowMenu::buttonPreferences_Click() { ShowFromTab(MountWindowKind::Preferences); }

void MountPanelWindowMenu::buttonPeriodicErrorCorrectionOrProFeatures_Click() {
  // Worked out anew from the mount status at the click, by the same function that decides the
  // caption.
  switch (PecOrProFeaturesWindow()) {
    case PecOrProFeatures::PeriodicErrorCorrection: ShowFromTab(MountWindowKind::PeriodicErrorCorrection); break;
    case PecOrProFeatures::ProFeatures: ShowFromTab(MountWindowKind::ProFeatures); break;
    case PecOrProFeatures::None: break;
  }
}

void MountPanelWindowMenu::buttonMountSettings_Click() {
  OpenStatefulWindow(MountWindowKind::Settings, *buttonMountSettings);
}

}  // namespace astrovane::mount
