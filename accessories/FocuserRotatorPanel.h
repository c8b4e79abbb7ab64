#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "accessories/AccessoryPanel.h"
#include "accessories/relay/FocuserRotatorRelay.h"
#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class Button;
class CheckBox;
class GroupBox;
class Label;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane::accessories {

// The content of the main window's "Focuser/Rotator" page: the focuser's position, state and
// temperature, the rotator's angle, state and size, and the controls that zero, reverse and nudge the
// focuser, set its maximum step count and the rotator's size. It owns the focuser/rotator relay (the
// queue is registered and "ServerReady" set with the panel).
class FocuserRotatorPanel : public AccessoryPanel<FocuserRotatorRelay> {
 public:
  // startRelay false leaves the relay unstarted: the page then only shows values (the window gallery).
  explicit FocuserRotatorPanel(bool startRelay = true);
  ~FocuserRotatorPanel() override;

  // Queues a command of the panel's own on the relay (see FocuserRotatorRelay).
  void SendFocuserPanelCommand(const std::string& command, int replyLength);

  // Texts, values and theme; each may be called from any thread and posts itself to the UI thread.
  void RefreshTexts() override;
  void RefreshFocuserDisplay();
  void RefreshRotatorDisplay();

  std::int32_t MaxSteps() const { return maxSteps_; }
  std::int32_t NudgeSteps() const { return nudgeSteps_; }

  // The nudge's move command: the target is the position plus or minus the steps, with its sign; beyond
  // six digits it stops at the largest the command can carry.
  static std::string NudgeCommand(std::int32_t position, std::int32_t steps, int direction);
  // The number texts of the page.
  static QString FormatFocuserPosition(std::int32_t position);
  static QString FormatRotatorAngle(std::int32_t hundredthsOfArcsecond);

 private:
  void InitializeComponent();
  void LoadFocuserSettings();

  void buttonFocuserSetZeroPosition_Click();
  void checkBoxFocuserReverseDirection_CheckedChanged();
  void checkBoxRotatorReverseDirection_CheckedChanged();
  void buttonFocuserChangeDiscard_Click();
  void buttonFocuserApply_Click();
  void buttonRotatorChangeDiscard_Click();
  void buttonRotatorApply_Click();
  void textBoxNudgeStepsValue_TextChanged();
  void buttonNudgePlus_Click();
  void buttonNudgeMinus_Click();

  static const forms::DesignerControl kLayout[];
  // The layout's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;

  std::int32_t maxSteps_ = 99999;
  std::int32_t nudgeSteps_ = 100;
  bool focuserReverseArmed_ = false;
  bool rotatorReverseArmed_ = false;

  forms::GroupBox* groupBoxFocuser_ = nullptr;
  forms::Label* labelFocuserPositionText_ = nullptr;
  forms::Label* labelFocuserPositionValue_ = nullptr;
  forms::Label* labelFocuserStatus_ = nullptr;
  forms::Label* labelFocuserStatusValue_ = nullptr;
  forms::Label* labelFocuserTemperatureText_ = nullptr;
  forms::Label* labelTemperatureValue_ = nullptr;
  forms::Label* labelCelsius_ = nullptr;
  forms::Button* buttonFocuserSetZeroPosition_ = nullptr;
  forms::CheckBox* checkBoxFocuserReverseDirection_ = nullptr;
  forms::Label* labelFocuserMaxSteps_ = nullptr;
  forms::TextBox* textBoxFocuserMaxStepsValue_ = nullptr;
  forms::Button* buttonFocuserChangeDiscard_ = nullptr;
  forms::Button* buttonFocuserApply_ = nullptr;
  forms::Label* labelFocuserNudgeStepsText_ = nullptr;
  forms::TextBox* textBoxNudgeStepsValue_ = nullptr;
  forms::Button* buttonNudgePlus_ = nullptr;
  forms::Button* buttonNudgeMinus_ = nullptr;
  forms::GroupBox* groupBoxRotator_ = nullptr;
  forms::Label* labelRotatorPositionText_ = nullptr;
  forms::Label* labelRotatorPositionValue_ = nullptr;
  forms::Label* labelRotatorStatus_ = nullptr;
  forms::Label* labelRotatorStatusValue_ = nullptr;
  forms::Label* labelRotatorSize_ = nullptr;
  forms::TextBox* textBoxRotatorSizeValue_ = nullptr;
  forms::Label* labelRotatorInch_ = nullptr;
  forms::Button* buttonRotatorChangeDiscard_ = nullptr;
  forms::Button* buttonRotatorApply_ = nullptr;
  forms::CheckBox* checkBoxRotatorReverseDirection_ = nullptr;
};

}  // namespace astrovane::accessories
