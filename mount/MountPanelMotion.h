#pragma once
#include <array>
#include <span>

#include "forms/DesignerLayout.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountPanelRules.h"

namespace astrovane::forms {
class Button;
class ComboBox;
class GroupBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// Manual motion on the Mount tab: the centering-rate list and the nine motion buttons. The handlers of
// the buttons and of opening the list are static, since the mechanical zero position correction window
// carries the same buttons and moves the mount with this tab's state.
class MountPanelMotion {
 public:
  static std::span<const forms::DesignerControl> Rows();

  // ---- handlers shared with the mechanical zero position correction window
  static void buttonArrow_MouseDown(Arrow arrow);
  static void buttonArrow_MouseUp();
  static void buttonStop_Click();
  // Sends the rate of the shared centering-rate index while the selection is live (indexes 0..8 only).
  static void SendCenteringRate();
  static void comboBoxCenteringRate_DropDown();
  // Wires the nine motion buttons of a window (found by their designer names) to the handlers above.
  static void WireMotionButtons(QWidget& window);
  // Loads the nine pictures onto the motion buttons of a window; a missing picture changes nothing.
  static void LoadMotionButtonImages(QWidget& window);
  // The handlers above as the correction window takes them.
  static MountMechanicalZeroPositionCorrection::MotionHandlers Handlers();

  // The rule of the "4x" entry on the current link state.
  static bool HasFourXCenteringRate();

  // After the layout is built: wires the list and the buttons of the tab; a closed list hands the
  // focus to focusSink.
  void Setup(QWidget& tab, QWidget& focusSink);
  // The tab's first rate: index 4 of the "2x" list, chosen by the program, so nothing is sent.
  void SelectFirstRate();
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

  forms::GroupBox* groupBoxManualMovement = nullptr;
  forms::ComboBox* comboBoxCenteringRate = nullptr;
  std::array<forms::Button*, 8> arrowButtons{};
  QWidget* focusSink_ = nullptr;
};

}  // namespace astrovane::mount
