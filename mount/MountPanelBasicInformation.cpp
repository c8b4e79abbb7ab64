/*
 * Shows the mount's clock, site, hemisphere, tracking and daylight saving settings, and queues the
 * commands that change them. The refresh and the user write to the same controls, and three
 * devices keep them apart. Edit mode stops the refresh of the five text boxes; the live flags mark
 * changes made by the program, so that they send nothing; and the times in guards_ hold the
 * refresh back for a while after a user's choice. Setup and SetMasks need the controls that the
 * layout has bound.
 */
#include "mount/MountPanelBasicInformation.h"

#include <vector>

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/WindowLife.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"

namespace astrovane::mount {

using forms::CheckBox;
using forms::ComboBox;
using forms::Label;
using forms::MaskedTextBox;
using forms::Row;
using namespace panel;

namespace {
// The two buttons read otherwise while the fields are being edited.
constexpr forms::Caption kSetValues{"Set Values", "修改参数"};
constexpr forms::Caption kApplyToMount{"Apply to Mount", "保存更改"};
constexpr forms::Caption kSyncFromPcTime{"Sync from PC Time", "从PC同步时间"};
constexpr forms::Caption kDiscardChanges{"Discard Changes", "放弃更改"};
}  // namespace

// The two buttons have no Chinese text here because their caption depends on edit mode as well as
// on language; ShowEditButtons writes it in both languages.
const forms::DesignerControl MountPanelBasicInformation::kRows[] = {
    Row<&MountPanelBasicInformation::groupBoxBasicInformation>("groupBoxBasicInformation", 532, 6, 306, 312,
                                                               "Basic Information", "基本信息"),
    Row<Label>("labelDate", 10, 26, 88, 22, "Date", "日期", "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::maskedTextBoxDate>("maskedTextBoxDate", 100, 22, 196, 29, "", nullptr,
                                                        "groupBoxBasicInformation"),
    Row<Label>("labelTime", 10, 58, 88, 22, "Time", "时间", "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::maskedTextBoxTime>("maskedTextBoxTime", 100, 54, 196, 29, "", nullptr,
                                                        "groupBoxBasicInformation"),
    Row<Label>("labelTimeZone", 10, 90, 88, 22, "Time Zone", "时区", "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::maskedTextBoxTimeZone>("maskedTextBoxTimeZone", 100, 86, 196, 29, "", nullptr,
                                                            "groupBoxBasicInformation"),
    Row<Label>("labelLatitude", 10, 122, 88, 22, "Latitude", "纬度", "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::maskedTextBoxLatitude>("maskedTextBoxLatitude", 100, 118, 196, 29, "", nullptr,
                                                            "groupBoxBasicInformation"),
    Row<Label>("labelLongitude", 10, 154, 88, 22, "Longitude", "经度", "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::maskedTextBoxLongitude>("maskedTextBoxLongitude", 100, 150, 196, 29, "", nullptr,
                                                             "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::comboBoxHemisphere>("comboBoxHemisphere", 10, 186, 286, 29, nullptr, nullptr,
                                                         "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::checkBoxTrackingEnabled>("checkBoxTrackingEnabled", 10, 220, 286, 25,
                                                              "Tracking Enabled", "启用自动跟踪",
                                                              "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::checkBoxDST>("checkBoxDST", 10, 246, 286, 25, "Daylight Saving Time", "夏令时",
                                                  "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::buttonSetValues>("buttonSetValues", 10, 276, 112, 29, kSetValues.english, nullptr,
                                                      "groupBoxBasicInformation"),
    Row<&MountPanelBasicInformation::buttonSyncTime>("buttonSyncTime", 128, 276, 168, 29, kSyncFromPcTime.english, nullptr,
                                                     "groupBoxBasicInformation"),
};

std::span<const forms::DesignerControl> MountPanelBasicInformation::Rows() { return kRows; }

// The tab is the context object of the button connections, so Qt drops them when the tab is
// destroyed. The focus sink is kept as a pointer and has to live as long as the hemisphere list
// can close.
void MountPanelBasicInformation::Setup(QWidget& focusSink) {
  focusSink_ = &focusSink;
  // Stays disabled until a refresh finds NearEquator set in the shared status.
  comboBoxHemisphere->setEnabled(false);
  QObject::connect(buttonSetValues, &QAbstractButton::clicked, &tab_, [this] { buttonSetValues_Click(); });
  QObject::connect(buttonSyncTime, &QAbstractButton::clicked, &tab_, [this] { buttonSyncTime_Click(); });
  comboBoxHemisphere->DropDown.Add([this](ComboBox&, const forms::EventArgs&) { comboBoxHemisphere_DropDown(); });
  comboBoxHemisphere->SelectedIndexChanged.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxHemisphere_SelectedIndexChanged(); });
  comboBoxHemisphere->DropDownClosed.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxHemisphere_DropDownClosed(); });
  checkBoxTrackingEnabled->Click.Add([this](CheckBox&, const forms::EventArgs&) { checkBoxTrackingEnabled_Click(); });
  checkBoxDST->Click.Add([this](CheckBox&, const forms::EventArgs&) { checkBoxDST_Click(); });
}

// The leading # leaves a place for the sign. The time zone is typed in minutes, so an offset of
// eight hours reads +480min. Latitude has two digits for the degrees, longitude three.
void MountPanelBasicInformation::SetMasks() {
  maskedTextBoxDate->SetMask(QStringLiteral("0000-00-00"));
  maskedTextBoxTime->SetMask(QStringLiteral("00:00:00"));
  maskedTextBoxTimeZone->SetMask(QStringLiteral("#000min"));
  maskedTextBoxLatitude->SetMask(Utf8("#00°00’00.00”"));
  maskedTextBoxLongitude->SetMask(Utf8("#000°00’00.00”"));
  for (MaskedTextBox* box : {maskedTextBoxDate, maskedTextBoxTime, maskedTextBoxTimeZone, maskedTextBoxLatitude,
                             maskedTextBoxLongitude}) {
    box->SetMaskMode(1);
  }
}

void MountPanelBasicInformation::ApplyLanguage(bool chinese) {
  // Passes the current mode, so a language change in the middle of an edit keeps the captions for
  // applying and discarding.
  ShowEditButtons(chinese, editing_);

  // Refilling the list clears its selection; neither step is the user's choice.
  const int selected = comboBoxHemisphere->SelectedIndex();
  hemisphereSelectionLive_ = false;
  comboBoxHemisphere->Items().Clear();
  // The order is fixed: index 0 is south and 1 is north, which both Refresh and the selection
  // handler rely on.
  comboBoxHemisphere->Items().AddRange({QVariant(ByLanguage(chinese, "Southern Hemisphere", "南半球")),
                                        QVariant(ByLanguage(chinese, "Northern Hemisphere", "北半球"))});
  // With nothing selected before (-1), the refilled list is left without a selection.
  if (selected >= 0) comboBoxHemisphere->SetSelectedIndex(selected);
  hemisphereSelectionLive_ = true;
  groupBoxBasicInformation->UpdateColors();
}

// Runs on each pass of the tab's timer. A text the status does not have (an empty optional) leaves
// its box as it was.
void MountPanelBasicInformation::Refresh(std::int64_t now) {
  const MountStatus& s = SharedMountStatus();
  auto showBox = [](forms::TextBox& box, const std::optional<QString>& text) {
    if (text) SetTextIfChanged(box, *text);
  };
  // False during an edit, so the values being typed are not overwritten.
  if (s.RefreshBasicInformation.load()) {
    showBox(*maskedTextBoxDate, DisplayText(MountText::LocalDate));
    showBox(*maskedTextBoxTime, DisplayText(MountText::LocalTime));
    showBox(*maskedTextBoxTimeZone, DisplayText(MountText::UtcOffset));
    showBox(*maskedTextBoxLatitude, DisplayText(MountText::SiteLatitude));
    showBox(*maskedTextBoxLongitude, DisplayText(MountText::SiteLongitude));
  }
  // Lowered around SetChecked, so that a click handler run by this change would queue no command.
  trackingCheckLive_ = false;
  // After a click the box keeps the user's choice until kFollowGuardMs has passed, and follows
  // again from exactly that moment on. Without the wait, a pass could still read the old setting
  // and flip the box back before the mount has taken the command.
  if (now - guards_.TrackingClickTime >= kFollowGuardMs) {
    checkBoxTrackingEnabled->SetChecked(Fundamentals::GetSetting("MountTracking") == "1");
  }
  trackingCheckLive_ = true;
  dstCheckLive_ = false;
  if (now - guards_.DstClickTime >= kFollowGuardMs) {
    // A missing text counts as off, unlike the boxes above, which then keep their content.
    checkBoxDST->SetChecked(DisplayText(MountText::DaylightSaving).value_or(QString()) == QStringLiteral("1"));
  }
  dstCheckLive_ = true;
  hemisphereSelectionLive_ = false;
  FollowMountAfterGuard(guards_.FollowMountHemisphere, guards_.HemisphereDropDownTime, now);
  // The list is set to the mount's hemisphere only while following is on; opening the list turns
  // to StopFollowingMount, so that a pass does not move the selection under the user's hand.
  if (guards_.FollowMountHemisphere) comboBoxHemisphere->SetSelectedIndex(s.NorthernHemisphere.load() ? 1 : 0);
  comboBoxHemisphere->setEnabled(s.NearEquator.load());
  hemisphereSelectionLive_ = true;
}

void MountPanelBasicInformation::comboBoxHemisphere_DropDown() {
  StopFollowingMount(guards_.FollowMountHemisphere, guards_.HemisphereDropDownTime);
}

void MountPanelBasicInformation::comboBoxHemisphere_DropDownClosed() {
  // The guard period counts from the closing, so a list held open for long still gets the full
  // wait after the choice. Moving the focus away keeps later key presses from changing the
  // selection.
  guards_.HemisphereDropDownTime = Now();
  focusSink_->setFocus();
}

void MountPanelBasicInformation::comboBoxHemisphere_SelectedIndexChanged() {
  const int index = comboBoxHemisphere->SelectedIndex();
  // A cleared list reports -1: that is no hemisphere and never a command.
  if (!hemisphereSelectionLive_ || index < 0 || index > 1) return;
  // Index 1 sends true (north) and index 0 sends false (south).
  Queue(mountcmd::SetHemisphere(index == 1));
}

void MountPanelBasicInformation::checkBoxTrackingEnabled_Click() {
  if (!trackingCheckLive_) return;
  // Sends the state the click has left in the box; the time noted next makes Refresh leave that
  // state alone for the guard period.
  Queue(mountcmd::SetTracking(checkBoxTrackingEnabled->IsChecked()));
  guards_.TrackingClickTime = Now();
}

void MountPanelBasicInformation::checkBoxDST_Click() {
  if (!dstCheckLive_) return;
  Queue(mountcmd::SetDaylightSaving(checkBoxDST->IsChecked()));
  // Kept in guards_ rather than in this part, so the guard period still holds if the tab is closed
  // and made again.
  guards_.DstClickTime = Now();
}

// The mode is a parameter because SetEditMode calls this before it changes editing_.
void MountPanelBasicInformation::ShowEditButtons(bool chinese, bool editing) {
  const int language = chinese ? 1 : 0;
  SetButtonText(*buttonSetValues, (editing ? kApplyToMount : kSetValues).In(language));
  SetButtonText(*buttonSyncTime, (editing ? kDiscardChanges : kSyncFromPcTime).In(language));
}

// Keeps editing_ and the shared refresh flag opposite to each other. Leaving edit mode is enough
// to discard the typed values: the next pass writes the mount's texts over them.
void MountPanelBasicInformation::SetEditMode(bool editing) {
  ShowEditButtons(IsChinese(), editing);
  editing_ = editing;
  SharedMountStatus().RefreshBasicInformation.store(!editing);
}

// The first press opens the fields for editing, the second checks and sends them. Each field is
// judged on its own: if only the latitude is bad, the clock, the zone and the longitude are still
// queued and the list of invalid fields holds just 4.
void MountPanelBasicInformation::buttonSetValues_Click() {
  if (!editing_) {
    SharedMountStatus().RefreshBasicInformation.store(false);
    SetEditMode(true);
    return;
  }
  const MountStatus& s = SharedMountStatus();
  // The clock, zone and site go with their values: these commands have no row in the command table, so
  // each passes its reply length, the mount's "1".
  std::vector<int> invalid;
  const TimeField time = CheckTimeField(maskedTextBoxTime->GetText());
  // The checks may return a corrected spelling of the entry; an empty one means that the box stays
  // as typed.
  if (!time.rewritten.isEmpty()) maskedTextBoxTime->SetText(time.rewritten);
  if (!time.valid) invalid.push_back(0);
  const DateField date = CheckDateField(maskedTextBoxDate->GetText());
  if (!date.rewritten.isEmpty()) maskedTextBoxDate->SetText(date.rewritten);
  if (!date.valid) invalid.push_back(1);
  // Date and time travel in one clock command, so one bad field holds back both. The offset and
  // daylight saving come from the shared status, not from the zone box, whose command is queued
  // afterwards.
  if (time.valid && date.valid) {
    Queue(MountClockCommand(date, time, s.UtcOffsetMinutes.load(), s.DaylightSaving.load()), mountcmd::kAcceptedReplyLength);
  }
  const CommandField zone = CheckTimeZoneField(maskedTextBoxTimeZone->GetText());
  // Unlike the other fields, the zone is rewritten only when it is valid.
  if (zone.valid) {
    Queue(zone.command, mountcmd::kAcceptedReplyLength);
    maskedTextBoxTimeZone->SetText(zone.rewritten);
  } else {
    invalid.push_back(2);
  }
  const CommandField longitude = CheckLongitudeField(maskedTextBoxLongitude->GetText());
  if (!longitude.rewritten.isEmpty()) maskedTextBoxLongitude->SetText(longitude.rewritten);
  if (longitude.valid) {
    Queue(longitude.command, mountcmd::kAcceptedReplyLength);
  } else {
    invalid.push_back(3);
  }
  const CommandField latitude = CheckLatitudeField(maskedTextBoxLatitude->GetText());
  if (!latitude.rewritten.isEmpty()) maskedTextBoxLatitude->SetText(latitude.rewritten);
  if (latitude.valid) {
    Queue(latitude.command, mountcmd::kAcceptedReplyLength);
  } else {
    invalid.push_back(4);
  }
  if (!invalid.empty()) {
    const bool chinese = IsChinese();
    // Made before the message box, which lets events run while it is open. This part is a member
    // of the tab, so once the tab is gone no member may be touched, SetEditMode included.
    const forms::FormAlive alive(tab_);
    Fundamentals::ShowMessage(ErrorMessageCaption(chinese), InvalidFieldsMessage(invalid, chinese).toStdString());
    if (!alive) return;  // the tab went while the box was open
  }
  // Reached after errors too: the boxes then follow the mount again, and a rejected entry is
  // replaced by the mount's value.
  SetEditMode(false);
}

// During an edit this button discards: it ends edit mode and queues nothing. Otherwise the relay
// is asked to set the mount's time.
void MountPanelBasicInformation::buttonSyncTime_Click() {
  if (editing_) {
    SetEditMode(false);
    return;
  }
  MountDomeRelay::SetMountTime(false);
}

}  // namespace astrovane::mount
