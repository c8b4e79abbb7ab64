/*
 * Loads the mount's settings into the controls and sends back those that may be applied. Each read
 * puts an impossible value in the shared mount status, queries the mount and waits for that value
 * to change; the outcome goes into read_. Edits by the user go into touched_, and most apply steps
 * need one of the two flags, so a fallback shown after a failed read is not sent by itself. Apply
 * validates the entries step by step, then closes the window or names the refused ones and reads
 * everything again.
 */
#include "mount/MountSettings.h"

#include <cmath>

#include <fmt/format.h>

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/link/LinkState.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"
#include "forms/WindowLife.h"
#include "mount/MountSettingsRules.h"

namespace astrovane::mount {

using forms::Row;
using Window = MountSettings;

namespace {
// The captions that follow the mount: the title and the mode switch name its kind, the second rate
// choice is half the sidereal rate on the models that have no custom rate.
constexpr forms::Caption kEquatorialTitle{"Mount Settings", "赤道仪设置"};
// The English titles are the same for both kinds of mount; only the Chinese ones differ.
constexpr forms::Caption kAltAzimuthTitle{"Mount Settings", "经纬仪设置"};
constexpr forms::Caption kCustomRate{"Custom", "自定义"};
constexpr forms::Caption kHalfSiderealRate{"1/2 Sidereal", "1/2恒星速"};
constexpr forms::Caption kSwitchToAltAzimuth{"Switch to AA Mode", "切换至地平模式"};
constexpr forms::Caption kSwitchToEquatorial{"Switch to EQ Mode", "切换至赤道模式"};
}  // namespace

// clang-format off
const forms::DesignerControl MountSettings::kLayout[] = {
    Row<&Window::groupBoxGuidingRate>("groupBoxGuidingRate", 12, 8, 320, 172, "Guiding Rate", "导星速率"),
    Row<forms::Label>("labelGuidingRateRA", 10, 30, 150, 24, "RA Guiding Rate", "赤经导星速率", "groupBoxGuidingRate"),
    Row<forms::Label>("label2", 160, 30, 22, 24, "0.", "0.", "groupBoxGuidingRate"),
    Row<&Window::maskedTextBoxGuidingRateRA>("maskedTextBoxGuidingRateRA", 182, 27, 44, 28, nullptr, nullptr, "groupBoxGuidingRate"),
    Row<forms::Label>("labelxSidereal2", 230, 30, 86, 24, "x Sidereal", "x 恒星速", "groupBoxGuidingRate"),
    Row<forms::Label>("labelGuidingRateDec", 10, 66, 150, 24, "Dec Guiding Rate", "赤纬导星速率", "groupBoxGuidingRate"),
    Row<forms::Label>("label1", 160, 66, 22, 24, "0.", "0.", "groupBoxGuidingRate"),
    Row<&Window::maskedTextBoxGuidingRateDec>("maskedTextBoxGuidingRateDec", 182, 63, 44, 28, nullptr, nullptr, "groupBoxGuidingRate"),
    Row<forms::Label>("labelxSidereal1", 230, 66, 86, 24, "x Sidereal", "x 恒星速", "groupBoxGuidingRate"),
    Row<&Window::checkBoxGuidingRateSame>("checkBoxGuidingRateSame", 10, 104, 304, 52, "Using the same rate for both axes", "对赤经赤纬采用相同的导星速率", "groupBoxGuidingRate"),
    Row<forms::GroupBox>("groupBoxTrackingRate", 344, 8, 308, 172, "Tracking Rate", "跟踪速率"),
    Row<forms::Label>("labelTrackingRate", 10, 30, 118, 24, "Tracking Rate", "跟踪速率", "groupBoxTrackingRate"),
    Row<&Window::radioButtonTrackingRatePreset>("radioButtonTrackingRatePreset", 130, 28, 170, 27, "Auto", "自动", "groupBoxTrackingRate"),
    Row<&Window::radioButtonTrackingRateCustomOrHalf>("radioButtonTrackingRateCustomOrHalf", 130, 60, 170, 27, kCustomRate.english, nullptr, "groupBoxTrackingRate"),
    Row<forms::Label>("labelCustomRate", 10, 106, 118, 24, "Custom Rate", "自定义速率", "groupBoxTrackingRate"),
    Row<&Window::maskedTextBoxCustomRate>("maskedTextBoxCustomRate", 130, 103, 80, 28, nullptr, nullptr, "groupBoxTrackingRate"),
    Row<forms::Label>("labelxSidereal3", 214, 106, 88, 24, "x Sidereal", "x 恒星速", "groupBoxTrackingRate"),
    Row<forms::GroupBox>("groupBoxAltitudeLimit", 12, 188, 320, 74, "Altitude Limit", "高度限位"),
    Row<&Window::maskedTextBoxAltitudeLimit>("maskedTextBoxAltitudeLimit", 10, 32, 52, 28, nullptr, nullptr, "groupBoxAltitudeLimit"),
    Row<forms::Label>("labelAboveHorizon", 68, 34, 244, 24, "Degree(s) Above Horizon", "度高于地平线", "groupBoxAltitudeLimit"),
    Row<&Window::groupBoxMeridianBehavior>("groupBoxMeridianBehavior", 344, 188, 308, 130, "Meridian Behavior", "中天翻转行为"),
    Row<&Window::radioButtonStop>("radioButtonStop", 10, 28, 290, 27, "Stop at Following Position", "停止在以下位置", "groupBoxMeridianBehavior"),
    Row<&Window::radioButtonFlip>("radioButtonFlip", 10, 58, 290, 27, "Flip at Following Position", "在以下位置翻转", "groupBoxMeridianBehavior"),
    Row<&Window::maskedTextBoxMeridian>("maskedTextBoxMeridian", 10, 92, 44, 28, nullptr, nullptr, "groupBoxMeridianBehavior"),
    Row<forms::Label>("labelDegree", 60, 94, 240, 24, "Degree(s) Past Meridian", "度过中天", "groupBoxMeridianBehavior"),
    Row<forms::Label>("labelMaxRate", 22, 276, 130, 24, "Maximum Rate", "最大速率"),
    Row<&Window::comboBoxMaxRate>("comboBoxMaxRate", 156, 272, 176, 30),
    Row<&Window::groupBoxGuidingFilter>("groupBoxGuidingFilter", 12, 314, 320, 74, "Auto-Guiding Filter of RA axis", "赤经导星开关"),
    Row<&Window::checkBoxAllowGuiding>("checkBoxAllowGuiding", 10, 34, 300, 27, "Enable auto-guiding of RA axis", "允许赤经导星信号", "groupBoxGuidingFilter"),
    Row<forms::GroupBox>("groupBoxDisplaySunWarning", 344, 326, 308, 62, "Display Warning about Sun", "显示太阳相关的警告"),
    Row<&Window::checkBoxSunWarningOnce>("checkBoxSunWarningOnce", 10, 28, 290, 27, "Only Prompt Once in this Session", "仅在本次会话提示一次", "groupBoxDisplaySunWarning"),
    Row<&Window::buttonApply>("buttonApply", 12, 400, 200, 38, "Apply Settings", "应用设置"),
    Row<&Window::buttonResetAll>("buttonResetAll", 222, 400, 226, 38, "Reset All Settings to Default", "重置所有设置至默认值"),
    Row<&Window::buttonSwitchMode>("buttonSwitchMode", 458, 400, 194, 38, kSwitchToAltAzimuth.english),
};
// clang-format on

namespace {


MountStatus& Status() { return SharedMountStatus(); }
int ModelCode() { return Fundamentals::MountModelCode.load(); }
// On models 10 and 11 the second tracking choice means half the sidereal rate: the custom rate box
// stays disabled and a different rate code is sent.
bool HalfSiderealModel() { return ModelCode() == 10 || ModelCode() == 11; }
// The meridian group, its read, its apply step and the failed-read report all ask this one
// condition, so a mount without the treatment is neither queried nor reported as failing.
bool HasMeridianTreatment() { return !Status().AltAzimuthMount.load() && !Status().PolarMount.load(); }

const char* FieldName(MountSettings::Field field, bool chinese) {
  switch (field) {
    case MountSettings::GuidingRate: return ByLanguage(chinese, "Guiding Rate", "导星速率");
    case MountSettings::CustomRate: return ByLanguage(chinese, "Custom tracking rate", "自定义跟踪速率");
    case MountSettings::AltitudeLimit: return ByLanguage(chinese, "Altitude limit", "高度限位");
    case MountSettings::Meridian: return ByLanguage(chinese, "Meridian limit", "中天翻转限位");
    case MountSettings::MaximumRate: return ByLanguage(chinese, "Maximum Rate", "最大速率");
    case MountSettings::GuidingFilter: return ByLanguage(chinese, "Auto-Guiding Filter of RA axis", "赤经导星开关");
    // FieldCount is the size of the flag arrays and not a setting, so it ends in the empty name
    // below.
    case MountSettings::FieldCount: break;
  }
  return "";
}

}  // namespace

// Cuts only from above: 20 degrees become 14 on model 40 and 9 on a model not listed here, while 5
// stays 5 on both. A negative number passes through unchanged, so a caller that can meet one has
// to deal with it first, as ReadMeridianTreatment does.
int MountSettings::ClampMeridianDegrees(int degrees, int modelCode) {
  int limit = 9;
  switch (modelCode) {
    case 10: case 12: case 14: case 15: case 16: case 26: case 27: case 43: case 44:
      limit = 20;
      break;
    case 17: case 18: case 25: case 28: case 29: case 30: case 31: case 32: case 36: case 37: case 42: case 45:
    case 46: case 47: case 48: case 49: case 53: case 54: case 57: case 58: case 62: case 63: case 66: case 67:
    case 124:
      limit = 89;
      break;
    case 40: case 41: case 120: case 121: case 122:
      limit = 14;
      break;
    case 70: case 71: case 72:
      limit = 10;
      break;
    default:
      break;
  }
  return degrees > limit ? limit : degrees;
}

// Decides only whether the switch button is visible. The ranges have gaps: 14 and 17 can switch,
// 15 and 16 cannot.
bool MountSettings::HasModeSwitch(int code) {
  return (code >= 10 && code <= 14) || (code >= 17 && code <= 20) || code == 22 || (code >= 36 && code <= 39) ||
         (code >= 53 && code <= 60) || (code >= 66 && code <= 69) || code == 124 || code == 125;
}

// Handlers are connected before the first read, so that read's own changes to the controls reach
// them too; populating_ keeps those from counting as edits by the user.
MountSettings::MountSettings() : MountWindow(kWindowKind, CaptionLanguage) {
  BuildLayout(kLayout, *this);
  // The order matters: index 0, 1 and 2 stand for the mount's rate numbers 7, 8 and 9, and both
  // reading and applying convert with an offset of 7.
  comboBoxMaxRate->Items().AddRange({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("Full Speed")});
  maskedTextBoxCustomRate->setEnabled(false);
  SetClientSize(664, 448);
  SetText(QString::fromUtf8(kEquatorialTitle.english));

  QObject::connect(buttonApply, &QPushButton::clicked, this, [this] { buttonApply_Click(); });
  QObject::connect(buttonResetAll, &QPushButton::clicked, this, [this] { buttonResetAll_Click(); });
  QObject::connect(buttonSwitchMode, &QPushButton::clicked, this, [this] { buttonSwitchMode_Click(); });
  radioButtonStop->CheckedChanged.Add([this](forms::RadioButton&, const forms::EventArgs&) { Touch(Meridian); });
  radioButtonFlip->CheckedChanged.Add([this](forms::RadioButton&, const forms::EventArgs&) { Touch(Meridian); });
  radioButtonTrackingRateCustomOrHalf->CheckedChanged.Add([this](forms::RadioButton& b, const forms::EventArgs&) {
    // The box opens only while the second choice is checked, and never on the half sidereal
    // models, where that choice has a fixed rate.
    maskedTextBoxCustomRate->setEnabled(b.IsChecked() && !HalfSiderealModel());
    ApplyFormTheme();
  });
  checkBoxGuidingRateSame->CheckedChanged.Add([this](forms::CheckBox& b, const forms::EventArgs&) {
    maskedTextBoxGuidingRateRA->setEnabled(!b.IsChecked());
    // The RA box is locked but still in use: applying parses its text, so it has to hold the Dec
    // value from the moment the box is checked.
    if (b.IsChecked()) maskedTextBoxGuidingRateRA->SetText(maskedTextBoxGuidingRateDec->GetText());
    ApplyFormTheme();
  });
  maskedTextBoxGuidingRateDec->TextChanged.Add([this](forms::TextBox&, const forms::EventArgs&) {
    // Keeps the locked RA box equal to Dec while the user types. Both boxes belong to the one
    // GuidingRate field, because a single command carries both rates.
    if (checkBoxGuidingRateSame->IsChecked()) maskedTextBoxGuidingRateRA->SetText(maskedTextBoxGuidingRateDec->GetText());
    Touch(GuidingRate);
  });
  maskedTextBoxGuidingRateRA->TextChanged.Add([this](forms::TextBox&, const forms::EventArgs&) { Touch(GuidingRate); });
  maskedTextBoxCustomRate->TextChanged.Add([this](forms::TextBox&, const forms::EventArgs&) { Touch(CustomRate); });
  maskedTextBoxAltitudeLimit->TextChanged.Add([this](forms::TextBox&, const forms::EventArgs&) { Touch(AltitudeLimit); });
  maskedTextBoxMeridian->TextChanged.Add([this](forms::TextBox&, const forms::EventArgs&) { Touch(Meridian); });
  comboBoxMaxRate->SelectedIndexChanged.Add([this](forms::ComboBox&, const forms::EventArgs&) { Touch(MaximumRate); });
  checkBoxAllowGuiding->CheckedChanged.Add([this](forms::CheckBox&, const forms::EventArgs&) { Touch(GuidingFilter); });

  // The masks have the shape of the text that the reads write: two digits for the guiding rates
  // and the meridian, a sign and two digits for the altitude limit, one digit and four decimals
  // for the custom rate.
  const std::pair<forms::MaskedTextBox*, const char*> masks[] = {
      {maskedTextBoxMeridian, "00"}, {maskedTextBoxGuidingRateDec, "00"}, {maskedTextBoxAltitudeLimit, "#00"},
      {maskedTextBoxGuidingRateRA, "00"}, {maskedTextBoxCustomRate, "0.0000"}};
  for (const auto& [box, mask] : masks) {
    box->SetMask(QString::fromUtf8(mask));
    box->SetMaskMode(1);
  }
  // Runs after the masks and handlers are in place and before the refresh starts, so the window
  // begins with the mount's values or their fallbacks.
  const std::string failed = ReadSettings();
  buttonSwitchMode->setVisible(HasModeSwitch(ModelCode()));
  StartRefresh();
  // Said once the window is up, so the user sees which values came from the mount.
  if (!failed.empty()) {
    // The call runs later, when the window may already be deleted or closed; the guarded pointer
    // covers the first case and IsClosed the second. The names are copied into the lambda because
    // the local string ends with the constructor.
    QPointer<MountSettings> self(this);
    forms::Form::BeginInvoke([self, failed] {
      if (self && !self->IsClosed()) self->ReportFailedRead(failed);
    }, this);
  }
}

// Changes made while ReadSettings fills the controls are ignored. Without that, the fallback shown
// for a failed read would count as the user's choice and be sent on Apply.
void MountSettings::Touch(Field field) {
  if (!populating_) touched_[field] = true;
}

// The reset button gets its own colour after the general theme, so that the theme does not have
// the last word on it. Called again wherever a control is enabled or disabled, so the colours
// follow the new state.
void MountSettings::ApplyFormTheme() {
  ApplyTheme();
  buttonResetAll->SetForeColor(buttonResetAll->isEnabled() ? forms::Color::FromArgb(0xFF00FFFF) : forms::Color::Gray());
  buttonResetAll->UpdateColors();
}

// Starts from cleared flags, which also forgets earlier edits: after a second read, a field counts
// as changed only if the user edits it again. Settings the model lacks are not queried; their
// groups are disabled and their names stay out of the result.
std::string MountSettings::ReadSettings() {
  MountStatus& s = Status();
  const bool altAz = s.AltAzimuthMount.load();
  const int timeout = QueryTimeouts().queryMs.load();
  // Has to be set before the first control is written and stay set until the last one is.
  populating_ = true;
  read_ = {};
  touched_ = {};
  groupBoxGuidingRate->setEnabled(!altAz);
  groupBoxMeridianBehavior->setEnabled(HasMeridianTreatment());
  ApplyFormTheme();

  if (!altAz) ReadGuidingRates(timeout);
  ShowTrackingRateKind();
  ReadCustomTrackingRate(timeout);
  ReadAltitudeLimit(timeout);
  if (HasMeridianTreatment()) ReadMeridianTreatment(timeout);
  ReadMaximumRate(timeout);
  // The RA encoder flag decides whether the guiding filter exists on this mount, here and again in
  // ApplyGuidingFilter.
  const bool pro = s.HasRaEncoder.load();
  groupBoxGuidingFilter->setEnabled(pro);
  ApplyFormTheme();
  if (pro) ReadGuidingFilter(timeout);
  // Comes from the shared status and not from a query, so it has no field and cannot fail.
  checkBoxSunWarningOnce->SetChecked(s.SunWarningOnce.load());
  populating_ = false;
  return FailedReadNames(!altAz, pro);
}

// Both rates are set to -1 first, so values left from an earlier read cannot pass for the reply.
// The wait ends well only when both have changed; if one is missing, the whole field counts as
// unread.
void MountSettings::ReadGuidingRates(int timeout) {
  MountStatus& s = Status();
  s.RaGuidingRate.store(-1);
  s.DecGuidingRate.store(-1);
  read_[GuidingRate] = QueryWithWait(
      mountcmd::GetGuidingRates(),
      [&s] { return s.RaGuidingRate.load() != -1 && s.DecGuidingRate.load() != -1; }, timeout);
  const int ra = ShownRaGuidingRate(s.RaGuidingRate.load());
  const int dec = ShownDecGuidingRate(s.DecGuidingRate.load());
  // The box stands right after a "0." label, so the leading zero carries weight: 5 must appear as
  // 05 to read as 0.05, since a bare 5 would read as 0.5.
  maskedTextBoxGuidingRateRA->SetText(QString::fromStdString(fmt::format("{:02}", ra)));
  maskedTextBoxGuidingRateDec->SetText(QString::fromStdString(fmt::format("{:02}", dec)));
}

void MountSettings::ReadCustomTrackingRate(int timeout) {
  MountStatus& s = Status();
  // Here 0 marks "no reply yet", so a mount that really answered 0 would be treated as not having
  // answered.
  s.CustomTrackingRate.store(0);
  read_[CustomRate] = QueryWithWait(mountcmd::GetCustomTrackingRate(),
                                    [&s] { return s.CustomTrackingRate.load() != 0; }, timeout);
  const int rate = ShownCustomTrackingRate(s.CustomTrackingRate.load());
  // The rate is a whole number of ten-thousandths: 10027 is shown as 1.0027 and 9973 as 0.9973.
  // The padding to four places keeps 10027 from turning into 1.27.
  maskedTextBoxCustomRate->SetText(QString::fromStdString(fmt::format("{}.{:04}", rate / 10000, rate % 10000)));
}

void MountSettings::ReadAltitudeLimit(int timeout) {
  MountStatus& s = Status();
  // -99 means "no reply yet"; 0 would not do, because it is an ordinary limit at the horizon.
  s.AltitudeLimit.store(-99);
  read_[AltitudeLimit] = QueryWithWait(mountcmd::GetAltitudeLimit(),
                                       [&s] { return s.AltitudeLimit.load() != -99; }, timeout);
  const int limit = ShownAltitudeLimit(s.AltitudeLimit.load());
  // The sign is written apart from the digits, so that both signs give three characters for the
  // mask: -5 becomes -05, 5 becomes +05 and 0 becomes +00.
  maskedTextBoxAltitudeLimit->SetText(
      QString::fromStdString(fmt::format("{}{:02}", limit < 0 ? '-' : '+', limit < 0 ? -limit : limit)));
}

// One number carries both parts of the treatment: the hundreds give the action, 0 to stop and 1 to
// flip, and the last two digits give the degrees. So 12 means stop at 12 degrees and 105 means
// flip at 5. ApplyMeridianLimit builds the same form.
void MountSettings::ReadMeridianTreatment(int timeout) {
  MountStatus& s = Status();
  s.MeridianTreatment.store(10000);
  read_[Meridian] = QueryWithWait(mountcmd::GetMeridianTreatment(),
                                  [&s] { return s.MeridianTreatment.load() != 10000; }, timeout);
  int value = s.MeridianTreatment.load();
  // Without a reply the window shows a stop at 0 degrees; read_ is already false, so this is sent
  // only after the user changes it.
  if (value == 10000) value = 0;
  // A reply naming neither stopping nor flipping is as good as no reply.
  if (value / 100 == 0) {
    radioButtonStop->SetChecked(true);
  } else if (value / 100 == 1) {
    radioButtonFlip->SetChecked(true);
  } else {
    // A value such as 205 leaves both radio buttons as they were, and the field is reported with
    // the failed reads.
    read_[Meridian] = false;
  }
  const int degrees = value % 100;
  // Division drops the fraction, so a small negative value such as -5 still counts as a stop
  // above; its remainder is -5 as well and is raised to 0 here, because the clamp limits only the
  // upper end.
  MeridianDegrees = degrees < 0 ? 0 : ClampMeridianDegrees(degrees, ModelCode());
  maskedTextBoxMeridian->SetText(QString::fromStdString(fmt::format("{:02}", MeridianDegrees)));
}

void MountSettings::ReadMaximumRate(int timeout) {
  MountStatus& s = Status();
  // 10 lies just outside the rates 7 to 9 that the list offers, so it can mark a missing reply.
  s.MaximumSlewRate.store(10);
  read_[MaximumRate] = QueryWithWait(mountcmd::GetMaximumSlewRate(),
                                     [&s] { return s.MaximumSlewRate.load() != 10; }, timeout);
  // Turns the rate number into a list index: 7 selects Low and 9 selects Full Speed.
  comboBoxMaxRate->SetSelectedIndex(ShownMaximumSlewRate(s.MaximumSlewRate.load()) - 7);
}

void MountSettings::ReadGuidingFilter(int timeout) {
  MountStatus& s = Status();
  s.GuidingFilterEnabled.store(-1);
  read_[GuidingFilter] = QueryWithWait(mountcmd::GetGuidingFilter(),
                                       [&s] { return s.GuidingFilterEnabled.load() != -1; }, timeout);
  int filter = s.GuidingFilterEnabled.load();
  // With no reply the box is shown checked, as if guiding were allowed; read_ stays false, so this
  // assumption is not sent by itself.
  if (filter == -1) filter = 1;
  checkBoxAllowGuiding->SetChecked(filter != 0);
}

// Joins the names in the order of the fields. If the guiding rates and the meridian fail, the
// result is "Guiding Rate, Meridian limit"; if nothing asked for has failed, it is empty, which
// the callers take as success.
std::string MountSettings::FailedReadNames(bool guidingRateAsked, bool guidingFilterAsked) const {
  // The reads that this model has and that failed.
  const bool chinese = IsChinese();
  std::string failed;
  auto note = [&](Field field, bool asked) {
    // A setting that was not asked for also has a false read_ flag, so the flag alone cannot tell
    // a failure from a setting the model lacks.
    if (!asked || read_[field]) return;
    if (!failed.empty()) failed += ByLanguage(chinese, ", ", "、");
    failed += FieldName(field, chinese);
  };
  note(GuidingRate, guidingRateAsked);
  note(CustomRate, true);
  note(AltitudeLimit, true);
  note(Meridian, HasMeridianTreatment());
  note(MaximumRate, true);
  note(GuidingFilter, guidingFilterAsked);
  return failed;
}

// The last sentence of the message tells the user the rule that Applies enforces.
void MountSettings::ReportFailedRead(const std::string& names) {
  const bool chinese = IsChinese();
  Fundamentals::ShowMessage(ErrorMessageCaption(chinese),
                            ByLanguage(chinese, "Could not read these settings from the mount: ", "无法从赤道仪读取以下设置: ") +
                                names +
                                ByLanguage(chinese,
                                           ". Apply Settings sends only the values that were read or that you changed.",
                                           "。应用设置时只会发送已读取或已修改的值。"));
}

// The base class goes first, and the captions that depend on the mount are set after it. The
// layout has no Chinese text for the second rate choice and the mode button, so their captions
// have to come from here.
void MountSettings::ApplyLanguage(int language) {
  MountWindow::ApplyLanguage(language);
  const bool altAz = Status().AltAzimuthMount.load();
  SetText((altAz ? kAltAzimuthTitle : kEquatorialTitle).In(language));
  ApplyToHost();
  radioButtonTrackingRateCustomOrHalf->setText((HalfSiderealModel() ? kHalfSiderealRate : kCustomRate).In(language));
  buttonSwitchMode->SetText((altAz ? kSwitchToEquatorial : kSwitchToAltAzimuth).In(language));
  for (auto* group : findChildren<forms::GroupBox*>()) group->UpdateColors();
  for (auto* button : findChildren<forms::Button*>()) button->UpdateContent();
  ApplyFormTheme();
  // Only with the captions: on every tick it would undo the user's choice of the other rate.
  ShowTrackingRateKind();
}

// Follows the shared status, not a query of its own. The tracking choice has no Field either, so
// it is neither marked as touched nor reported as unread.
void MountSettings::ShowTrackingRateKind() {
  if (Status().PresetTrackingRate.load()) {
    radioButtonTrackingRatePreset->SetChecked(true);
  } else {
    radioButtonTrackingRateCustomOrHalf->SetChecked(true);
  }
}

// The steps send each setting with its value: such a command has no row in the command table, so each
// passes its reply length, the mount's "1".
void MountSettings::buttonApply_Click() {
  // A refused entry does not stop the later steps: with a bad meridian entry, the guiding rates
  // are already queued and the tracking rate still follows. The flags are collected so that all
  // refused entries can be named in one message.
  std::array<bool, kAppliedEntryCount> valid{};
  valid[kGuidingRateEntry] = ApplyGuidingRates();
  valid[kMeridianLimitEntry] = ApplyMeridianLimit();
  ApplyTrackingRate();
  valid[kCustomRateEntry] = ApplyCustomTrackingRate();
  const std::optional<bool> altitudeLimit = ApplyAltitudeLimit();
  // Closed while the warning was open (a restart, a lost tab): nothing more is sent or shown.
  if (!altitudeLimit) return;
  valid[kAltitudeLimitEntry] = *altitudeLimit;
  ApplyMaximumRate();
  ApplyGuidingFilter();
  // Kept in the program's shared status; no command goes to the mount for it.
  Status().SunWarningOnce.store(checkBoxSunWarningOnce->IsChecked());
  ReportInvalidEntries(valid);
}

// 1. Guiding rates: the RA entry is written back in its two-digit form when it is valid, also when the
// Dec entry is not.
bool MountSettings::ApplyGuidingRates() {
  // True here means that there is nothing to complain about: a setting the mount lacks, or one
  // neither read nor changed, is skipped without being reported as invalid.
  if (Status().AltAzimuthMount.load() || !Applies(GuidingRate)) return true;
  const auto ra = RaGuidingRateEntry(maskedTextBoxGuidingRateRA->GetText().toStdString());
  if (!ra) return false;
  maskedTextBoxGuidingRateRA->SetText(QString::fromStdString(fmt::format("{:02}", *ra)));
  const auto dec = DecGuidingRateEntry(maskedTextBoxGuidingRateDec->GetText().toStdString());
  if (!dec) return false;
  maskedTextBoxGuidingRateDec->SetText(QString::fromStdString(fmt::format("{:02}", *dec)));
  // One command sets both axes, so a valid RA rate is not sent alone when the Dec entry is
  // refused.
  QueueMountCommand(mountcmd::SetGuidingRates(*ra, *dec), mountcmd::kAcceptedReplyLength);
  return true;
}

// 2. Meridian limit, cut to the model's limit.
bool MountSettings::ApplyMeridianLimit() {
  if (!HasMeridianTreatment() || !Applies(Meridian)) return true;
  // Adds the action back as the hundreds: a flip at 5 degrees is sent as 105, a stop at 5 as 5.
  const int base = radioButtonStop->IsChecked() ? 0 : 100;
  const auto degrees = MeridianDegreesEntry(maskedTextBoxMeridian->GetText().toStdString());
  if (!degrees) return false;
  // An entry above the model's limit is lowered, not refused: a flip at 20 degrees on model 40 is
  // sent as 114.
  MeridianDegrees = ClampMeridianDegrees(*degrees, ModelCode());
  QueueMountCommand(mountcmd::SetMeridianTreatment(base + MeridianDegrees), mountcmd::kAcceptedReplyLength);
  return true;
}

// 3. Tracking rate: the preset one, or the custom (half sidereal on the models without custom rate).
void MountSettings::ApplyTrackingRate() {
  // Sent on every Apply, even if the user left the choice alone, since no read or touched flag
  // covers it. The preset choice sends the rate code held in the shared status.
  if (radioButtonTrackingRatePreset->IsChecked()) {
    QueueMountCommand(mountcmd::SetTrackingRate(Status().TrackingRateCode.load()), mountcmd::kAcceptedReplyLength);
  } else if (radioButtonTrackingRateCustomOrHalf->IsChecked()) {
    // Code 5 selects half the sidereal rate and code 4 the custom rate; the value of the custom
    // rate travels in its own command in the next step.
    QueueMountCommand(mountcmd::SetTrackingRate(HalfSiderealModel() ? 5 : 4), mountcmd::kAcceptedReplyLength);
  }
}

// 4. Custom tracking rate.
bool MountSettings::ApplyCustomTrackingRate() {
  // Does not look at the radio buttons, so a custom rate that was read or edited is sent even
  // while the preset rate is chosen.
  if (!Applies(CustomRate)) return true;
  const auto rate = CustomTrackingRateEntry(maskedTextBoxCustomRate->GetText().toStdString());
  if (!rate) return false;
  QueueMountCommand(mountcmd::SetCustomTrackingRate(*rate), mountcmd::kAcceptedReplyLength);
  return true;
}

// 5. Altitude limit: one below the horizon only after the user's OK (a Cancel still takes the entry).
std::optional<bool> MountSettings::ApplyAltitudeLimit() {
  // Three results are possible: true for taken or skipped, false for an entry that does not parse,
  // and none if the window went away during the question, upon which the caller must stop using
  // its members.
  if (!Applies(AltitudeLimit)) return true;
  const auto limit = AltitudeLimitEntry(maskedTextBoxAltitudeLimit->GetText().toStdString());
  if (!limit) return false;
  bool send = true;
  if (*limit < 0) {
    const bool chinese = IsChinese();
    // Has to exist before the question opens, because afterwards it is the only thing that can
    // tell whether this object may still be touched.
    const forms::FormAlive alive(*this);
    const int answer = AskOkCancel(
        ByLanguage(chinese, "Warning", "警告"),
        ByLanguage(
            chinese,
            "Your current altitude limit is below the horizon. Press OK to take your own risks and apply settings.",
            "当前高度限位已低于地平线。按确定将应用此设置并承担潜在风险。"));
    if (!alive) return std::nullopt;
    // Cancel holds back only this one command; the remaining steps still run.
    send = answer == ui::kAnswerOk;
  }
  if (send) QueueMountCommand(mountcmd::SetAltitudeLimit(*limit), mountcmd::kAcceptedReplyLength);
  return true;
}

// 6. Maximum rate.
void MountSettings::ApplyMaximumRate() {
  // The index is negative when nothing is selected, and -1 plus the offset would give 6, below the
  // lowest rate on the list.
  if (Applies(MaximumRate) && comboBoxMaxRate->SelectedIndex() >= 0) {
    QueueMountCommand(mountcmd::SetMaximumSlewRate(comboBoxMaxRate->SelectedIndex() + 7),
                      mountcmd::kAcceptedReplyLength);
  }
}

// 7. RA guiding filter.
void MountSettings::ApplyGuidingFilter() {
  // The same encoder condition as in the read, so a mount that was not asked for the filter is not
  // sent one either.
  if (Status().HasRaEncoder.load() && Applies(GuidingFilter)) {
    QueueMountCommand(mountcmd::SetGuidingFilter(checkBoxAllowGuiding->IsChecked()));
  }
}

// 9, 10. Every entry taken closes the window; otherwise the refused ones are named and the mount is read
// again.
void MountSettings::ReportInvalidEntries(const std::array<bool, kAppliedEntryCount>& valid) {
  const bool chinese = IsChinese();
  const std::string message = InvalidEntriesMessage(valid, chinese);
  if (message.empty()) {
    Close();
    return;
  }
  const forms::FormAlive alive(*this);
  Fundamentals::ShowMessage(ErrorMessageCaption(chinese), message);
  // The message box can outlast the window, and reading again would write to its controls.
  if (!alive) return;
  // The new read replaces what the user typed, refused entries included, with the mount's values
  // and clears the touched flags.
  const std::string failed = ReadSettings();
  if (!failed.empty()) ReportFailedRead(failed);
}

void MountSettings::buttonResetAll_Click() {
  const bool chinese = CaptionLanguage == 1;
  const forms::FormAlive alive(*this);
  const int answer = AskOkCancel(
      ByLanguage(chinese, "Confirm Reset", "确认重置"),
      ByLanguage(
          chinese,
          "Confirm reset all settings to default? Time zone, Daylight-Saving Time, date and time will be preserved.",
          "确认将设置重置到默认值? 时区、夏令时、日期和时间都会被保留."));
  // Either a closed window or any answer but OK leaves the mount's settings as they are.
  if (!alive || answer != ui::kAnswerOk) return;
  QueueMountCommand(mountcmd::ResetAllSettings());
  Close();
}

void MountSettings::buttonSwitchMode_Click() {
  // The switch is queued before the restart timer is started, so the command is already on its way
  // when the countdown begins. The user is not asked to confirm; the box that follows only
  // informs.
  QueueMountCommand(mountcmd::SwitchMountMode());
  MountDomeRelay::EnableCurrentRestartTimer();
  const bool chinese = IsChinese();
  const forms::FormAlive alive(*this);
  Fundamentals::ShowMessage(
      ByLanguage(chinese, "Info", "提示"),
      ByLanguage(chinese, "Velsant Astrovane will restart to finish mode switch.", "维岚星舵将会重启以完成模式切换."),
      3000);
  // The restart may have closed the window (and the main window) while the box counted down.
  if (alive) Close();
}

}  // namespace astrovane::mount
