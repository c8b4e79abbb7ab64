/*
 * Drives one page whose controls change meaning with the dome type: the same buttons and labels
 * serve a rotating dome or a two-part shutter. A 100 ms timer runs RefreshPanel, which copies the
 * shared mount status into the labels on the UI thread, rewrites the captions after a change of
 * language or part names, and then advances the auto-close alarm. Clicks send their command
 * straight through MountDomeRelay. The alarm's state lives in the shared status and its time and
 * entry in class-wide fields, so a pending alarm outlasts the page that set it, but it moves on
 * only when a page refreshes.
 */
#include "accessories/DomePanel.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "accessories/DomeAutoClose.h"
#include "accessories/DomeNames.h"
#include "accessories/DomeSettings.h"
#include "accessories/DomeSlew.h"
#include "accessories/PanelSupport.h"
#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/commands/DomeCommands.h"
#include "core/link/LinkState.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/CaptionLanguage.h"
#include "forms/CheckBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/ModelessWindows.h"
#include "forms/WindowHelpers.h"
#include "platform/Clock.h"

namespace astrovane::accessories {
namespace {

using forms::Button;
using forms::CheckBox;
using forms::HoldsUserText;
using forms::Row;

int DomeType() { return Fundamentals::DomeType.load(); }
// Type 5 differs from type 1 by its curtain: it shows the expand and collapse buttons, and its
// sync button stops the curtain instead of syncing.
bool RotatingDome(int type) { return type == 1 || type == 5; }
// Both types open, close and stop each part on its own. Type 2 also shows the parts' altitudes and
// offers a slew for each; type 6 keeps those controls hidden.
bool TwoPartDome(int type) { return type == 2 || type == 6; }

// The captions that follow the dome type (a part's name follows those of the two-part domes) and the
// alarm.
constexpr forms::Caption kStatus{"Status", "状态"};
// The English text ends with a space because WriteNamed appends the part's name directly: "Status
// " and "North" give "Status North". The Chinese text takes the name without a gap.
constexpr forms::Caption kPartStatus{"Status ", "状态"};
constexpr forms::Caption kOpenShutter{"Open Shutter", "打开圆顶"};
constexpr forms::Caption kCloseShutter{"Close Shutter", "关闭圆顶"};
constexpr forms::Caption kStopShutter{"Stop Shutter", "停止打开/关闭"};
constexpr forms::Caption kOpenPart{"Open Shutter ", "打开叶瓣"};
constexpr forms::Caption kClosePart{"Close Shutter ", "关闭叶瓣"};
constexpr forms::Caption kStopPart{"Stop Shutter ", "停止叶瓣"};
constexpr forms::Caption kPartAltitude{"Altitude ", "高度"};
constexpr forms::Caption kSlewPart{"Slew Part ", "移动叶瓣"};
constexpr forms::Caption kAzimuth{"Azimuth", "方位"};
constexpr forms::Caption kSlewDome{"Slew Dome", "移动圆顶"};
constexpr forms::Caption kSyncToEquatorial{"Sync from Mount", "同步到赤道仪"};
constexpr forms::Caption kSyncToAltAzimuth{"Sync from Mount", "同步到经纬仪"};
constexpr forms::Caption kStopCurtain{"Stop Curtain", "幕布停止"};
constexpr forms::Caption kMoveLeft{"Move Left", "左移"};
constexpr forms::Caption kMoveRight{"Move Right", "右移"};
constexpr forms::Caption kStopMoving{"Stop Moving", "停止左右移动"};
constexpr forms::Caption kNextLocalTime{"Next local time", "下个本地时"};
constexpr forms::Caption kCloseFailed{"Close failed!", "关顶失败!"};

// A caption that ends with a part's name.
template <typename T>
void WriteNamed(T& control, const forms::Caption& caption, const QString& name, int language) {
  forms::WriteCaption(control, caption.In(language) + name);
}

}  // namespace

// Rows with a text in each language are the captions of every dome type. The others carry their design
// text only: the values, which the refresh replaces, and the captions that follow the dome type, the
// parts' names or the alarm, which ApplyStateCaptions writes.
// The captions that carry a part's name are wider than designed and their values start a little
// further right, into free room, so that a name such as "North" shows whole; a longer name ends with
// an ellipsis, kCaptionGap before the value.
const forms::DesignerControl DomePanel::kLayout[] = {
    forms::TitleRow("Dome Panel", "圆顶面板"),
    HoldsUserText(Row<&DomePanel::labelDomeAzimuth_>("labelDomeAzimuth", 12, 55, 84, 21, kAzimuth.english)),
    HoldsUserText(Row<&DomePanel::buttonDomeStop_>("buttonDomeStop", 295, 210, 138, 28, kStopMoving.english)),
    HoldsUserText(Row<&DomePanel::buttonOpenShutter_>("buttonOpenShutter", 14, 130, 140, 32, kOpenShutter.english)),
    HoldsUserText(Row<&DomePanel::buttonStopShutter_>("buttonStopShutter", 14, 210, 140, 32, kStopShutter.english)),
    HoldsUserText(Row<&DomePanel::buttonCloseShutter_>("buttonCloseShutter", 14, 170, 140, 32, kCloseShutter.english)),
    HoldsUserText(Row<&DomePanel::buttonDomeLeft_>("buttonDomeLeft", 295, 130, 138, 28, kMoveLeft.english)),
    Row<&DomePanel::labelDomeAzimuthValue_>("labelDomeAzimuthValue", 100, 55, 65, 21, "000°00’"),
    HoldsUserText(Row<&DomePanel::buttonDomeRight_>("buttonDomeRight", 295, 170, 138, 28, kMoveRight.english)),
    HoldsUserText(Row<&DomePanel::buttonDomeSync_>("buttonDomeSync", 295, 90, 138, 28, kSyncToEquatorial.english)),
    Row<&DomePanel::checkBoxSlaved_>("checkBoxSlaved", 16, 250, 75, 25, "Slaved", "随动"),
    HoldsUserText(Row<&DomePanel::labelDomeStatus_>("labelDomeStatus", 12, 20, 84, 21, "Status 1")),
    Row<&DomePanel::labelDomeStatusValue_>("labelDomeStatusValue", 100, 20, 168, 21, "Stopped At Zero Position"),
    HoldsUserText(Row<&DomePanel::labelDomeAltitude_>("labelDomeAltitude", 293, 55, 84, 21, "Altitude 2")),
    Row<&DomePanel::labelDomeAltitudeValue_>("labelDomeAltitudeValue", 381, 55, 67, 21, "+00°00’"),
    HoldsUserText(Row<&DomePanel::labelDomeStatus2_>("labelDomeStatus2", 293, 20, 84, 21, "Status 2")),
    Row<&DomePanel::labelDomeStatus2Value_>("labelDomeStatus2Value", 381, 20, 171, 21, "Stopped At Zero Position"),
    HoldsUserText(Row<&DomePanel::buttonDomeSlew_>("buttonDomeSlew", 14, 90, 140, 32, kSlewDome.english)),
    Row<&DomePanel::buttonDomeSettings_>("buttonDomeSettings", 295, 250, 138, 28, "Settings", "设置"),
    Row<&DomePanel::checkBoxAutoClose_>("checkBoxAutoClose", 226, 79, 220, 25, "Activate Auto-Close Shutter", "开启自动关顶"),
    Row<&DomePanel::labelNextLocalTime_>("labelNextLocalTime", 222, 112, 113, 21, kNextLocalTime.english),
    Row<&DomePanel::maskedTextBoxAlarmTime_>("maskedTextBoxAlarmTime", 241, 136, 48, 29, "0000"),
    Row<&DomePanel::buttonSetAlarm_>("buttonSetAlarm", 226, 176, 93, 32, "Set", "设定"),
    Row<&DomePanel::buttonCollapseCurtain_>("buttonCollapseCurtain", 295, 50, 138, 28, "Collapse Curtain", "收起幕布"),
    Row<&DomePanel::buttonExpandCurtain_>("buttonExpandCurtain", 295, 10, 138, 28, "Expand Curtain", "展开幕布"),
};

// The order matters: the control pointers are null until InitializeComponent has built the layout,
// and the part names must be loaded before the first refresh writes them into the captions.
DomePanel::DomePanel() {
  InitializeComponent();
  forms::ApplyFormTheme(*this);
  // Set before the timer is started, because the timer's condition is this flag.
  Running.store(true);
  // LastLanguage is class-wide and may still hold the language of an earlier page. Forgetting it
  // makes the first refresh write all captions of the new controls, which also covers a name
  // change still marked in DomeNames::Changed.
  forms::ForgetCaptionLanguage(LastLanguage);
  maskedTextBoxAlarmTime_->SetMask(QStringLiteral("00:00"));
  maskedTextBoxAlarmTime_->SetMaskMode(1);
  AcceptSlavedClicks = true;
  DomeNames::Changed = false;
  labelNextLocalTime_->setVisible(false);
  maskedTextBoxAlarmTime_->setVisible(false);
  buttonSetAlarm_->setVisible(false);
  ApplyVisibilityByType();
  if (TwoPartDome(DomeType())) DomeNames::Load();
  // Must follow the hiding of the three alarm controls above, or a pending alarm would be hidden
  // again as soon as it was shown.
  ShowPendingAlarm();
  StartRefreshTimer(refreshTimer_, *this, 100, [this] { RefreshPanel(); }, [] { return Running.load(); });
}

// Stops the timer here as well as in DomePanel_FormClosed, so that a page destroyed without being
// closed gets no tick while its members go.
DomePanel::~DomePanel() { refreshTimer_.stop(); }

void DomePanel::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  // Kept for ApplyLanguage, which writes the table's captions through these rows whenever the
  // language changes.
  captions_ = layout.BoundRows();

  // The layout's own hidden controls.
  for (QWidget* hidden : std::initializer_list<QWidget*>{labelDomeAltitude_, labelDomeAltitudeValue_, labelDomeStatus2_,
                                                         labelDomeStatus2Value_, checkBoxAutoClose_,
                                                         labelNextLocalTime_, maskedTextBoxAlarmTime_,
                                                         buttonSetAlarm_})
    hidden->setVisible(false);

  // The page is the connection's context object, so Qt drops the connection when the page is
  // destroyed and no handler runs on a dead page.
  const auto click = [this](Button* button, void (DomePanel::*handler)()) {
    QObject::connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  click(buttonOpenShutter_, &DomePanel::buttonOpenShutter_Click);
  click(buttonCloseShutter_, &DomePanel::buttonCloseShutter_Click);
  click(buttonStopShutter_, &DomePanel::buttonStopShutter_Click);
  click(buttonDomeLeft_, &DomePanel::buttonDomeLeft_Click);
  click(buttonDomeRight_, &DomePanel::buttonDomeRight_Click);
  click(buttonDomeStop_, &DomePanel::buttonDomeStop_Click);
  click(buttonDomeSync_, &DomePanel::buttonDomeSync_Click);
  click(buttonDomeSlew_, &DomePanel::buttonDomeSlew_Click);
  click(buttonDomeSettings_, &DomePanel::buttonDomeSettings_Click);
  click(buttonExpandCurtain_, &DomePanel::buttonExpandCurtain_Click);
  click(buttonCollapseCurtain_, &DomePanel::buttonCollapseCurtain_Click);
  click(buttonSetAlarm_, &DomePanel::buttonSetAlarm_Click);
  checkBoxSlaved_->CheckedChanged.Add([this](CheckBox&, const forms::EventArgs&) { checkBoxSlaved_CheckedChanged(); });
  checkBoxAutoClose_->CheckedChanged.Add(
      [this](CheckBox&, const forms::EventArgs&) { checkBoxAutoClose_CheckedChanged(); });
  forms::KeepFormPosition(*this, "FormDomePanelX", "FormDomePanelY");
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { DomePanel_FormClosed(); });

  SetClientSize(556, 292);
  setObjectName(QStringLiteral("DomePanel"));
}

// Runs from the constructor only, while captions, values and clicks read the type anew each time.
// A page therefore keeps the set of controls of the type it was made for.
void DomePanel::ApplyVisibilityByType() {
  const int type = DomeType();
  const bool rotating = RotatingDome(type);
  const bool twoParts = TwoPartDome(type);
  // Type 2 has no azimuth; it borrows these controls. The azimuth label and value show the
  // altitude of part 1, the slew button slews part 1 and the sync button slews part 2.
  for (QWidget* w : std::initializer_list<QWidget*>{labelDomeAzimuth_, labelDomeAzimuthValue_, buttonDomeSlew_,
                                                    buttonDomeSync_})
    w->setVisible(rotating || type == 2);
  // On a two-part dome the left, right and stop buttons open, close and stop the second part, so
  // they are needed there as well as for rotation.
  for (QWidget* w : std::initializer_list<QWidget*>{buttonDomeLeft_, buttonDomeRight_, buttonDomeStop_})
    w->setVisible(rotating || twoParts);
  checkBoxSlaved_->setVisible(rotating);
  for (QWidget* w : std::initializer_list<QWidget*>{labelDomeStatus2_, labelDomeStatus2Value_, buttonDomeSettings_})
    w->setVisible(twoParts);
  labelDomeAltitude_->setVisible(type == 2);
  labelDomeAltitudeValue_->setVisible(type == 2);
  // Only the check box is shown here. The time entry and its button appear once the box is
  // checked, or through ShowPendingAlarm.
  checkBoxAutoClose_->setVisible(type == 3);
  buttonExpandCurtain_->setVisible(type == 5);
  buttonCollapseCurtain_->setVisible(type == 5);
}

QString DomePanel::GetDomeStatusText(std::size_t index) {
  const auto text = SharedMountStatus().DomeStatusTexts.Get(index);
  return text ? QString::fromStdString(*text) : QString();
}

// Takes arcseconds, 3600 to a degree, and drops the odd seconds: 455400 gives 126 degrees and 7590
// % 60 = 30 minutes, so "126°30’". The value must not be negative, since the sign would end up
// inside the digits; RefreshOnUiThread checks the range first.
QString DomePanel::FormatAzimuth(std::int32_t arcseconds) {
  return QString::fromStdString(fmt::format("{:03}°{:02}’", arcseconds / 3600, (arcseconds / 60) % 60));
}

// The sign is written apart from the digits because whole degrees can lose it: -1800 divided by
// 3600 is 0, yet the text must read "-00°30’". Zero gets a plus sign.
QString DomePanel::FormatAltitude(std::int32_t arcseconds) {
  // Widened to 64 bits first, since the smallest 32-bit value has no positive counterpart in 32
  // bits.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(arcseconds));
  return QString::fromStdString(
      fmt::format("{}{:02}°{:02}’", arcseconds >= 0 ? "+" : "-", magnitude / 3600, (magnitude / 60) % 60));
}

void DomePanel::ApplyLanguage(int language) {
  forms::WriteCaptions(captions_, language);
  ApplyStateCaptions(language);
}

// Picks the caption from the shared state, so callers store the new state before they call. Only
// the failed case touches the enabled state; otherwise the label stays as the caller left it.
void DomePanel::ApplyAlarmCaption(int language) {
  if (SharedMountStatus().DomeAutoCloseState.load() == kAutoCloseFailed) {
    forms::WriteCaption(*labelNextLocalTime_, kCloseFailed, language);
    // The failure is read in the full text colour, not greyed out with the time controls.
    labelNextLocalTime_->setEnabled(true);
  } else {
    forms::WriteCaption(*labelNextLocalTime_, kNextLocalTime, language);
  }
}

void DomePanel::ApplyStateCaptions(int language) {
  ApplyAlarmCaption(language);
  const int type = DomeType();
  // The left, right and stop buttons get the second part's name and the shutter buttons the
  // first's. These captions must stay in step with what the click handlers send for the same
  // types.
  if (TwoPartDome(type)) {
    const QString& name1 = DomeNames::Name1;
    const QString& name2 = DomeNames::Name2;
    WriteNamed(*labelDomeStatus_, kPartStatus, name1, language);
    WriteNamed(*buttonOpenShutter_, kOpenPart, name1, language);
    WriteNamed(*buttonCloseShutter_, kClosePart, name1, language);
    WriteNamed(*buttonStopShutter_, kStopPart, name1, language);
    WriteNamed(*buttonDomeLeft_, kOpenPart, name2, language);
    WriteNamed(*buttonDomeRight_, kClosePart, name2, language);
    WriteNamed(*buttonDomeStop_, kStopPart, name2, language);
    WriteNamed(*labelDomeStatus2_, kPartStatus, name2, language);
    // Type 6 skips these four because ApplyVisibilityByType hides the controls for it.
    if (type == 2) {
      WriteNamed(*labelDomeAzimuth_, kPartAltitude, name1, language);
      WriteNamed(*buttonDomeSlew_, kSlewPart, name1, language);
      WriteNamed(*buttonDomeSync_, kSlewPart, name2, language);
      WriteNamed(*labelDomeAltitude_, kPartAltitude, name2, language);
    }
    return;
  }
  forms::WriteCaption(*labelDomeStatus_, kStatus, language);
  forms::WriteCaption(*buttonOpenShutter_, kOpenShutter, language);
  forms::WriteCaption(*buttonCloseShutter_, kCloseShutter, language);
  forms::WriteCaption(*buttonStopShutter_, kStopShutter, language);
  // Types 3 and 4 end here: the azimuth, slew, sync and rotation controls are hidden for them.
  if (!RotatingDome(type)) return;
  forms::WriteCaption(*labelDomeAzimuth_, kAzimuth, language);
  forms::WriteCaption(*buttonDomeSlew_, kSlewDome, language);
  if (type == 1) {
    // The Chinese caption names the kind of mount the dome follows.
    const bool altAzimuth = SharedMountStatus().AltAzimuthMount.load();
    forms::WriteCaption(*buttonDomeSync_, altAzimuth ? kSyncToAltAzimuth : kSyncToEquatorial, language);
  } else {
    // Matches buttonDomeSync_Click, which sends StopCurtain for type 5.
    forms::WriteCaption(*buttonDomeSync_, kStopCurtain, language);
  }
  forms::WriteCaption(*buttonDomeLeft_, kMoveLeft, language);
  forms::WriteCaption(*buttonDomeRight_, kMoveRight, language);
  forms::WriteCaption(*buttonDomeStop_, kStopMoving, language);
}

void DomePanel::ShowPendingAlarm() {
  // A page made while an alarm is scheduled (or has failed) shows it, as the page that set it did.
  if (DomeType() != 3 || SharedMountStatus().DomeAutoCloseState.load() == kAutoCloseIdle) return;
  // Checking the box raises CheckedChanged, whose handler would set the state to idle and clear
  // the entry. Without the flag, opening a page would cancel the very alarm it is about to show.
  showingPendingAlarm_ = true;
  checkBoxAutoClose_->SetChecked(true);
  showingPendingAlarm_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{labelNextLocalTime_, maskedTextBoxAlarmTime_, buttonSetAlarm_}) {
    w->setVisible(true);
    // Locked as they are after a successful Set. To enter another time the user clears the box and
    // checks it again, which cancels the pending alarm.
    w->setEnabled(false);
  }
  if (!AutoCloseEntry.isEmpty()) maskedTextBoxAlarmTime_->SetText(AutoCloseEntry);
  // Comes after the loop, because a failed alarm needs its label enabled again.
  ApplyAlarmCaption(Fundamentals::LanguageIndex.load());
}

void DomePanel::OnLoad(const forms::EventArgs& e) {
  forms::Form::OnLoad(e);
  CompactSizeForType4();
}

void DomePanel::OnDpiChanged(const forms::DpiChangedEventArgs& e) {
  forms::Form::OnDpiChanged(e);
  CompactSizeForType4();
}

// Called at load and after each DPI change, and does something only for type 4 when the DPI
// differs from the last one handled. An unusable DPI counts as 96 and lastDpi_ starts at 0, so the
// first call always goes through to the resize.
void DomePanel::CompactSizeForType4() {
  if (DomeType() != 4) return;
  std::int32_t dpi = GetDeviceDpi();
  if (dpi <= 0) dpi = 96;
  if (dpi == lastDpi_) return;
  lastDpi_ = dpi;
  ResizeForDpi(dpi);
}

// 220 x 300 designer units: 330 x 450 device pixels at 144 DPI. Qt scales designer units to the screen
// itself, so the size is set unscaled; scaling it for the DPI here too would scale it twice.
void DomePanel::ResizeForDpi(std::int32_t /*dpi*/) {
  const forms::Size compact{220, 300};
  const forms::Size current = GetClientSize();
  if (current.Width != compact.Width || current.Height != compact.Height) SetClientSize(compact.Width, compact.Height);
}

// A refresh that fails is dropped; the next tick starts afresh.
void DomePanel::RefreshPanel() {
  RunOnUiThread(*this, [this] { RefreshOnUiThread(); });
}

// Order matters: a name or language change is settled first, so the captions are current before
// the values are written, and the alarm's step comes last because it may send a command and report
// a failure.
void DomePanel::RefreshOnUiThread() {
  MountStatus& status = SharedMountStatus();
  const int language = Fundamentals::LanguageIndex.load();
  // New part names are written with every caption.
  if (DomeNames::Changed) {
    DomeNames::Changed = false;
    // Makes the language check below report a change although the language is the same, so
    // ApplyLanguage rewrites the captions with the new names.
    forms::ForgetCaptionLanguage(LastLanguage);
  }
  if (forms::TakeLanguageChange(LastLanguage, language)) {
    ApplyLanguage(language);
    forms::ApplyFormTheme(*this);
  }
  labelDomeStatusValue_->SetText(GetDomeStatusText(1));
  const int type = DomeType();
  // Entry 1 is the status of the dome or of its first part, entry 9 that of the second part.
  if (TwoPartDome(type)) labelDomeStatus2Value_->SetText(GetDomeStatusText(9));
  if (type == 2) {
    // The limit is 90 degrees either way: 90 * 3600 = 324000 arcseconds. A value outside it is not
    // shown, and the label keeps its last good text.
    const auto inRange = [](int v) { return v >= -324000 && v <= 324000; };
    const int altitude1 = status.DomeAltitudes[0].load();
    const int altitude2 = status.DomeAltitudes[1].load();
    if (inRange(altitude1)) labelDomeAzimuthValue_->SetText(FormatAltitude(altitude1));
    if (inRange(altitude2)) labelDomeAltitudeValue_->SetText(FormatAltitude(altitude2));
  }
  if (RotatingDome(type)) {
    const int azimuth = status.DomeAzimuths[0].load();
    // 1296000 arcseconds are 360 degrees. The upper end is included, so a full turn reads
    // "360°00’" rather than leaving an old value on the page.
    if (azimuth >= 0 && azimuth <= 1296000) labelDomeAzimuthValue_->SetText(FormatAzimuth(azimuth));
    // SetChecked raises CheckedChanged here too. With the flag cleared the handler returns at
    // once; otherwise each polled change of the slaved state would be sent back to the dome as a
    // command.
    AcceptSlavedClicks = false;
    checkBoxSlaved_->SetChecked(status.DomeSlaved[0].load());
    AcceptSlavedClicks = true;
    // Syncing needs the mount, so the button follows its connection. For type 5 the same button
    // stops the curtain and is left enabled.
    if (type == 1) buttonDomeSync_->setEnabled(Fundamentals::IsConnected(CommunicationDevice::Mount));
  }
  // Not tied to the type: an alarm already armed runs on even if the dome type has changed since.
  AutoCloseStep();
}

// ---- commands

void DomePanel::Send(const std::string& command) { MountDomeRelay::SendDomeCommand(command, domecmd::kAcceptedReplyLength); }

// The type is read at the click, so the command fits the current dome type and not the one the
// page was built for.
void DomePanel::buttonOpenShutter_Click() {
  const int type = DomeType();
  Send(domecmd::OpenShutter(type));
}

void DomePanel::buttonCloseShutter_Click() {
  const int type = DomeType();
  Send(domecmd::CloseShutter(type));
}

void DomePanel::buttonStopShutter_Click() {
  const int type = DomeType();
  Send(domecmd::StopShutter(type));
}

// Rotates west for types 1 and 5 and opens the second part for types 2 and 6. The two groups do
// not overlap, so one click sends at most one command, and none for other types.
void DomePanel::buttonDomeLeft_Click() {
  const int type = DomeType();
  if (RotatingDome(type)) Send(domecmd::RotateWest());
  if (TwoPartDome(type)) Send(domecmd::OpenSecondShutter());
}

// The counterpart of the left button: east for a rotating dome, close for the second part.
void DomePanel::buttonDomeRight_Click() {
  const int type = DomeType();
  if (RotatingDome(type)) Send(domecmd::RotateEast());
  if (TwoPartDome(type)) Send(domecmd::CloseSecondShutter());
}

void DomePanel::buttonDomeStop_Click() {
  const int type = DomeType();
  if (RotatingDome(type)) Send(domecmd::StopRotation());
  if (TwoPartDome(type)) Send(domecmd::StopSecondShutter());
}

// One button with three uses, chosen by type: sync for type 1, curtain stop for type 5, and the
// slew dialog for the second part of a two-part dome.
void DomePanel::buttonDomeSync_Click() {
  const int type = DomeType();
  if (type == 1) Send(domecmd::Sync());
  if (type == 5) Send(domecmd::StopCurtain());
  if (TwoPartDome(type)) ShowDomeSlew(2);
}

void DomePanel::buttonDomeSlew_Click() { ShowDomeSlew(1); }
void DomePanel::buttonDomeSettings_Click() { ShowDomeSettings(); }
void DomePanel::buttonExpandCurtain_Click() { Send(domecmd::ExpandCurtain()); }
void DomePanel::buttonCollapseCurtain_Click() { Send(domecmd::CollapseCurtain()); }

// Sends the state the box has just taken. The reply is not checked, so if the dome does not
// follow, a later refresh sets the box back to the polled state.
void DomePanel::checkBoxSlaved_CheckedChanged() {
  if (!AcceptSlavedClicks) return;
  Send(domecmd::SetSlaved(checkBoxSlaved_->IsChecked()));
}

// ---- dialogs: one of each kind at a time

bool DomePanel::DomeSlewOpen() { return forms::OpenWindows::IsOpen(DomeSlew::kWindowKind); }
DomeSlew* DomePanel::OpenDomeSlew() { return forms::OpenWindowOf<DomeSlew>(); }
bool DomePanel::DomeSettingsOpen() { return forms::OpenWindows::IsOpen(DomeSettings::kWindowKind); }
DomeSettings* DomePanel::OpenDomeSettings() { return forms::OpenWindowOf<DomeSettings>(); }

void DomePanel::ShowDomeSlew(int mode) {
  // The mode is the new dialog's; an open one keeps its own.
  if (!DomeSlewOpen()) DomeSlew::Mode = mode;
  forms::ShowOrActivate<DomeSlew>();
}

void DomePanel::ShowDomeSettings() { forms::ShowOrActivate<DomeSettings>(); }

// The flag and the timer go first, so no further tick refreshes a page that is closing. The alarm
// is left alone: its state, time and entry stay, and the next page picks them up.
void DomePanel::DomePanel_FormClosed() {
  Running.store(false);
  refreshTimer_.stop();
  // Each dialog is closed on its own: one that fails to close does not keep the other open, and each
  // logs under its own place, so the other's success does not clear its failure.
  for (const char* kind : {DomeSlew::kWindowKind, DomeSettings::kWindowKind}) {
    const std::string place = std::string(kind) + " dialog close";
    try {
      forms::OpenWindows::Close(kind);
      Fundamentals::ClearFailure(place);
    } catch (...) {
      Fundamentals::LogFailure(place);
    }
  }
}

// ---- auto-close alarm

void DomePanel::checkBoxAutoClose_CheckedChanged() {
  if (showingPendingAlarm_) return;
  // Checking or clearing the box cancels whatever was scheduled, a failed close included.
  SharedMountStatus().DomeAutoCloseState.store(kAutoCloseIdle);
  // AutoCloseTime may keep its old value, since AutoCloseStep reads it only while the state is
  // armed or closing.
  AutoCloseEntry.clear();
  const bool checked = checkBoxAutoClose_->IsChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{labelNextLocalTime_, maskedTextBoxAlarmTime_, buttonSetAlarm_}) {
    w->setEnabled(checked);
    w->setVisible(checked);
  }
  // The state is idle by now, so a "Close failed!" label returns to its normal caption.
  ApplyAlarmCaption(Fundamentals::LanguageIndex.load());
  forms::ApplyFormTheme(*this);
}

void DomePanel::buttonSetAlarm_Click() {
  const QString entry = maskedTextBoxAlarmTime_->GetText();
  const auto time = ParseAlarmTime(entry);
  // A refused entry changes nothing: no alarm is armed and the controls stay enabled, so the user
  // can correct the time and press Set again.
  if (!time) {
    const bool chinese = IsChinese();
    Fundamentals::ShowMessage(ErrorMessageCaption(chinese), ByLanguage(chinese, "Invalid time!", "非法时间!"));
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{labelNextLocalTime_, maskedTextBoxAlarmTime_, buttonSetAlarm_})
    w->setEnabled(false);
  forms::ApplyFormTheme(*this);
  // The moment is fixed here once. With the local clock at 21:00, an entry of 06:30 means tomorrow
  // morning, and one of 22:00 means today; an entry equal to the present minute also goes to
  // tomorrow, because its zeroth second has been reached.
  AutoCloseTime = NextAutoCloseTime(CurrentJulianMilliseconds(), time->first, time->second);
  AutoCloseEntry = entry;
  // Stored last: once the state is armed, AutoCloseStep compares the clock with AutoCloseTime,
  // which must already belong to this alarm.
  SharedMountStatus().DomeAutoCloseState.store(kAutoCloseArmed);
}

bool DomePanel::SendAutoCloseCommand() {
  // Nothing comes back when the dome is not connected, and blanks when the exchange failed: either
  // way the shutter has not been told to close.
  // The alarm belongs to the type-3 shutter, whatever type is connected when it rings.
  const std::string reply = MountDomeRelay::SendDomeCommand(domecmd::CloseShutter(3), domecmd::kAcceptedReplyLength);
  // An empty reply and one of blanks alone both count as not sent. Any other character counts as
  // sent; its meaning is not examined.
  return !reply.empty() && reply.find_first_not_of(' ') != std::string::npos;
}

// Ends the alarm without a retry: AutoCloseStep does nothing in the failed state. The box stays
// checked and the label shows the failure until the user changes the box, which sets the state to
// idle. The state is stored before ApplyAlarmCaption, which chooses its text from it.
void DomePanel::FailAutoClose() {
  SharedMountStatus().DomeAutoCloseState.store(kAutoCloseFailed);
  ApplyAlarmCaption(Fundamentals::LanguageIndex.load());
  forms::ApplyFormTheme(*this);
  const bool chinese = IsChinese();
  const std::string caption = ErrorMessageCaption(chinese);
  const std::string text = ByLanguage(chinese,
                                      "Auto-close failed: the close command could not be sent to the dome. Please "
                                      "check the dome and close the shutter.",
                                      "自动关顶失败：关闭天窗的命令未能发送到圆顶，请检查圆顶并手动关闭天窗。");
  // Shown after this refresh, so the refresh does not wait for the box.
  forms::Form::BeginInvoke([caption, text] { Fundamentals::ShowMessage(caption, text); });
}

// Works in two stages. With the alarm set for T, the first refresh after T sends the close command
// and moves AutoCloseTime to T + 10000 ms; the first refresh after that looks at the shutter,
// repeats the command if it is neither closed nor closing, and ends the alarm. If no refresh came
// until more than ten seconds after T, both stages run in the same call.
void DomePanel::AutoCloseStep() {
  MountStatus& status = SharedMountStatus();
  if (status.DomeAutoCloseState.load() == kAutoCloseArmed &&
      static_cast<double>(CurrentJulianMilliseconds()) > AutoCloseTime) {
    // Moved on before the command is sent, so if sending throws, the next tick does not repeat the
    // first stage but waits for the second look.
    status.DomeAutoCloseState.store(kAutoCloseClosing);
    // Counted from the scheduled moment and not from the sending, so a late first stage shortens
    // the wait.
    AutoCloseTime += 10000;
    if (!SendAutoCloseCommand()) return FailAutoClose();
  }
  if (status.DomeAutoCloseState.load() == kAutoCloseClosing &&
      static_cast<double>(CurrentJulianMilliseconds()) > AutoCloseTime) {
    // Idle is the normal end. If the repeated command is not taken, FailAutoClose replaces it with
    // the failed state.
    status.DomeAutoCloseState.store(kAutoCloseIdle);
    const int shutter = status.DomeStates[0].load();
    // Closed (1) or closing (3): the first command was taken.
    if (shutter != 1 && shutter != 3 && !SendAutoCloseCommand()) return FailAutoClose();
    // Raises CheckedChanged, whose handler clears the entry and hides the time controls. A failed
    // close returns before this line, so its box stays checked.
    checkBoxAutoClose_->SetChecked(false);
  }
}

}  // namespace astrovane::accessories
