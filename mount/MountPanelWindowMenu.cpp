#include "mount/MountPanelWindowMenu.h"

#include <algorithm>
#include <exception>

#include <QPointer>

#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/ui/UiBridge.h"
#include "forms/GroupBox.h"
#include "forms/WindowLife.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"
#include "mount/MountZeroPosition.h"

namespace astrovane::mount {

using forms::Button;
using forms::Row;
using namespace panel;

const forms::DesignerControl MountPanelWindowMenu::kMountMotionRows[] = {
    Row<&MountPanelWindowMenu::groupBoxMountMotion>("groupBoxMountMotion", 6, 324, 268, 92, "Mount Motion", "望远镜操作"),
    Row<&MountPanelWindowMenu::buttonMenuSlew>("buttonMenuSlew", 10, 22, 76, 29, "Slew", "自动寻星", "groupBoxMountMotion"),
    Row<&MountPanelWindowMenu::buttonZeroPosition>("buttonZeroPosition", 92, 22, 166, 29, "Zero Position", "零位",
                                                   "groupBoxMountMotion"),
};

const forms::DesignerControl MountPanelWindowMenu::kAdvanceFeaturesRows[] = {
    Row<&MountPanelWindowMenu::groupBoxAdvanceFeatures>("groupBoxAdvanceFeatures", 280, 284, 246, 132,
                                                        "Advance Features", "高级功能"),
    Row<&MountPanelWindowMenu::buttonPoleStar>("buttonPoleStar", 10, 24, 226, 29, "Position of Sigma Octantis", nullptr,
                                               "groupBoxAdvanceFeatures"),
    Row<&MountPanelWindowMenu::buttonAdvancedModel>("buttonAdvancedModel", 10, 59, 226, 29, "Advanced Model", "高级模型",
                                                    "groupBoxAdvanceFeatures"),
    Row<&MountPanelWindowMenu::buttonPeriodicErrorCorrectionOrProFeatures>(
        "buttonPeriodicErrorCorrectionOrProFeatures", 10, 94, 226, 29, "Periodic Error Correction", nullptr,
        "groupBoxAdvanceFeatures"),
};

const forms::DesignerControl MountPanelWindowMenu::kMiscellaneousRows[] = {
    Row<&MountPanelWindowMenu::groupBoxMiscellaneous>("groupBoxMiscellaneous", 532, 322, 306, 94, "Miscellaneous", "杂项"),
    Row<&MountPanelWindowMenu::buttonCameraOpticsSettings>("buttonCameraOpticsSettings", 10, 22, 140, 29,
                                                           "Camera & Optics", "相机和望远镜参数", "groupBoxMiscellaneous"),
    Row<&MountPanelWindowMenu::buttonPreferences>("buttonPreferences", 156, 22, 140, 29, "Preferences", "偏好设置",
                                                  "groupBoxMiscellaneous"),
    Row<&MountPanelWindowMenu::buttonMountSettings>("buttonMountSettings", 10, 57, 286, 29, "Mount Settings", nullptr,
                                                    "groupBoxMiscellaneous"),
};

std::span<const forms::DesignerControl> MountPanelWindowMenu::MountMotionRows() { return kMountMotionRows; }
std::span<const forms::DesignerControl> MountPanelWindowMenu::AdvanceFeaturesRows() { return kAdvanceFeaturesRows; }
std::span<const forms::DesignerControl> MountPanelWindowMenu::MiscellaneousRows() { return kMiscellaneousRows; }

void MountPanelWindowMenu::Setup() {
  auto click = [this](Button* button, void (MountPanelWindowMenu::*handler)()) {
    QObject::connect(button, &QAbstractButton::clicked, &tab_, [this, handler] { (this->*handler)(); });
  };
  click(buttonMenuSlew, &MountPanelWindowMenu::buttonMenuSlew_Click);
  click(buttonZeroPosition, &MountPanelWindowMenu::buttonZeroPosition_Click);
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
  buttonPoleStar->setEnabled(!s.AltAzimuthMount.load());
  buttonAdvancedModel->setEnabled(s.HasRaEncoder.load());
}

void MountPanelWindowMenu::ApplyLanguage(bool chinese) {
  const bool altAz = SharedMountStatus().AltAzimuthMount.load();
  SetButtonText(*buttonMountSettings, Utf8(ByLanguage(chinese, "Mount Settings", altAz ? "经纬仪设置" : "赤道仪设置")));
  for (Button* button : {buttonMenuSlew, buttonZeroPosition, buttonAdvancedModel, buttonCameraOpticsSettings,
                         buttonPreferences}) {
    button->UpdateContent();
  }
  for (forms::GroupBox* group : {groupBoxMountMotion, groupBoxAdvanceFeatures, groupBoxMiscellaneous}) {
    group->UpdateColors();
  }
}

void MountPanelWindowMenu::Refresh(std::int64_t now) {
  if (const auto poleStar = DisplayText(MountText::PoleStarTitle)) SetButtonText(*buttonPoleStar, *poleStar);
  if (MountPanel::SettingsWindowState() == 1) {
    SettingsWindowSeen = true;
    buttonMountSettings->setEnabled(true);
  }
  CheckMechanicalZeroPrompt(now);
}

namespace {
// The encoder calibration is what the pro features window offers.
PecOrProFeatures PecOrProFeaturesWindow() {
  const MountStatus& s = SharedMountStatus();
  return PecOrProFeaturesChoice(s.HasPeriodicErrorCorrection.load(), s.HasRaEncoder.load());
}
}  // namespace

void MountPanelWindowMenu::UpdatePecOrProFeaturesButton() {
  Button& button = *buttonPeriodicErrorCorrectionOrProFeatures;
  const bool chinese = IsChinese();
  switch (PecOrProFeaturesWindow()) {
    case PecOrProFeatures::PeriodicErrorCorrection:
      button.setEnabled(true);
      button.setVisible(true);
      SetButtonText(button, ByLanguage(chinese, "Periodic Error Correction", "周期误差修正"));
      break;
    case PecOrProFeatures::ProFeatures:
      button.setEnabled(true);
      button.setVisible(true);
      SetButtonText(button, ByLanguage(chinese, "Pro Features", "专业功能"));
      break;
    case PecOrProFeatures::None:
      button.setEnabled(false);
      button.setVisible(false);
      break;
  }
}

void MountPanelWindowMenu::CheckMechanicalZeroPrompt(std::int64_t now) {
  MountStatus& s = SharedMountStatus();
  // The zero-position window records its search in its own static; the later of the two counts.
  const std::int64_t searchStart =
      std::max(MountPanel::ZeroSearchStart.load(), MountZeroPosition::ZeroSearchStartTime.load());
  if (s.MountState.load() != 7 || !s.ZeroSearchPending.load() || now - searchStart < MountPanel::kFollowGuardMs) return;
  s.ZeroSearchPending.store(false);
  // The question runs after this pass, so the pass itself never waits for the user.
  QPointer<MountPanel> self(&tab_);
  forms::Form::BeginInvoke(
      [self] {
        const bool chinese = IsChinese();
        auto question = Fundamentals::AskQuestion(
            ByLanguage(chinese, "Confirm", "确认"),
            ByLanguage(chinese, "Do you want to perform mechanical zero position correction?", "是否要进行机械零位校正?"));
        if (self && !self->IsClosed() && question->TryGet() == ui::kAnswerOk)
          self->OpenOrActivate(MountWindowKind::MechanicalZero);
      },
      &tab_);
}

forms::Form* MountPanelWindowMenu::ShowFromTab(MountWindowKind kind) {
  const forms::FormAlive alive(tab_);
  forms::Form* window = ShowMountWindow(kind);
  // A window whose making showed a box may outlive the tab that asked for it: it goes with the tab.
  if (window && !alive) {
    window->Close();
    return nullptr;
  }
  return window;
}

void MountPanelWindowMenu::OpenStatefulWindow(MountWindowKind kind, bool& seen, Button& button) {
  if (StatefulWindowState(kind, seen) > 1) {
    ShowFromTab(kind);  // brought to the front
    return;
  }
  button.setEnabled(false);
  tab_.ApplyFormTheme();
  seen = false;
  const forms::FormAlive alive(tab_);
  // A kind that makes no window gives its button back at once.
  if (!ShowFromTab(kind) && alive) button.setEnabled(true);
}

void MountPanelWindowMenu::CloseOpenWindows() {
  const MountWindowKind order[] = {MountWindowKind::Slew,          MountWindowKind::Park,
                                   MountWindowKind::ZeroPosition,  MountWindowKind::PoleStar,
                                   MountWindowKind::PointingModel, MountWindowKind::CameraOptics,
                                   MountWindowKind::Preferences,   MountWindowKind::Settings,
                                   MountWindowKind::PeriodicErrorCorrection, MountWindowKind::ProFeatures,
                                   MountWindowKind::MechanicalZero};
  for (MountWindowKind kind : order) {
    try {
      if (forms::Form* window = OpenMountWindow(kind)) window->Close();
      Fundamentals::ClearFailure("Mount window close");
    } catch (const std::exception&) {
      // One window that fails to close does not keep the others open.
      Fundamentals::LogFailure("Mount window close");
    }
  }
}

void MountPanelWindowMenu::buttonMenuSlew_Click() { tab_.OpenOrActivate(MountWindowKind::Slew); }
void MountPanelWindowMenu::buttonZeroPosition_Click() { tab_.OpenOrActivate(MountWindowKind::ZeroPosition); }
void MountPanelWindowMenu::buttonPoleStar_Click() { tab_.OpenOrActivate(MountWindowKind::PoleStar); }
void MountPanelWindowMenu::buttonAdvancedModel_Click() { tab_.OpenOrActivate(MountWindowKind::PointingModel); }
void MountPanelWindowMenu::buttonCameraOpticsSettings_Click() { tab_.OpenOrActivate(MountWindowKind::CameraOptics); }
void MountPanelWindowMenu::buttonPreferences_Click() { tab_.OpenOrActivate(MountWindowKind::Preferences); }

void MountPanelWindowMenu::buttonPeriodicErrorCorrectionOrProFeatures_Click() {
  switch (PecOrProFeaturesWindow()) {
    case PecOrProFeatures::PeriodicErrorCorrection: tab_.OpenOrActivate(MountWindowKind::PeriodicErrorCorrection); break;
    case PecOrProFeatures::ProFeatures: tab_.OpenOrActivate(MountWindowKind::ProFeatures); break;
    case PecOrProFeatures::None: break;
  }
}

void MountPanelWindowMenu::buttonMountSettings_Click() {
  OpenStatefulWindow(MountWindowKind::Settings, SettingsWindowSeen, *buttonMountSettings);
}

}  // namespace astrovane::mount
