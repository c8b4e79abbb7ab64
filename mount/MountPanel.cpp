#include "mount/MountPanel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <QTimer>

#include "astronomy/Astronomy.h"
#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/MountCommands.h"
#include "core/link/LinkState.h"
#include "core/queue/InProcessPulseGuiding.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/ModelessWindows.h"
#include "forms/TextBox.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"
#include "mount/MountZeroPosition.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountWindowSupport.h"
#include "platform/Clock.h"

namespace astrovane::mount {
namespace {

using forms::Button;
using forms::CheckBox;
using forms::ComboBox;
using forms::GroupBox;
using forms::Label;
using forms::MaskedTextBox;
using forms::Row;
using forms::TextBox;

constexpr const char* kArrowNames[8] = {"buttonUp",   "buttonUpRight",  "buttonRight", "buttonDownRight",
                                        "buttonDown", "buttonDownLeft", "buttonLeft",  "buttonUpLeft"};
constexpr const char* kArrowPictures[8] = {"Dir1.png", "Dir2.png", "Dir3.png", "Dir4.png",
                                           "Dir5.png", "Dir6.png", "Dir7.png", "Dir8.png"};

constexpr int kGridLeft = 118, kGridTop = 22, kGridStep = 40;
constexpr int Cell(int index) { return index * kGridStep; }

// The Mount tab's design: three columns (status and coordinates; manual motion, park and advanced
// features; basic information and miscellaneous) in an 844 x 421 client area.
const forms::DesignerControl kLayout[] = {
    Row<Label>("labelSystemStatus", 12, 6, 260, 24, "Tracking with PEC Enabled"),
    Row<Label>("labelMountModel", 12, 32, 96, 22, "Mount Model"),
    Row<Label>("labelMountModelValue", 110, 32, 168, 22, "Nocturo EQ Mode"),
    Row<Label>("labelGPS", 12, 56, 260, 22, "NO GPS module"),
    Row<Label>("labelTrackingRate", 12, 80, 260, 22, "Tracking Rate: Sidereal"),

    Row<GroupBox>("groupBoxCoordinates", 6, 106, 268, 214, "Coordinates", "坐标"),
    Row<Label>("labelRA", 10, 26, 76, 22, "RA", "赤经", "groupBoxCoordinates"),
    Row<TextBox>("textBoxRA", 90, 22, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelDec", 10, 58, 76, 22, "Dec", "赤纬", "groupBoxCoordinates"),
    Row<TextBox>("textBoxDec", 90, 54, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelAltitude", 10, 90, 76, 22, "Altitude", "高度", "groupBoxCoordinates"),
    Row<TextBox>("textBoxAltitude", 90, 86, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelAzimuth", 10, 122, 76, 22, "Azimuth", "方位", "groupBoxCoordinates"),
    Row<TextBox>("textBoxAzimuth", 90, 118, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelLST", 10, 154, 76, 22, "LST", "恒星时", "groupBoxCoordinates"),
    Row<TextBox>("textBoxLST", 90, 150, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelPier", 10, 186, 76, 22, "Pier", nullptr, "groupBoxCoordinates"),
    Row<TextBox>("textBoxPier", 90, 182, 168, 29, "", nullptr, "groupBoxCoordinates"),

    Row<GroupBox>("groupBoxMountMotion", 6, 324, 268, 92, "Mount Motion", "望远镜操作"),
    Row<Button>("buttonMenuSlew", 10, 22, 76, 29, "Slew", "自动寻星", "groupBoxMountMotion"),
    Row<Button>("buttonZeroPosition", 92, 22, 166, 29, "Zero Position", "零位", "groupBoxMountMotion"),
    Row<Button>("buttonMountSync", 10, 56, 248, 29, "Sync to Target", "同步到目标", "groupBoxMountMotion"),

    Row<GroupBox>("groupBoxManualMovement", 280, 6, 246, 146, "Manual Movement", "手动调整"),
    Row<ComboBox>("comboBoxCenteringRate", 10, 62, 98, 29, nullptr, nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonUpLeft", kGridLeft + Cell(0), kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonUp", kGridLeft + Cell(1), kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonUpRight", kGridLeft + Cell(2), kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonLeft", kGridLeft + Cell(0), kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonStop", kGridLeft + Cell(1), kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonRight", kGridLeft + Cell(2), kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonDownLeft", kGridLeft + Cell(0), kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonDown", kGridLeft + Cell(1), kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonDownRight", kGridLeft + Cell(2), kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),

    Row<GroupBox>("groupBoxPark", 280, 156, 246, 124, "Park", "归位"),
    Row<Label>("labelParkCountdown", 43, 22, 160, 22, "Park Countdown", "归位倒计时", "groupBoxPark"),
    Row<Label>("labelParkingTimer", 10, 54, 110, 22, "00h00m00s", nullptr, "groupBoxPark"),
    Row<Button>("buttonPark", 126, 50, 110, 29, "Park", nullptr, "groupBoxPark"),
    Row<Button>("buttonCancelCountdown", 10, 86, 226, 29, "Cancel Countdown", "取消倒计时", "groupBoxPark"),

    Row<GroupBox>("groupBoxAdvanceFeatures", 280, 284, 246, 132, "Advance Features", "高级功能"),
    Row<Button>("buttonPoleStar", 10, 24, 226, 29, "Position of Sigma Octantis", nullptr, "groupBoxAdvanceFeatures"),
    Row<Button>("buttonAdvancedModel", 10, 59, 226, 29, "Advanced Model", "高级模型", "groupBoxAdvanceFeatures"),
    Row<Button>("buttonPeriodicErrorCorrectionOrProFeatures", 10, 94, 226, 29, "Periodic Error Correction", nullptr,
                "groupBoxAdvanceFeatures"),

    Row<GroupBox>("groupBoxBasicInformation", 532, 6, 306, 312, "Basic Information", "基本信息"),
    Row<Label>("labelDate", 10, 26, 88, 22, "Date", "日期", "groupBoxBasicInformation"),
    Row<MaskedTextBox>("maskedTextBoxDate", 100, 22, 196, 29, "", nullptr, "groupBoxBasicInformation"),
    Row<Label>("labelTime", 10, 58, 88, 22, "Time", "时间", "groupBoxBasicInformation"),
    Row<MaskedTextBox>("maskedTextBoxTime", 100, 54, 196, 29, "", nullptr, "groupBoxBasicInformation"),
    Row<Label>("labelTimeZone", 10, 90, 88, 22, "Time Zone", "时区", "groupBoxBasicInformation"),
    Row<MaskedTextBox>("maskedTextBoxTimeZone", 100, 86, 196, 29, "", nullptr, "groupBoxBasicInformation"),
    Row<Label>("labelLatitude", 10, 122, 88, 22, "Latitude", "纬度", "groupBoxBasicInformation"),
    Row<MaskedTextBox>("maskedTextBoxLatitude", 100, 118, 196, 29, "", nullptr, "groupBoxBasicInformation"),
    Row<Label>("labelLongitude", 10, 154, 88, 22, "Longitude", "经度", "groupBoxBasicInformation"),
    Row<MaskedTextBox>("maskedTextBoxLongitude", 100, 150, 196, 29, "", nullptr, "groupBoxBasicInformation"),
    Row<ComboBox>("comboBoxHemisphere", 10, 186, 286, 29, nullptr, nullptr, "groupBoxBasicInformation"),
    Row<CheckBox>("checkBoxTrackingEnabled", 10, 220, 286, 25, "Tracking Enabled", "启用自动跟踪", "groupBoxBasicInformation"),
    Row<CheckBox>("checkBoxDST", 10, 246, 286, 25, "Daylight Saving Time", "夏令时", "groupBoxBasicInformation"),
    Row<Button>("buttonSetValues", 10, 276, 112, 29, "Set Values", nullptr, "groupBoxBasicInformation"),
    Row<Button>("buttonSyncTime", 128, 276, 168, 29, "Sync from PC Time", nullptr, "groupBoxBasicInformation"),

    Row<GroupBox>("groupBoxMiscellaneous", 532, 322, 306, 94, "Miscellaneous", "杂项"),
    Row<Button>("buttonCameraOpticsSettings", 10, 22, 140, 29, "Camera & Optics", "相机和望远镜参数", "groupBoxMiscellaneous"),
    Row<Button>("buttonPreferences", 156, 22, 140, 29, "Preferences", "偏好设置", "groupBoxMiscellaneous"),
    Row<Button>("buttonMountSettings", 10, 57, 286, 29, "Mount Settings", nullptr, "groupBoxMiscellaneous"),
};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

void Queue(const std::string& command, int replyLength) { MountDomeRelay::QueueMountCommand(command, replyLength); }

std::int64_t Now() { return CurrentJulianMilliseconds(); }

// The centering rate and hemisphere lists show the mount's value, except while the user has one open
// and for a guard time after it closed, so the refresh does not overwrite a choice being made.
void StopFollowingMount(bool& follow, std::int64_t& dropDownTime) {
  follow = false;
  dropDownTime = MountPanel::kNeverMs;
}
void FollowMountAfterGuard(bool& follow, std::int64_t dropDownTime, std::int64_t now) {
  if (!follow && now - dropDownTime >= MountPanel::kFollowGuardMs) follow = true;
}

}  // namespace

// ---------------------------------------------------------------- construction

MountPanel::MountPanel() {
  InitializeComponent();
  IsOpen.store(true);

  maskedTextBoxDate->SetMask(QStringLiteral("0000-00-00"));
  maskedTextBoxTime->SetMask(QStringLiteral("00:00:00"));
  maskedTextBoxTimeZone->SetMask(QStringLiteral("#000min"));
  maskedTextBoxLatitude->SetMask(Utf8("#00°00’00.00”"));
  maskedTextBoxLongitude->SetMask(Utf8("#000°00’00.00”"));
  for (MaskedTextBox* box : {maskedTextBoxDate, maskedTextBoxTime, maskedTextBoxTimeZone, maskedTextBoxLatitude,
                             maskedTextBoxLongitude}) {
    box->SetMaskMode(1);
  }

  SettingsWindowState.exchange(0);
  ParkWindowState.exchange(0);

  // The first selection is the program's own: it must not reach the mount.
  RateSelectionLive = false;
  FillCenteringRates(false);
  FollowMountRate = true;
  comboBoxCenteringRate->SetSelectedIndex(4);
  SharedMountStatus().CenteringRateIndex.store(comboBoxCenteringRate->SelectedIndex());
  RateSelectionLive = true;
  UpdateCenteringRateList();

  PoleStarWindowOpen = CameraOpticsWindowOpen = SlewWindowOpen = ZeroPositionWindowOpen = false;
  PointingModelWindowOpen = PreferencesWindowOpen = PecOrProFeaturesWindowOpen = MechanicalZeroWindowOpen = false;
  for (auto& slot : windowSlots_) slot = nullptr;
  KeepMovingOnRelease = false;
  EditingBasicInformation = false;
  HemisphereSelectionLive = TrackingCheckLive = DstCheckLive = true;

  const std::int64_t now = Now();
  RateDropDownTime = now;
  ZeroSearchStart.store(now);
  CaptionLanguage = 99;

  labelMountModelValue->SetText(MountModelCaption(Fundamentals::MountModelCode.load()));

  const MountStatus& s = SharedMountStatus();
  labelPier->setEnabled(s.GermanEquatorialMount.load());
  textBoxPier->setVisible(s.GermanEquatorialMount.load());
  buttonPark->setEnabled(true);
  buttonPoleStar->setEnabled(!s.AltAzimuthMount.load());
  buttonAdvancedModel->setEnabled(s.HasRaEncoder.load());

  UpdatePecOrProFeaturesButton();
  ApplyFormTheme();

  RefreshTimer = new QTimer(this);
  forms::StartRefreshTimer(
      *RefreshTimer, *this, RefreshIntervalMs,
      [this] {
        try {
          RefreshWindow();
          Fundamentals::ClearFailure("Mount tab refresh");
        } catch (const std::exception&) {
          // A failed pass must not end the refresh: the next tick tries again.
          Fundamentals::LogFailure("Mount tab refresh");
        }
      },
      [this] { return IsOpen.load() && RefreshTimer; });
}

MountPanel::~MountPanel() {
  // A panel destroyed without being closed still stops the mount and closes its windows.
  if (!closedDone_) MountPanel_FormClosed();
}

void MountPanel::InitializeComponent() {
  forms::BuildDesignerLayout(*this, kLayout);
  auto find = [this](auto*& field, const char* name) {
    field = &forms::FindControl<std::remove_pointer_t<std::remove_reference_t<decltype(field)>>>(*this, name);
  };
  find(labelSystemStatus, "labelSystemStatus");
  find(labelMountModel, "labelMountModel");
  find(labelMountModelValue, "labelMountModelValue");
  find(labelGPS, "labelGPS");
  find(labelTrackingRate, "labelTrackingRate");
  find(groupBoxMountMotion, "groupBoxMountMotion");
  find(buttonMenuSlew, "buttonMenuSlew");
  find(buttonZeroPosition, "buttonZeroPosition");
  find(buttonMountSync, "buttonMountSync");
  find(groupBoxMiscellaneous, "groupBoxMiscellaneous");
  find(buttonCameraOpticsSettings, "buttonCameraOpticsSettings");
  find(buttonPreferences, "buttonPreferences");
  find(buttonMountSettings, "buttonMountSettings");
  find(groupBoxManualMovement, "groupBoxManualMovement");
  find(comboBoxCenteringRate, "comboBoxCenteringRate");
  for (int i = 0; i < 8; ++i) find(arrowButtons[static_cast<std::size_t>(i)], kArrowNames[i]);
  find(buttonStop, "buttonStop");
  find(groupBoxCoordinates, "groupBoxCoordinates");
  find(labelPier, "labelPier");
  find(textBoxRA, "textBoxRA");
  find(textBoxDec, "textBoxDec");
  find(textBoxAltitude, "textBoxAltitude");
  find(textBoxAzimuth, "textBoxAzimuth");
  find(textBoxLST, "textBoxLST");
  find(textBoxPier, "textBoxPier");
  find(groupBoxBasicInformation, "groupBoxBasicInformation");
  find(maskedTextBoxDate, "maskedTextBoxDate");
  find(maskedTextBoxTime, "maskedTextBoxTime");
  find(maskedTextBoxTimeZone, "maskedTextBoxTimeZone");
  find(maskedTextBoxLatitude, "maskedTextBoxLatitude");
  find(maskedTextBoxLongitude, "maskedTextBoxLongitude");
  find(comboBoxHemisphere, "comboBoxHemisphere");
  find(checkBoxTrackingEnabled, "checkBoxTrackingEnabled");
  find(checkBoxDST, "checkBoxDST");
  find(buttonSetValues, "buttonSetValues");
  find(buttonSyncTime, "buttonSyncTime");
  find(groupBoxPark, "groupBoxPark");
  find(labelParkCountdown, "labelParkCountdown");
  find(labelParkingTimer, "labelParkingTimer");
  find(buttonPark, "buttonPark");
  find(buttonCancelCountdown, "buttonCancelCountdown");
  find(groupBoxAdvanceFeatures, "groupBoxAdvanceFeatures");
  find(buttonPoleStar, "buttonPoleStar");
  find(buttonAdvancedModel, "buttonAdvancedModel");
  find(buttonPeriodicErrorCorrectionOrProFeatures, "buttonPeriodicErrorCorrectionOrProFeatures");

  for (TextBox* box : {textBoxRA, textBoxDec, textBoxAltitude, textBoxAzimuth, textBoxLST, textBoxPier}) {
    box->SetReadOnly(true);
  }
  comboBoxHemisphere->setEnabled(false);
  labelParkCountdown->setEnabled(false);
  labelParkingTimer->setEnabled(false);
  buttonCancelCountdown->setEnabled(false);
  labelParkCountdown->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // Takes the focus from a list that has just closed, so the wheel cannot change it by accident.
  labelMountModelValue->setFocusPolicy(Qt::ClickFocus);

  SetClientSize(844, 421);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("MountPanel"));
  SetShowIcon(true);
  SetText(QStringLiteral("Velsant Astrovane X.Y Mount Panel"));

  auto click = [this](Button* button, void (MountPanel::*handler)()) {
    QObject::connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  click(buttonMenuSlew, &MountPanel::buttonMenuSlew_Click);
  click(buttonZeroPosition, &MountPanel::buttonZeroPosition_Click);
  click(buttonMountSync, &MountPanel::buttonMountSync_Click);
  click(buttonPark, &MountPanel::buttonPark_Click);
  click(buttonMountSettings, &MountPanel::buttonMountSettings_Click);
  click(buttonCameraOpticsSettings, &MountPanel::buttonCameraOpticsSettings_Click);
  click(buttonPreferences, &MountPanel::buttonPreferences_Click);
  click(buttonPoleStar, &MountPanel::buttonPoleStar_Click);
  click(buttonAdvancedModel, &MountPanel::buttonAdvancedModel_Click);
  click(buttonPeriodicErrorCorrectionOrProFeatures, &MountPanel::buttonPeriodicErrorCorrectionOrProFeatures_Click);
  click(buttonCancelCountdown, &MountPanel::buttonCancelCountdown_Click);
  click(buttonSetValues, &MountPanel::buttonSetValues_Click);
  click(buttonSyncTime, &MountPanel::buttonSyncTime_Click);
  WireMotionButtons(*this);

  comboBoxCenteringRate->DropDown.Add([](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_DropDown(); });
  comboBoxCenteringRate->SelectedIndexChanged.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_SelectedIndexChanged(); });
  comboBoxCenteringRate->DropDownClosed.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_DropDownClosed(); });
  comboBoxHemisphere->DropDown.Add([this](ComboBox&, const forms::EventArgs&) { comboBoxHemisphere_DropDown(); });
  comboBoxHemisphere->SelectedIndexChanged.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxHemisphere_SelectedIndexChanged(); });
  comboBoxHemisphere->DropDownClosed.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxHemisphere_DropDownClosed(); });
  checkBoxTrackingEnabled->Click.Add([this](CheckBox&, const forms::EventArgs&) { checkBoxTrackingEnabled_Click(); });
  checkBoxDST->Click.Add([this](CheckBox&, const forms::EventArgs&) { checkBoxDST_Click(); });

  Load.Add([this](forms::Form&, const forms::EventArgs&) { MountPanel_Load(); });
  FormClosed.Add([this](forms::Form&, const forms::FormClosedEventArgs&) { MountPanel_FormClosed(); });
}

void MountPanel::WireMotionButtons(QWidget& window) {
  for (int i = 0; i < 8; ++i) {
    auto& button = forms::FindControl<forms::ButtonBase>(window, kArrowNames[i]);
    const auto arrow = static_cast<Arrow>(i);
    button.AddMouseDown([arrow](forms::ButtonBase&, const forms::MouseEventArgs&) { buttonArrow_MouseDown(arrow); });
    button.AddMouseUp([](forms::ButtonBase&, const forms::MouseEventArgs&) { buttonArrow_MouseUp(); });
  }
  auto& stop = forms::FindControl<forms::ButtonBase>(window, "buttonStop");
  QObject::connect(&stop, &QAbstractButton::clicked, &stop, [] { buttonStop_Click(); });
}

void MountPanel::LoadMotionButtonImages(QWidget& window) {
  auto load = [&window](const char* name, const char* picture) {
    const QPixmap pixmap = Fundamentals::LoadBitmap(picture);
    if (pixmap.isNull()) return;
    forms::FindControl<Button>(window, name).SetImage(pixmap);
  };
  load("buttonStop", "STOP_34.png");
  for (int i = 0; i < 8; ++i) load(kArrowNames[i], kArrowPictures[i]);
}

void MountPanel::OnLoad(const forms::EventArgs& e) {
  Form::OnLoad(e);
  OnDpiChanged(forms::DpiChangedEventArgs{});
}

void MountPanel::OnDpiChanged(const forms::DpiChangedEventArgs&) {
  std::int32_t dpi = GetDeviceDpi();
  if (dpi <= 0) dpi = 96;
  if (dpi == storedDpi_) return;
  storedDpi_ = dpi;
  LoadMotionButtonImages(*this);
}

void MountPanel::ApplyFormTheme() {
  forms::ApplyFormTheme(*this);
  ApplyFontToControls();
}

void MountPanel::ApplyFontToControls() {
  for (QObject* child : children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) Fundamentals::ApplyColors(widget);
  }
}

// ---------------------------------------------------------------- refresh

void MountPanel::SetTextIfChanged(TextBox& box, const QString& text) {
  if (box.GetText() != text) box.SetText(text);
}

void MountPanel::SetButtonText(Button& button, const QString& text) {
  if (button.GetText() != text) {
    button.SetText(text);
    button.UpdateContent();
  }
}

void MountPanel::ApplyLanguageTexts(bool chinese) {
  const MountStatus& s = SharedMountStatus();
  const bool altAz = s.AltAzimuthMount.load();
  const QString version = QString::fromStdString(Fundamentals::ProgramVersionText());
  if (chinese) {
    SetText(Utf8("维岚(Velsant)星舵 ") + version + Utf8(altAz ? " 经纬仪面板" : " 赤道仪面板"));
  } else {
    SetText(QStringLiteral("Velsant Astrovane ") + version + QStringLiteral(" Mount Panel"));
  }
  // Every row with a text of its own in each language; the others are written below or by the refresh.
  for (const forms::DesignerControl& row : kLayout) {
    if (!row.english || !row.chinese) continue;
    if (QWidget* control = findChild<QWidget*>(Utf8(row.name))) row.setText(*control, Utf8(chinese ? row.chinese : row.english));
  }
  labelMountModel->SetText(chinese ? Utf8(altAz ? "经纬仪型号" : "赤道仪型号") : QStringLiteral("Mount Model"));
  SetButtonText(*buttonSetValues, EditingBasicInformation ? ByLanguage(chinese, "Apply to Mount", "保存更改")
                                                          : ByLanguage(chinese, "Set Values", "修改参数"));
  SetButtonText(*buttonSyncTime, EditingBasicInformation ? ByLanguage(chinese, "Discard Changes", "放弃更改")
                                                         : ByLanguage(chinese, "Sync from PC Time", "从PC同步时间"));
  SetButtonText(*buttonMountSettings, chinese ? Utf8(altAz ? "经纬仪设置" : "赤道仪设置") : QStringLiteral("Mount Settings"));

  // Refilling the list clears its selection; neither step is the user's choice.
  const int selected = comboBoxHemisphere->SelectedIndex();
  HemisphereSelectionLive = false;
  comboBoxHemisphere->Items().Clear();
  comboBoxHemisphere->Items().AddRange({QVariant(ByLanguage(chinese, "Southern Hemisphere", "南半球")),
                                        QVariant(ByLanguage(chinese, "Northern Hemisphere", "北半球"))});
  if (selected >= 0) comboBoxHemisphere->SetSelectedIndex(selected);
  HemisphereSelectionLive = true;

  for (Button* button : {buttonMenuSlew, buttonZeroPosition, buttonMountSync, buttonAdvancedModel,
                         buttonCameraOpticsSettings, buttonPreferences, buttonCancelCountdown}) {
    button->UpdateContent();
  }
  for (GroupBox* group : {groupBoxCoordinates, groupBoxManualMovement, groupBoxBasicInformation, groupBoxMountMotion,
                          groupBoxAdvanceFeatures, groupBoxMiscellaneous, groupBoxPark}) {
    group->UpdateColors();
  }
}

void MountPanel::RefreshWindow() {
  if (!forms::UiDispatcher::IsUiThread()) {
    QPointer<MountPanel> self(this);
    Form::BeginInvoke([self] {
      if (self) self->RefreshWindow();
    }, this);
    return;
  }
  MountStatus& s = SharedMountStatus();
  UpdateCenteringRateList();

  const int language = Fundamentals::LanguageIndex.load();
  if (language != CaptionLanguage) {
    CaptionLanguage = language;
    ApplyLanguageTexts(language == 1);
  }
  UpdatePecOrProFeaturesButton();
  IAstrovaneControl::SetLocation(*labelParkCountdown,
                                 static_cast<std::int32_t>((groupBoxPark->width() - labelParkCountdown->width()) * 0.5),
                                 IAstrovaneControl::GetLocation(*labelParkCountdown).Y);

  const std::int64_t now = Now();
  MountDomeRelay::UpdateDeltaSiderealTime();
  const int state = s.MountState.load();
  if (!s.AltAzimuthMount.load() && state != 0 && state != 6 && state != 7) {
    MountDomeRelay::UpdateHorizontalCoordinates();
  }

  auto display = [&s](MountText index) -> std::optional<QString> {
    const auto text = s.DisplayStrings.Get(index);
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
  };
  auto showLabel = [](Label& label, const std::optional<QString>& text) {
    if (text && label.GetText() != *text) label.SetText(*text);
  };
  auto showBox = [this](TextBox& box, const std::optional<QString>& text) {
    if (text) SetTextIfChanged(box, *text);
  };
  // While guide pulses run the status reads as auto-guiding.
  bool guiding = false;
  if ((state == 1 || state == 3 || state == 5) && InProcessPulseGuiding::TryIsGuiding(CurrentUtcTicks(), guiding) &&
      guiding) {
    showLabel(*labelSystemStatus, ByLanguage(IsChinese(language), "Auto-Guiding", "正在自动导星"));
  } else {
    showLabel(*labelSystemStatus, display(MountText::SystemStatus));
  }
  showLabel(*labelTrackingRate, display(MountText::TrackingRate));
  showLabel(*labelGPS, display(MountText::Gps));
  showBox(*textBoxRA, display(MountText::RightAscension));
  showBox(*textBoxDec, display(MountText::Declination));
  showBox(*textBoxAltitude, display(MountText::Altitude));
  showBox(*textBoxAzimuth, display(MountText::Azimuth));
  showBox(*textBoxLST, display(MountText::SiderealTime));
  showBox(*textBoxPier, display(MountText::PierSide));

  // The centering rate follows the mount unless the user chose one a moment ago.
  FollowMountAfterGuard(FollowMountRate, RateDropDownTime, now);
  if (FollowMountRate) {
    RateSelectionLive = false;
    comboBoxCenteringRate->SetSelectedIndex(s.CenteringRateIndex.load());
    RateSelectionLive = true;
  }

  if (s.RefreshBasicInformation.load()) {
    showBox(*maskedTextBoxDate, display(MountText::LocalDate));
    showBox(*maskedTextBoxTime, display(MountText::LocalTime));
    showBox(*maskedTextBoxTimeZone, display(MountText::UtcOffset));
    showBox(*maskedTextBoxLatitude, display(MountText::SiteLatitude));
    showBox(*maskedTextBoxLongitude, display(MountText::SiteLongitude));
  }
  TrackingCheckLive = false;
  if (now - TrackingClickTime >= kFollowGuardMs) {
    checkBoxTrackingEnabled->SetChecked(Fundamentals::GetSetting("MountTracking") == "1");
  }
  TrackingCheckLive = true;
  DstCheckLive = false;
  if (now - DstClickTime >= kFollowGuardMs) checkBoxDST->SetChecked(display(MountText::DaylightSaving).value_or(QString()) == QStringLiteral("1"));
  DstCheckLive = true;
  HemisphereSelectionLive = false;
  FollowMountAfterGuard(FollowMountHemisphere, HemisphereDropDownTime, now);
  if (FollowMountHemisphere) comboBoxHemisphere->SetSelectedIndex(s.NorthernHemisphere.load() ? 1 : 0);
  comboBoxHemisphere->setEnabled(s.NearEquator.load());
  HemisphereSelectionLive = true;

  if (const auto park = display(MountText::ParkCaption)) SetButtonText(*buttonPark, *park);
  int constructed = 1;
  if (ParkWindowState.compare_exchange_strong(constructed, 2)) buttonPark->setEnabled(true);
  if (const auto poleStar = display(MountText::PoleStarTitle)) SetButtonText(*buttonPoleStar, *poleStar);
  constructed = 1;
  if (SettingsWindowState.compare_exchange_strong(constructed, 2)) buttonMountSettings->setEnabled(true);

  UpdateParkCountdown(now);
  CheckMechanicalZeroPrompt(now);
  ApplyFontToControls();
}

void MountPanel::UpdateParkCountdown(std::int64_t now) {
  MountStatus& s = SharedMountStatus();
  const bool active = s.ParkCountdownActive.load();
  labelParkCountdown->setEnabled(active);
  labelParkingTimer->setEnabled(active);
  buttonCancelCountdown->setEnabled(active);
  if (!active) {
    labelParkingTimer->SetText(QStringLiteral("00h00m00s"));
    return;
  }
  const std::int64_t remaining = s.ParkCountdownEndMs.load() - now;
  if (remaining >= 1) {
    labelParkingTimer->SetText(ParkCountdownText(remaining));
    return;
  }
  // Only the pass that ends the countdown parks.
  bool expected = true;
  if (s.ParkCountdownActive.compare_exchange_strong(expected, false)) Queue(mountcmd::Park(), mountcmd::kAcceptedReplyLength);
  labelParkingTimer->SetText(QStringLiteral("00h00m00.0s"));
}

void MountPanel::CheckMechanicalZeroPrompt(std::int64_t now) {
  MountStatus& s = SharedMountStatus();
  // The zero-position window records its search in its own static; the later of the two counts.
  const std::int64_t searchStart = std::max(ZeroSearchStart.load(), MountZeroPosition::ZeroSearchStartTime.load());
  if (s.MountState.load() != 7 || !s.ZeroSearchPending.load() || now - searchStart < kFollowGuardMs) return;
  s.ZeroSearchPending.store(false);
  // The question runs after this pass, so the pass itself never waits for the user.
  QPointer<MountPanel> self(this);
  Form::BeginInvoke(
      [self] {
        const bool chinese = IsChinese();
        auto question = Fundamentals::AskQuestion(
            chinese ? "确认" : "Confirm",
            chinese ? "是否要进行机械零位校正?" : "Do you want to perform mechanical zero position correction?");
        if (self && question->TryGet() == ui::kAnswerOk) self->OpenOrActivate(MountWindowKind::MechanicalZero);
      },
      this);
}

void MountPanel::UpdatePecOrProFeaturesButton() {
  const MountStatus& s = SharedMountStatus();
  Button& button = *buttonPeriodicErrorCorrectionOrProFeatures;
  const bool chinese = IsChinese();
  if (s.HasRaEncoder.load()) {
    button.setEnabled(true);
    button.setVisible(true);
    SetButtonText(button, ByLanguage(chinese, "Pro Features", "专业功能"));
  } else if (s.HasPeriodicErrorCorrection.load()) {
    button.setEnabled(true);
    button.setVisible(true);
    SetButtonText(button, ByLanguage(chinese, "Periodic Error Correction", "周期误差修正"));
  } else {
    button.setEnabled(false);
    button.setVisible(false);
  }
}

// ---------------------------------------------------------------- window life

void MountPanel::MountPanel_Load() { Fundamentals::RestoreFormPosition(*this, "FormMountPanelX", "FormMountPanelY"); }

void MountPanel::MountPanel_FormClosed() {
  if (closedDone_) return;
  closedDone_ = true;
  // A button still held down stops the mount now.
  for (Button* button : arrowButtons) {
    if (button) button->RaiseMouseUp();
  }
  try {
    Fundamentals::SaveFormPosition(*this, "FormMountPanelX", "FormMountPanelY");
  } catch (const std::exception&) {
    Fundamentals::LogFailure("Mount tab position save");
  }
  IsOpen.store(false);
  if (RefreshTimer) {
    RefreshTimer->stop();
    RefreshTimer->deleteLater();
    RefreshTimer = nullptr;
  }
  CloseOpenWindows();
}

bool& MountPanel::GuardOf(MountWindowKind kind) {
  static bool none = false;
  switch (kind) {
    case MountWindowKind::Slew: return SlewWindowOpen;
    case MountWindowKind::ZeroPosition: return ZeroPositionWindowOpen;
    case MountWindowKind::PoleStar: return PoleStarWindowOpen;
    case MountWindowKind::PointingModel: return PointingModelWindowOpen;
    case MountWindowKind::PeriodicErrorCorrection:
    case MountWindowKind::ProFeatures: return PecOrProFeaturesWindowOpen;
    case MountWindowKind::CameraOptics: return CameraOpticsWindowOpen;
    case MountWindowKind::Preferences: return PreferencesWindowOpen;
    case MountWindowKind::MechanicalZero: return MechanicalZeroWindowOpen;
    case MountWindowKind::Park:
    case MountWindowKind::Settings: break;
  }
  none = false;
  return none;
}

forms::Form* MountPanel::OpenWindow(MountWindowKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < windowSlots_.size() ? windowSlots_[index].data() : nullptr;
}

void MountPanel::OpenOrActivate(MountWindowKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  bool& guard = GuardOf(kind);
  if (const SelfManagedMountWindow self = GetSelfManagedMountWindow(kind); self.show) {
    // The window keeps itself single; the tab only follows it, to close it with the tab.
    self.show();
    forms::Form* window = self.current ? self.current() : nullptr;
    if (window && windowSlots_[index].data() != window) {
      windowSlots_[index] = window;
      window->FormClosed.Add([kind, window](forms::Form&, const forms::FormClosedEventArgs&) {
        const auto slot = static_cast<std::size_t>(kind);
        if (windowSlots_[slot].data() != window) return;
        windowSlots_[slot] = nullptr;
        GuardOf(kind) = false;
      });
    }
    guard = window != nullptr;
    return;
  }
  if (guard) {
    if (forms::Form* open = windowSlots_[index].data()) forms::BringToFront(*open);
    return;
  }
  const MountWindowFactory factory = GetMountWindowFactory(kind);
  if (!factory) return;
  forms::Form* window = factory();
  if (!window) return;
  guard = true;
  windowSlots_[index] = window;
  forms::ShowModeless(*window, [kind, window] {
    const auto slot = static_cast<std::size_t>(kind);
    if (windowSlots_[slot].data() != window) return;
    windowSlots_[slot] = nullptr;
    GuardOf(kind) = false;
  });
}

void MountPanel::OpenStatefulWindow(MountWindowKind kind, std::atomic<int>& state, Button& button) {
  const auto index = static_cast<std::size_t>(kind);
  if (state.load() > 1) {
    if (forms::Form* open = windowSlots_[index].data()) forms::BringToFront(*open);
    return;
  }
  const MountWindowFactory factory = GetMountWindowFactory(kind);
  if (!factory) return;
  button.setEnabled(false);
  ApplyFormTheme();
  state.exchange(0);
  forms::Form* window = factory();
  if (!window) {
    button.setEnabled(true);
    return;
  }
  // The window marks itself constructed; one that does not is marked here so its button comes back.
  int none = 0;
  state.compare_exchange_strong(none, 1);
  windowSlots_[index] = window;
  forms::ShowModeless(*window, [index, window, &state] {
    if (windowSlots_[index].data() != window) return;
    windowSlots_[index] = nullptr;
    state.exchange(0);
  });
}

void MountPanel::CloseOpenWindows() {
  const MountWindowKind order[] = {MountWindowKind::Slew,          MountWindowKind::Park,
                                   MountWindowKind::ZeroPosition,  MountWindowKind::PoleStar,
                                   MountWindowKind::PointingModel, MountWindowKind::CameraOptics,
                                   MountWindowKind::Preferences,   MountWindowKind::Settings,
                                   MountWindowKind::PeriodicErrorCorrection, MountWindowKind::ProFeatures,
                                   MountWindowKind::MechanicalZero};
  for (MountWindowKind kind : order) {
    try {
      if (forms::Form* window = windowSlots_[static_cast<std::size_t>(kind)].data()) window->Close();
    } catch (const std::exception&) {
      // One window that fails to close does not keep the others open.
      Fundamentals::LogFailure("Mount window close");
    }
  }
}

// ---------------------------------------------------------------- window menu

void MountPanel::buttonMenuSlew_Click() { OpenOrActivate(MountWindowKind::Slew); }
void MountPanel::buttonZeroPosition_Click() { OpenOrActivate(MountWindowKind::ZeroPosition); }
void MountPanel::buttonPoleStar_Click() { OpenOrActivate(MountWindowKind::PoleStar); }
void MountPanel::buttonAdvancedModel_Click() { OpenOrActivate(MountWindowKind::PointingModel); }
void MountPanel::buttonCameraOpticsSettings_Click() { OpenOrActivate(MountWindowKind::CameraOptics); }
void MountPanel::buttonPreferences_Click() { OpenOrActivate(MountWindowKind::Preferences); }

void MountPanel::buttonPeriodicErrorCorrectionOrProFeatures_Click() {
  const MountStatus& s = SharedMountStatus();
  if (s.HasPeriodicErrorCorrection.load()) {
    OpenOrActivate(MountWindowKind::PeriodicErrorCorrection);
  } else if (s.HasRaEncoder.load()) {
    OpenOrActivate(MountWindowKind::ProFeatures);
  }
}

void MountPanel::buttonMountSettings_Click() {
  OpenStatefulWindow(MountWindowKind::Settings, SettingsWindowState, *buttonMountSettings);
}

void MountPanel::buttonPark_Click() {
  if (Fundamentals::GetSetting("MountParked") == "1") {
    Queue(mountcmd::Unpark(), mountcmd::kAcceptedReplyLength);
    return;
  }
  OpenStatefulWindow(MountWindowKind::Park, ParkWindowState, *buttonPark);
}

void MountPanel::buttonCancelCountdown_Click() { SharedMountStatus().ParkCountdownActive.store(false); }

void MountPanel::buttonMountSync_Click() {
  const bool chinese = IsChinese();
  auto target = ParseSyncTarget(Fundamentals::GetSetting("MountTargetRightAscension"),
                                Fundamentals::GetSetting("MountTargetDeclination"));
  if (!target) {
    // Without a usable target a sync would move the mount's idea of the sky to a made-up place.
    Fundamentals::ShowMessage(chinese ? "错误信息" : "Error Message",
                              chinese ? "没有有效的目标坐标，未同步。" : "No valid target coordinates: nothing was synchronized.");
    return;
  }
  auto [ra, dec] = *target;
  Fundamentals::AstronomyState state;
  Fundamentals::UpdateLocalSiderealTime(state);
  constexpr double kDegree = 57.29577951308232;
  int near = -1;
  for (int body = 0; body <= 8; ++body) {
    double bodyRa = 0.0, bodyDec = 0.0;
    Fundamentals::GetSolarSystemBodyPosition(state, body, bodyRa, bodyDec);
    const double c = std::cos(bodyDec / kDegree) * std::cos(dec / kDegree) * std::cos((bodyRa - ra) / kDegree) +
                     std::sin(bodyDec / kDegree) * std::sin(dec / kDegree);
    if (c > 0.9999984769132877) near = body;
  }
  QString name;
  if (near >= 0) {
    Fundamentals::GetSolarSystemBodyPosition(state, near, ra, dec);
    static const char* const kEnglish[] = {"Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Moon", "Sun"};
    static const char* const kChinese[] = {"水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "月球", "太阳"};
    name = Utf8(chinese ? kChinese[near] : kEnglish[near]);
  }
  const bool captionsChinese = CaptionLanguage == 1;
  const QString text = (captionsChinese ? Utf8("确认将当前位置同步到以下目标? ") + name + Utf8(" 赤经:")
                                        : QStringLiteral("Confirm synchronize current position to the following target? ") +
                                              name + QStringLiteral(" RA:")) +
                       SyncRightAscensionText(ra) + (captionsChinese ? Utf8(", 赤纬:") : QStringLiteral(", Dec:")) +
                       SyncDeclinationText(dec);
  auto question = Fundamentals::AskQuestion(captionsChinese ? "确认同步" : "Confirm Sync", text.toStdString());
  if (question->TryGet() != ui::kAnswerOk) return;
  for (const std::string& command : SyncCommands(ra, dec)) Queue(command, 1);
}

// ---------------------------------------------------------------- manual motion

void MountPanel::buttonArrow_MouseDown(Arrow arrow) {
  const MountStatus& s = SharedMountStatus();
  MovingFlags moving;
  moving.north = s.MovingNorth.load() != 0;
  moving.east = s.MovingEast.load() != 0;
  moving.south = s.MovingSouth.load() != 0;
  moving.west = s.MovingWest.load() != 0;
  for (const std::string& command : ArrowPressCommands(arrow, KeepMovingOnRelease, moving)) {
    // The direction commands have no reply; the stops answer "1".
    Queue(command, mountcmd::IsMove(command) ? mountcmd::kMoveReplyLength : mountcmd::kAcceptedReplyLength);
  }
}

MountMechanicalZeroPositionCorrection::MotionHandlers MountPanel::ManualMotionHandlers() {
  return {[](QWidget& window) { WireMotionButtons(window); }, [] { comboBoxCenteringRate_DropDown(); },
          [] { SendCenteringRate(); }, [](std::int64_t now) { RateDropDownTime = now; }};
}

void MountPanel::buttonArrow_MouseUp() {
  if (!KeepMovingOnRelease) Queue(mountcmd::Stop(), mountcmd::kAcceptedReplyLength);
}

void MountPanel::buttonStop_Click() {
  const std::string slewing = Fundamentals::GetSetting("MountSlewing");
  if (slewing == "01" || slewing == "10" || slewing == "11") {
    Queue(mountcmd::Stop(), mountcmd::kAcceptedReplyLength);
  } else if (Fundamentals::GetSetting("MountTracking") == "1") {
    Queue(mountcmd::SetTracking(false), mountcmd::kAcceptedReplyLength);
  }
}

bool MountPanel::HasFourXCenteringRate() {
  return mount::HasFourXCenteringRate(Fundamentals::IsConnected(CommunicationDevice::Mount),
                                      Fundamentals::MainboardFirmwareDate.Get(), Fundamentals::RaBoardFirmwareDate.Get(),
                                      Fundamentals::DecBoardFirmwareDate.Get(),
                                      Fundamentals::HandControllerFirmwareDate.Get());
}

void MountPanel::FillCenteringRates(bool use4x) {
  const int sixth = SharedMountStatus().SixthSpeed.load();
  auto& items = comboBoxCenteringRate->Items();
  items.Clear();
  items.AddRange({QVariant(QStringLiteral("1x")), QVariant(use4x ? QStringLiteral("4x") : QStringLiteral("2x")),
                  QVariant(QStringLiteral("8x")), QVariant(QStringLiteral("16x")), QVariant(QStringLiteral("64x")),
                  QVariant(QString::number(sixth) + QStringLiteral("x")), QVariant(QStringLiteral("256x")),
                  QVariant(QStringLiteral("512x")), QVariant(QStringLiteral("MAX"))});
  RateListUses4x = use4x;
}

void MountPanel::UpdateCenteringRateList() {
  const bool use4x = HasFourXCenteringRate();
  if (use4x == RateListUses4x) return;
  const int before = SharedMountStatus().CenteringRateIndex.load();
  RateSelectionLive = false;
  FillCenteringRates(use4x);
  if (before >= 0 && before < 9) comboBoxCenteringRate->SetSelectedIndex(before);
  RateSelectionLive = true;
}

void MountPanel::SendCenteringRate() {
  const int index = SharedMountStatus().CenteringRateIndex.load();
  if (!RateSelectionLive || index < 0 || index > 8) return;
  Queue(mountcmd::SetCenteringRate(index + 1), mountcmd::kAcceptedReplyLength);
}

void MountPanel::comboBoxCenteringRate_SelectedIndexChanged() {
  SharedMountStatus().CenteringRateIndex.store(comboBoxCenteringRate->SelectedIndex());
  SendCenteringRate();
}

void MountPanel::comboBoxCenteringRate_DropDown() { StopFollowingMount(FollowMountRate, RateDropDownTime); }

void MountPanel::comboBoxCenteringRate_DropDownClosed() {
  RateDropDownTime = Now();
  labelMountModelValue->setFocus();
}

// ---------------------------------------------------------------- basic information

void MountPanel::comboBoxHemisphere_DropDown() { StopFollowingMount(FollowMountHemisphere, HemisphereDropDownTime); }

void MountPanel::comboBoxHemisphere_DropDownClosed() {
  HemisphereDropDownTime = Now();
  labelMountModelValue->setFocus();
}

void MountPanel::comboBoxHemisphere_SelectedIndexChanged() {
  const int index = comboBoxHemisphere->SelectedIndex();
  // A cleared list reports -1: that is no hemisphere and never a command.
  if (!HemisphereSelectionLive || index < 0 || index > 1) return;
  Queue(mountcmd::SetHemisphere(index == 1), mountcmd::kAcceptedReplyLength);
}

void MountPanel::checkBoxTrackingEnabled_Click() {
  if (!TrackingCheckLive) return;
  Queue(mountcmd::SetTracking(checkBoxTrackingEnabled->IsChecked()), mountcmd::kAcceptedReplyLength);
  TrackingClickTime = Now();
}

void MountPanel::checkBoxDST_Click() {
  if (!DstCheckLive) return;
  Queue(mountcmd::SetDaylightSaving(checkBoxDST->IsChecked()), mountcmd::kAcceptedReplyLength);
  DstClickTime = Now();
}

void MountPanel::SetEditMode(bool editing) {
  const bool chinese = IsChinese();
  SetButtonText(*buttonSetValues, editing ? ByLanguage(chinese, "Apply to Mount", "保存更改") : ByLanguage(chinese, "Set Values", "修改参数"));
  SetButtonText(*buttonSyncTime,
                editing ? ByLanguage(chinese, "Discard Changes", "放弃更改") : ByLanguage(chinese, "Sync from PC Time", "从PC同步时间"));
  EditingBasicInformation = editing;
  SharedMountStatus().RefreshBasicInformation.store(!editing);
}

void MountPanel::buttonSetValues_Click() {
  if (!EditingBasicInformation) {
    SharedMountStatus().RefreshBasicInformation.store(false);
    SetEditMode(true);
    return;
  }
  const MountStatus& s = SharedMountStatus();
  std::vector<int> invalid;
  const TimeField time = CheckTimeField(maskedTextBoxTime->GetText());
  if (!time.rewritten.isEmpty()) maskedTextBoxTime->SetText(time.rewritten);
  if (!time.valid) invalid.push_back(0);
  const DateField date = CheckDateField(maskedTextBoxDate->GetText());
  if (!date.rewritten.isEmpty()) maskedTextBoxDate->SetText(date.rewritten);
  if (!date.valid) invalid.push_back(1);
  if (time.valid && date.valid) {
    Queue(MountClockCommand(date, time, s.UtcOffsetMinutes.load(), s.DaylightSaving.load()), 1);
  }
  const CommandField zone = CheckTimeZoneField(maskedTextBoxTimeZone->GetText());
  if (zone.valid) {
    Queue(zone.command, 1);
    maskedTextBoxTimeZone->SetText(zone.rewritten);
  } else {
    invalid.push_back(2);
  }
  const CommandField longitude = CheckLongitudeField(maskedTextBoxLongitude->GetText());
  if (!longitude.rewritten.isEmpty()) maskedTextBoxLongitude->SetText(longitude.rewritten);
  if (longitude.valid) {
    Queue(longitude.command, 1);
  } else {
    invalid.push_back(3);
  }
  const CommandField latitude = CheckLatitudeField(maskedTextBoxLatitude->GetText());
  if (!latitude.rewritten.isEmpty()) maskedTextBoxLatitude->SetText(latitude.rewritten);
  if (latitude.valid) {
    Queue(latitude.command, 1);
  } else {
    invalid.push_back(4);
  }
  if (!invalid.empty()) {
    const bool chinese = IsChinese();
    Fundamentals::ShowMessage(chinese ? "错误信息" : "Error Message", InvalidFieldsMessage(invalid, chinese).toStdString());
  }
  SetEditMode(false);
}

void MountPanel::buttonSyncTime_Click() {
  if (EditingBasicInformation) {
    SetEditMode(false);
    return;
  }
  MountDomeRelay::SetMountTime(false);
}

}  // namespace astrovane::mount
