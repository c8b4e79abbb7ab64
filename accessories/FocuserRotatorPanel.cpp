/*
 * Runs a focuser and a camera rotator from one page. The relay's hooks call the two display
 * refreshes, which copy its values into the controls; the handlers go the other way, sending a
 * command and, for zero, direction and size, also updating the relay's copy so that the next
 * refresh agrees with the user's choice. Whether an entry box is enabled doubles as the record
 * that it is being edited. Two armed flags keep a refresh of the check boxes from being taken for
 * a click.
 */
#include "accessories/FocuserRotatorPanel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "accessories/PanelSupport.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/commands/AccessoryCommands.h"
#include "core/link/LinkState.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/DesignerLayout.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/TextBox.h"
#include "forms/WindowHelpers.h"
#include "platform/Numbers.h"

namespace astrovane::accessories {
namespace {

using forms::Button;
using forms::CheckBox;
using forms::GroupBox;
using forms::Label;
using forms::Row;
using forms::TextBox;

// Bounds both the maximum and the nudge steps, and is also the value taken when a maximum is
// missing or invalid.
constexpr std::int32_t kMaxStepsLimit = 99999;
// Used at start and whenever the nudge entry is not a number; LoadFocuserSettings writes the same
// 100 as text, so the two must change together.
constexpr std::int32_t kDefaultNudgeSteps = 100;

// A setting other than "1" reads as stopped, an empty one included.
QString MovingText(const std::string& key) {
  return Fundamentals::GetFocuserSetting(key) == "1" ? ByLanguage(IsChinese(), "Moving", "移动中")
                                                     : ByLanguage(IsChinese(), "Stopped", "停止");
}

// The button reads Cancel while its entry is open for editing. The refresh writes it four times a
// second: an unchanged caption is left alone, so the button is not repainted each time.
constexpr forms::Caption kChange{"Change", "更改"};
constexpr forms::Caption kCancel{"Cancel", "取消"};
// The caller passes the entry box's enabled state as editing, so the caption cannot drift from
// what the box allows.
void ShowChangeOrCancel(Button& button, bool editing) {
  forms::WriteCaption(button, editing ? kCancel : kChange, Fundamentals::LanguageIndex.load());
}

// One decimal matches the relay's unit, tenths of an inch: a size of 25 is passed in as 2.5 and
// shown as "2.5".
QString SizeText(double inches) { return QString::fromStdString(fmt::format("{:.1f}", inches)); }

}  // namespace

// The layout: places inside the panel and inside each group box. The rows with a text in each language are
// captions; the value displays, entries and the buttons whose caption follows a value carry only their
// design text, which the first refresh replaces.
const forms::DesignerControl FocuserRotatorPanel::kLayout[] = {
    forms::TitleRow("Focuser/Rotator", "调焦座/相机旋转器"),
    Row<&FocuserRotatorPanel::groupBoxFocuser_>("groupBoxFocuser", 20, 20, 520, 270, "Focuser", "调焦座"),
    Row<&FocuserRotatorPanel::labelFocuserPositionText_>("labelFocuserPositionText", 20, 40, 65, 21, "Position", "位置", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelFocuserPositionValue_>("labelFocuserPositionValue", 140, 40, 66, 21, "+99999", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelFocuserStatus_>("labelFocuserStatus", 20, 80, 52, 21, "Status", "状态", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelFocuserStatusValue_>("labelFocuserStatusValue", 140, 80, 67, 21, "Stopped", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelFocuserTemperatureText_>("labelFocuserTemperatureText", 20, 120, 97, 21, "Temperature", "温度", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelTemperatureValue_>("labelTemperatureValue", 140, 120, 55, 21, "-12.34", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelCelsius_>("labelCelsius", 200, 120, 26, 21, "°C", "°C", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::buttonFocuserSetZeroPosition_>("buttonFocuserSetZeroPosition", 20, 160, 220, 40, "Set Current as Zero Position", "将当前位置设置为零位",
                "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::checkBoxFocuserReverseDirection_>("checkBoxFocuserReverseDirection", 20, 220, 151, 25, "Reverse Direction", "反向", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelFocuserMaxSteps_>("labelFocuserMaxSteps", 300, 40, 121, 21, "Maximum Steps", "最大步数", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::textBoxFocuserMaxStepsValue_>("textBoxFocuserMaxStepsValue", 430, 37, 60, 29, "99999", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::buttonFocuserChangeDiscard_>("buttonFocuserChangeDiscard", 300, 80, 100, 40, kChange.english,
                                                           nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::buttonFocuserApply_>("buttonFocuserApply", 420, 80, 80, 40, "Apply", "应用", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::labelFocuserNudgeStepsText_>("labelFocuserNudgeStepsText", 300, 140, 98, 21, "Nudge Steps", "微调步数", "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::textBoxNudgeStepsValue_>("textBoxNudgeStepsValue", 417, 138, 60, 29, "100", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::buttonNudgePlus_>("buttonNudgePlus", 300, 190, 80, 40, "+100", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::buttonNudgeMinus_>("buttonNudgeMinus", 400, 190, 80, 40, "-100", nullptr, "groupBoxFocuser"),
    Row<&FocuserRotatorPanel::groupBoxRotator_>("groupBoxRotator", 560, 20, 280, 270, "Camera Angle Adjuster", "相机角度调节器"),
    Row<&FocuserRotatorPanel::labelRotatorPositionText_>("labelRotatorPositionText", 20, 40, 65, 21, "Position", "位置", "groupBoxRotator"),
    Row<&FocuserRotatorPanel::labelRotatorPositionValue_>("labelRotatorPositionValue", 140, 40, 76, 21, "000.0000", nullptr, "groupBoxRotator"),
    Row<&FocuserRotatorPanel::labelRotatorStatus_>("labelRotatorStatus", 20, 80, 52, 21, "Status", "状态", "groupBoxRotator"),
    Row<&FocuserRotatorPanel::labelRotatorStatusValue_>("labelRotatorStatusValue", 140, 80, 67, 21, "Stopped", nullptr, "groupBoxRotator"),
    Row<&FocuserRotatorPanel::labelRotatorSize_>("labelRotatorSize", 20, 130, 38, 21, "Size", "尺寸", "groupBoxRotator"),
    Row<&FocuserRotatorPanel::textBoxRotatorSizeValue_>("textBoxRotatorSizeValue", 85, 128, 40, 29, "2.0", nullptr, "groupBoxRotator"),
    Row<&FocuserRotatorPanel::labelRotatorInch_>("labelRotatorInch", 135, 130, 39, 21, "Inch", "英寸", "groupBoxRotator"),
    Row<&FocuserRotatorPanel::buttonRotatorChangeDiscard_>("buttonRotatorChangeDiscard", 20, 180, 100, 40, kChange.english,
                                                           nullptr, "groupBoxRotator"),
    Row<&FocuserRotatorPanel::buttonRotatorApply_>("buttonRotatorApply", 140, 180, 80, 40, "Apply", "应用", "groupBoxRotator"),
    Row<&FocuserRotatorPanel::checkBoxRotatorReverseDirection_>("checkBoxRotatorReverseDirection", 20, 235, 151, 25, "Reverse Direction", "反向", "groupBoxRotator"),
};

// A page already closed is left alone when the device is found gone.
FocuserRotatorPanel::FocuserRotatorPanel(bool startRelay) : AccessoryPanel(true) {
  // The order matters: the layout creates the controls, LoadFocuserSettings writes to them, and
  // the relay comes last because its hooks refresh those same controls.
  InitializeComponent();
  forms::ApplyFormTheme(*this);
  LoadFocuserSettings();
  FocuserRotatorRelayHooks hooks;
  hooks.refreshFocuserDisplay = [this] { RefreshFocuserDisplay(); };
  hooks.refreshRotatorDisplay = [this] { RefreshRotatorDisplay(); };
  hooks.closePanel = [this] { ClosePanel(); };
  StartPanel(std::make_unique<FocuserRotatorRelay>(std::move(hooks)), startRelay);
}

// Called here, before the members of this class are destroyed, because the relay's hooks reach
// them through the captured this.
FocuserRotatorPanel::~FocuserRotatorPanel() { EndPanel(); }

// Builds the controls, puts both entries in the not-editing state and connects the handlers. A
// disabled box and a hidden Apply button belong together; the Change and Apply handlers switch the
// two as a pair.
void FocuserRotatorPanel::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();

  // Design states: both edit boxes read only until Change, their Apply buttons hidden.
  textBoxFocuserMaxStepsValue_->setEnabled(false);
  buttonFocuserApply_->setVisible(false);
  textBoxRotatorSizeValue_->setEnabled(false);
  buttonRotatorApply_->setVisible(false);

  QObject::connect(buttonFocuserSetZeroPosition_, &QPushButton::clicked, this,
                   [this] { buttonFocuserSetZeroPosition_Click(); });
  // A check box can also change because a refresh sets it, so both direction handlers look at
  // their armed flag before they send.
  checkBoxFocuserReverseDirection_->CheckedChanged.Add(
      [this](CheckBox&, const forms::EventArgs&) { checkBoxFocuserReverseDirection_CheckedChanged(); });
  checkBoxRotatorReverseDirection_->CheckedChanged.Add(
      [this](CheckBox&, const forms::EventArgs&) { checkBoxRotatorReverseDirection_CheckedChanged(); });
  QObject::connect(buttonFocuserChangeDiscard_, &QPushButton::clicked, this,
                   [this] { buttonFocuserChangeDiscard_Click(); });
  QObject::connect(buttonFocuserApply_, &QPushButton::clicked, this, [this] { buttonFocuserApply_Click(); });
  QObject::connect(buttonRotatorChangeDiscard_, &QPushButton::clicked, this,
                   [this] { buttonRotatorChangeDiscard_Click(); });
  QObject::connect(buttonRotatorApply_, &QPushButton::clicked, this, [this] { buttonRotatorApply_Click(); });
  // Follows the text as it changes, so the captions of the two nudge buttons show the step count
  // in use without an Apply.
  textBoxNudgeStepsValue_->TextChanged.Add(
      [this](TextBox&, const forms::EventArgs&) { textBoxNudgeStepsValue_TextChanged(); });
  QObject::connect(buttonNudgePlus_, &QPushButton::clicked, this, [this] { buttonNudgePlus_Click(); });
  QObject::connect(buttonNudgeMinus_, &QPushButton::clicked, this, [this] { buttonNudgeMinus_Click(); });

  SetClientSize(866, 383);
  setObjectName(QStringLiteral("FocuserRotatorPanel"));
}

// Sets the starting values of the entries. The maximum comes from the settings, while the nudge
// steps are not stored and begin at 100 for each new panel.
void FocuserRotatorPanel::LoadFocuserSettings() {
  const auto stored = num::ParseInt32(Fundamentals::GetFocuserSetting("FocuserMaxSteps"));
  // A stored value must be a number from 1 to 99999. With "0", "abc" or "100000" the maximum
  // becomes 99999, which is also written back, so that the settings hold a valid number from then
  // on.
  if (stored && *stored >= 1 && *stored <= kMaxStepsLimit) {
    maxSteps_ = *stored;
  } else {
    maxSteps_ = kMaxStepsLimit;
    Fundamentals::SetFocuserSetting("FocuserMaxSteps", num::FormatInt(kMaxStepsLimit));
  }
  nudgeSteps_ = kDefaultNudgeSteps;
  textBoxFocuserMaxStepsValue_->SetText(QString::number(maxSteps_));
  textBoxNudgeStepsValue_->SetText(QStringLiteral("100"));
  // A starting text of "2.0"; the first rotator refresh with a relay replaces it with the relay's
  // size, as the box is not being edited yet.
  textBoxRotatorSizeValue_->SetText(SizeText(20 / 10.0));
}

// The panel's commands all pass through here; without a relay the command is dropped.
void FocuserRotatorPanel::SendFocuserPanelCommand(const std::string& command, int replyLength) {
  if (relay_) relay_->SendFocuserPanelCommand(command, replyLength);
}

// Brings the whole page up to date. The click handlers for Change and Apply call it too, after
// switching the box, so that the button's caption changes at once.
void FocuserRotatorPanel::RefreshTexts() {
  RunOnUiThread(*this, [this] {
    // Hides the rotator's group as a whole when there is no rotator; its controls exist all the
    // same, so the refresh below can still write to them.
    groupBoxRotator_->setVisible(Fundamentals::RotatorPresent.load());
    forms::WriteCaptions(captions_, Fundamentals::LanguageIndex.load());
    ShowChangeOrCancel(*buttonFocuserChangeDiscard_, textBoxFocuserMaxStepsValue_->isEnabled());
    ShowChangeOrCancel(*buttonRotatorChangeDiscard_, textBoxRotatorSizeValue_->isEnabled());
    RefreshFocuserDisplay();
    RefreshRotatorDisplay();
    forms::ApplyFormTheme(*this);
  });
}

void FocuserRotatorPanel::RefreshFocuserDisplay() {
  RunOnUiThread(*this, [this] {
    // Until a relay exists the labels keep their earlier text.
    if (!relay_) return;
    labelFocuserPositionValue_->SetText(FormatFocuserPosition(relay_->FocuserPosition()));
    labelTemperatureValue_->SetText(QString::fromStdString(fmt::format("{:.2f}", relay_->FocuserTemperature())));
    labelFocuserStatusValue_->SetText(MovingText("FocuserInMotion"));
    // The box follows the device without sending anything back.
    focuserReverseArmed_ = false;
    checkBoxFocuserReverseDirection_->SetChecked(relay_->FocuserReversed());
    // Armed again straight after the change, which works as long as the handler runs inside
    // SetChecked; a handler called later would find the flag set and send a toggle.
    focuserReverseArmed_ = true;
  });
}

void FocuserRotatorPanel::RefreshRotatorDisplay() {
  RunOnUiThread(*this, [this] {
    if (!relay_) return;
    labelRotatorPositionValue_->SetText(FormatRotatorAngle(relay_->RotatorPosition()));
    labelRotatorStatusValue_->SetText(MovingText("RotatorInMotion"));
    // An entry being edited is left alone.
    if (!textBoxRotatorSizeValue_->isEnabled()) textBoxRotatorSizeValue_->SetText(SizeText(relay_->RotatorSize() / 10.0));
    // The same guard as for the focuser: without it, taking over the device's direction would send
    // that direction back as a command.
    rotatorReverseArmed_ = false;
    checkBoxRotatorReverseDirection_->SetChecked(relay_->RotatorReversed());
    rotatorReverseArmed_ = true;
  });
}

// The width of 7 counts the sign: 1234 gives "+001234" and -50 gives "-000050".
QString FocuserRotatorPanel::FormatFocuserPosition(std::int32_t position) {
  // A sign and at least six digits; zero carries the plus sign.
  return QString::fromStdString(fmt::format("{:+07}", position));
}

QString FocuserRotatorPanel::FormatRotatorAngle(std::int32_t hundredthsOfArcsecond) {
  // One degree is 3600 arcseconds, or 360000 hundredths: 16200000 gives 45 and reads "045.0000".
  // The width of 8 covers three digits, the point and four decimals.
  return QString::fromStdString(fmt::format("{:08.4f}", hundredthsOfArcsecond / 360000.0));
}

// Works out an absolute target from a position and a step count; a direction of 0 counts as
// forward.
std::string FocuserRotatorPanel::NudgeCommand(std::int32_t position, std::int32_t steps, int direction) {
  // Positions are signed and the zero can be set anywhere, so the target may lie below 0 or above the
  // maximum; only the command's six digits bound it.
  constexpr std::int64_t kLargestTarget = 999999;
  // Summed in 64 bits, so that a position near the 32-bit limits cannot overflow before the clamp.
  // From 30, 100 steps back give -70; from 999950, 100 steps forward give 1000050, which is cut to
  // 999999.
  const std::int64_t target = static_cast<std::int64_t>(position) + (direction < 0 ? -1LL : 1LL) * steps;
  return focusercmd::MoveFocuser(std::clamp<std::int64_t>(target, -kLargestTarget, kLargestTarget));
}

void FocuserRotatorPanel::buttonFocuserSetZeroPosition_Click() {
  SendFocuserPanelCommand(focusercmd::SetFocuserZero(), focusercmd::kAcceptedReplyLength);
  // The relay's copy is set to 0 at once, so the refresh below shows "+000000" without waiting for
  // the device to report its new position.
  relay_->SetFocuserPosition(0);
  RefreshFocuserDisplay();
}

void FocuserRotatorPanel::checkBoxFocuserReverseDirection_CheckedChanged() {
  if (!focuserReverseArmed_) return;
  // This command flips the direction and carries no wanted state, so one sent by mistake would
  // leave the device opposite to the box. That makes the armed check above essential.
  SendFocuserPanelCommand(focusercmd::ToggleFocuserDirection(), focusercmd::kAcceptedReplyLength);
  // Keeps the relay's copy in step with the box; otherwise the next refresh could set the box back
  // to the old direction.
  relay_->SetFocuserReversed(checkBoxFocuserReverseDirection_->IsChecked());
}

void FocuserRotatorPanel::checkBoxRotatorReverseDirection_CheckedChanged() {
  if (!rotatorReverseArmed_) return;
  const bool checked = checkBoxRotatorReverseDirection_->IsChecked();
  // Unlike the focuser's toggle, this command names the wanted state, so sending it twice gives
  // the same direction.
  SendFocuserPanelCommand(focusercmd::SetRotatorReversed(checked), focusercmd::kAcceptedReplyLength);
  relay_->SetRotatorReversed(checked);
}

// One button serves both ways: the box's enabled state tells whether this click is Change or
// Cancel.
void FocuserRotatorPanel::buttonFocuserChangeDiscard_Click() {
  if (textBoxFocuserMaxStepsValue_->isEnabled()) {
    // Cancel: the entry goes back to the value in use.
    textBoxFocuserMaxStepsValue_->SetText(QString::number(maxSteps_));
    textBoxFocuserMaxStepsValue_->setEnabled(false);
    buttonFocuserApply_->setVisible(false);
  } else {
    // Opens the entry with the value in use still in it. RefreshFocuserDisplay does not write to
    // this box, so typing is not disturbed, and Cancel has to restore the text itself.
    textBoxFocuserMaxStepsValue_->setEnabled(true);
    buttonFocuserApply_->setVisible(true);
  }
  RefreshTexts();
}

void FocuserRotatorPanel::buttonFocuserApply_Click() {
  const auto entered = num::ParseInt32(textBoxFocuserMaxStepsValue_->GetText().toStdString());
  // An invalid entry gives the upper limit, not the earlier value: with 5000 in use, "0" or "abc"
  // leads to 99999.
  maxSteps_ = entered && *entered >= 1 && *entered <= kMaxStepsLimit ? *entered : kMaxStepsLimit;
  // Written back, so that the box shows the number taken when it differs from the one typed.
  textBoxFocuserMaxStepsValue_->SetText(QString::number(maxSteps_));
  // The maximum is stored as a setting; no command goes to the device here.
  Fundamentals::SetFocuserSetting("FocuserMaxSteps", num::FormatInt(maxSteps_));
  textBoxFocuserMaxStepsValue_->setEnabled(false);
  buttonFocuserApply_->setVisible(false);
  RefreshTexts();
}

void FocuserRotatorPanel::buttonRotatorChangeDiscard_Click() {
  // Cancel leaves the entry to the next display refresh, which puts the size in use back.
  const bool editing = textBoxRotatorSizeValue_->isEnabled();
  // The box is switched before RefreshTexts runs, since the rotator refresh writes the size only
  // into a disabled box. After the switch, Cancel gets the relay's size back and Change leaves the
  // text alone.
  textBoxRotatorSizeValue_->setEnabled(!editing);
  buttonRotatorApply_->setVisible(!editing);
  RefreshTexts();
}

void FocuserRotatorPanel::buttonRotatorApply_Click() {
  const auto entered = num::ParseFiniteDouble(textBoxRotatorSizeValue_->GetText().toStdString());
  // The size in use is the fallback, so an entry that is no number or out of range changes
  // nothing, unlike the focuser's maximum.
  double size = relay_->RotatorSize() / 10.0;
  // The limits lie a little outside 1.0 and 9.9, so that both end values pass in spite of
  // floating-point rounding.
  if (entered && *entered >= 0.999999 && *entered <= 9.900001) size = *entered;
  textBoxRotatorSizeValue_->SetText(SizeText(size));
  // Rounds to whole tenths to agree with the text above: 2.57 shows as "2.6" and is sent as 26,
  // where cutting off the decimals would send 25.
  const auto tenths = static_cast<std::int32_t>(std::nearbyint(size * 10.0));
  // Must come before RefreshTexts: the box is disabled by then and is filled from the relay, which
  // would otherwise bring back the old size.
  relay_->SetRotatorSize(tenths);
  SendFocuserPanelCommand(focusercmd::SetRotatorSize(tenths), focusercmd::kAcceptedReplyLength);
  textBoxRotatorSizeValue_->setEnabled(false);
  buttonRotatorApply_->setVisible(false);
  RefreshTexts();
}

// Takes the step count from the text as it stands. The box itself is not corrected, so that typing
// is not interrupted; the button captions show the number that will be used.
void FocuserRotatorPanel::textBoxNudgeStepsValue_TextChanged() {
  const auto entered = num::ParseInt32(textBoxNudgeStepsValue_->GetText().toStdString());
  if (!entered)
    nudgeSteps_ = kDefaultNudgeSteps;
  else
    nudgeSteps_ = std::clamp(*entered, 1, kMaxStepsLimit);
  buttonNudgePlus_->SetText(QStringLiteral("+") + QString::number(nudgeSteps_));
  buttonNudgeMinus_->SetText(QStringLiteral("-") + QString::number(nudgeSteps_));
}

void FocuserRotatorPanel::buttonNudgePlus_Click() {
  // Starts from the position the relay holds at the click, not from the label's text: at 1200 with
  // 100 steps the command asks for 1300.
  SendFocuserPanelCommand(NudgeCommand(relay_->FocuserPosition(), nudgeSteps_, +1), focusercmd::kAcceptedReplyLength);
}

void FocuserRotatorPanel::buttonNudgeMinus_Click() {
  // The mirror of the plus button: the step count stays positive and the direction alone makes the
  // target smaller, so 1200 with 100 steps gives 1100.
  SendFocuserPanelCommand(NudgeCommand(relay_->FocuserPosition(), nudgeSteps_, -1), focusercmd::kAcceptedReplyLength);
}

}  // namespace astrovane::accessories
