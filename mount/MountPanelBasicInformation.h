#pragma once
#include <cstdint>
#include <span>

#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class Button;
class CheckBox;
class ComboBox;
class Form;
class GroupBox;
class MaskedTextBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The refresh leaves the hemisphere list and the check boxes alone for a while after the user touched
// them. These outlive the tab: a new tab goes on from the last values (false and 0 at start), so the
// windowed program keeps one set for its run and hands it to every Mount tab it makes. UI thread only.
struct BasicInformationGuards {
  bool FollowMountHemisphere = false;
  std::int64_t HemisphereDropDownTime = 0;
  std::int64_t TrackingClickTime = 0;
  std::int64_t DstClickTime = 0;
};

// The Mount tab's basic information: the mount's date, time, time zone and site, edited and sent as
// one set, and its tracking, daylight-saving and hemisphere choices, sent as they change.
class MountPanelBasicInformation {
 public:
  MountPanelBasicInformation(forms::Form& tab, BasicInformationGuards& guards) : tab_(tab), guards_(guards) {}

  static std::span<const forms::DesignerControl> Rows();

  // After the layout is built: wires the controls; a closed list hands the focus to focusSink.
  void Setup(QWidget& focusSink);
  // The masks of the five fields, with masking on.
  void SetMasks();
  void ApplyLanguage(bool chinese);
  // Shows the mount's values, except in a field being edited and a choice the user made a moment ago.
  void Refresh(std::int64_t now);

 private:
  static const forms::DesignerControl kRows[];

  // The two buttons read "Apply to Mount" and "Discard Changes" while the fields are edited.
  void ShowEditButtons(bool chinese, bool editing);
  void SetEditMode(bool editing);
  void comboBoxHemisphere_DropDown();
  void comboBoxHemisphere_SelectedIndexChanged();
  void comboBoxHemisphere_DropDownClosed();
  void buttonSetValues_Click();
  void buttonSyncTime_Click();
  void checkBoxTrackingEnabled_Click();
  void checkBoxDST_Click();

  forms::Form& tab_;
  BasicInformationGuards& guards_;
  QWidget* focusSink_ = nullptr;
  // The fields are being edited (the buttons read "Apply to Mount" and "Discard Changes").
  bool editing_ = false;
  // False while the program itself changes the control, so the change sends nothing.
  bool hemisphereSelectionLive_ = true;
  bool trackingCheckLive_ = true;
  bool dstCheckLive_ = true;
  forms::GroupBox* groupBoxBasicInformation = nullptr;
  forms::MaskedTextBox* maskedTextBoxDate = nullptr;
  forms::MaskedTextBox* maskedTextBoxTime = nullptr;
  forms::MaskedTextBox* maskedTextBoxTimeZone = nullptr;
  forms::MaskedTextBox* maskedTextBoxLatitude = nullptr;
  forms::MaskedTextBox* maskedTextBoxLongitude = nullptr;
  forms::ComboBox* comboBoxHemisphere = nullptr;
  forms::CheckBox* checkBoxTrackingEnabled = nullptr;
  forms::CheckBox* checkBoxDST = nullptr;
  forms::Button* buttonSetValues = nullptr;
  forms::Button* buttonSyncTime = nullptr;
};

}  // namespace astrovane::mount
