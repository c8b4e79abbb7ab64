#pragma once
#include <array>
#include <span>

#include "forms/DesignerLayout.h"
#include "mount/MountManualMotion.h"

namespace astrovane::forms {
class Button;
class ComboBox;
class GroupBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// Manual motion on the Mount tab: the centering-rate list and the nine motion buttons. The handlers of
// the buttons and the rate guard are MountManualMotion's, which the mechanical zero position correction
// window shares.
class MountPanelMotion {
 public:
  static std::span<const forms::DesignerControl> Rows();

  // The rule of the "4x" entry on the current link state.
  static bool HasFourXCenteringRate();

  // After the layout is built: wires the list and the buttons of the tab; a closed list hands the
  // focus to focusSink.
  void Setup(QWidget& focusSink);
  // The pictures of the nine buttons (again when the tab's scale changed).
  void LoadButtonImages();
  // A new tab: the shared motion state reset, and the first rate, index 4 of the "2x" list, chosen by
  // the program, so nothing is sent.
  void Reset(std::int64_t now);
  void FillCenteringRates(bool use4x);
  void UpdateCenteringRateList();
  void ApplyLanguage();
  // The list follows the mount's rate unless the user chose one a moment ago.
  void Refresh(std::int64_t now);
  // A button still held down stops the mount now.
  void ReleaseHeldArrows();

 private:
  static const forms::DesignerControl kRows[];

  void comboBoxCenteringRate_SelectedIndexChanged();
  void comboBoxCenteringRate_DropDownClosed();

  MotionButtons Buttons() const { return {arrowButtons, buttonStop}; }

  forms::GroupBox* groupBoxManualMovement = nullptr;
  forms::ComboBox* comboBoxCenteringRate = nullptr;
  // In the order of Arrow.
  std::array<forms::Button*, 8> arrowButtons{};
  forms::Button* buttonStop = nullptr;
  QWidget* focusSink_ = nullptr;
  // Which variant of the rate list is shown.
  bool rateListUses4x_ = false;
};

}  // namespace astrovane::mount
