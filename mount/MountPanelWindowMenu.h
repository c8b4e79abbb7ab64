#pragma once
#include <cstdint>
#include <span>

#include "forms/DesignerLayout.h"
#include "mount/MountWindowOpeners.h"

namespace astrovane::forms {
class Button;
class Form;
class GroupBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The Mount tab's buttons that open the other mount windows (in the Advance Features and Miscellaneous
// groups; the Mount Motion and Park groups open theirs through it), the offer of the mechanical zero
// position correction window, and the windows' life with the tab: each kind open once, the park and
// settings windows held until the refresh has seen them, every window closed with the tab.
class MountPanelWindowMenu {
 public:
  explicit MountPanelWindowMenu(forms::Form& tab) : tab_(tab) {}

  // The two groups sit apart in the tab's layout: each has its own table.
  static std::span<const forms::DesignerControl> AdvanceFeaturesRows();
  static std::span<const forms::DesignerControl> MiscellaneousRows();

  // The park and mount settings windows (Park or Settings): 0 none open, 1 open and not yet seen by the
  // refresh (its button stays disabled), 2 seen.
  int StatefulWindowState(MountWindowKind kind) const;
  // When the kind's window is open and not yet seen: marks it seen and gives true (its button is then
  // enabled again).
  bool SeeStatefulWindow(MountWindowKind kind);

  // A new tab: the zero search is counted from now.
  static void Reset(std::int64_t now);

  void Setup();
  // The buttons' states as the connected model has them.
  void ShowModel();
  void ApplyLanguage(bool chinese);
  // The pole-star caption, the settings window once seen, and the offer after a zero-position search.
  void Refresh(std::int64_t now);
  void UpdatePecOrProFeaturesButton();

  // Opens a window of a kind for the tab, or brings the open one forward; null when there is none.
  forms::Form* ShowFromTab(MountWindowKind kind);
  // The park and mount settings windows: the button stays disabled until the refresh has seen the
  // window open.
  void OpenStatefulWindow(MountWindowKind kind, forms::Button& button);

 private:
  static const forms::DesignerControl kAdvanceFeaturesRows[];
  static const forms::DesignerControl kMiscellaneousRows[];

  void CheckMechanicalZeroPrompt(std::int64_t now);
  void buttonPoleStar_Click();
  void buttonAdvancedModel_Click();
  void buttonCameraOpticsSettings_Click();
  void buttonPreferences_Click();
  void buttonPeriodicErrorCorrectionOrProFeatures_Click();
  void buttonMountSettings_Click();

  bool& WindowSeen(MountWindowKind kind);

  forms::Form& tab_;
  // The refresh has seen the park / mount settings window open (a new tab has seen none).
  bool parkWindowSeen_ = false;
  bool settingsWindowSeen_ = false;
  forms::GroupBox* groupBoxAdvanceFeatures = nullptr;
  forms::Button* buttonPoleStar = nullptr;
  forms::Button* buttonAdvancedModel = nullptr;
  forms::Button* buttonPeriodicErrorCorrectionOrProFeatures = nullptr;
  forms::GroupBox* groupBoxMiscellaneous = nullptr;
  forms::Button* buttonCameraOpticsSettings = nullptr;
  forms::Button* buttonPreferences = nullptr;
  forms::Button* buttonMountSettings = nullptr;
};

}  // namespace astrovane::mount
