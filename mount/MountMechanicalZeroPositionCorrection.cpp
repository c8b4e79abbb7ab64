#include "mount/MountMechanicalZeroPositionCorrection.h"

#include <fmt/format.h>

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/WindowHelpers.h"
#include "platform/Clock.h"

namespace astrovane::mount {
namespace {

using forms::Row;

constexpr const char* kGroup = "groupBoxManualMovement";

// clang-format off
const forms::DesignerControl kLayout[] = {
    Row<forms::GroupBox>(kGroup, 12, 8, 290, 206, "Manual Movement", "手动调整"),
    Row<forms::Button>("buttonUpLeft", 16, 28, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonUp", 76, 28, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonUpRight", 136, 28, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonLeft", 16, 88, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonStop", 76, 88, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonRight", 136, 88, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonDownLeft", 16, 148, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonDown", 76, 148, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonDownRight", 136, 148, 54, 54, nullptr, nullptr, kGroup),
    Row<forms::ComboBox>("comboBoxCenteringRate", 200, 100, 80, 30, nullptr, nullptr, kGroup),
    Row<forms::Button>("buttonConfirmCorrection", 12, 222, 290, 40, "Confirm Correction", "确认校正完成"),
};
// clang-format on

constexpr std::pair<const char*, const char*> kPictures[] = {
    {"buttonStop", "STOP_34.png"},   {"buttonUp", "Dir1.png"},     {"buttonUpRight", "Dir2.png"},
    {"buttonRight", "Dir3.png"},     {"buttonDownRight", "Dir4.png"}, {"buttonDown", "Dir5.png"},
    {"buttonDownLeft", "Dir6.png"}, {"buttonLeft", "Dir7.png"},   {"buttonUpLeft", "Dir8.png"},
};

}  // namespace

MountMechanicalZeroPositionCorrection::MountMechanicalZeroPositionCorrection()
    : MountMechanicalZeroPositionCorrection(MountManualMotion::Handlers()) {}

MountMechanicalZeroPositionCorrection::MountMechanicalZeroPositionCorrection(MotionHandlers motion)
    : MountWindow(kWindowKind, kLayout, CaptionLanguage), motion_(std::move(motion)) {
  comboBoxCenteringRate = &Control<forms::ComboBox>("comboBoxCenteringRate");
  // Fixed entries: the index alone goes to the mount, whatever the Mount tab's list shows.
  comboBoxCenteringRate->Items().AddRange({QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("8x"),
                                           QStringLiteral("16x"), QStringLiteral("64x"), QStringLiteral("128x"),
                                           QStringLiteral("256x"), QStringLiteral("512x"), QStringLiteral("MAX")});
  SetClientSize(314, 271);
  SetText(QStringLiteral("Mechanical Zero Position Correction"));
  if (motion_.wireMotionButtons) motion_.wireMotionButtons(*this);
  comboBoxCenteringRate->DropDown.Add([this](forms::ComboBox&, const forms::EventArgs&) {
    if (motion_.rateListOpened) motion_.rateListOpened();
  });
  comboBoxCenteringRate->SelectedIndexChanged.Add(
      [this](forms::ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_SelectedIndexChanged(); });
  comboBoxCenteringRate->DropDownClosed.Add([this](forms::ComboBox&, const forms::EventArgs&) {
    if (motion_.rateListClosed) motion_.rateListClosed(CurrentJulianMilliseconds());
  });
  QObject::connect(&Control<forms::Button>("buttonConfirmCorrection"), &QPushButton::clicked, this, [this] {
    QueueMountCommand(mountcmd::ConfirmZeroPositionCorrection(), mountcmd::kAcceptedReplyLength);
    Close();
  });

  ApplyTheme();
  // Selecting the mount's rate sends it once, as a user's choice would.
  comboBoxCenteringRate->SetSelectedIndex(SharedMountStatus().CenteringRateIndex.load());
  StartRefresh();
}

void MountMechanicalZeroPositionCorrection::comboBoxCenteringRate_SelectedIndexChanged() {
  const int index = comboBoxCenteringRate->SelectedIndex();
  if (index < 0 || index > 8) return;
  SharedMountStatus().CenteringRateIndex.store(index);
  if (motion_.sendCenteringRate) {
    motion_.sendCenteringRate();
  } else {
    QueueMountCommand(mountcmd::SetCenteringRate(index + 1), mountcmd::kAcceptedReplyLength);
  }
}

void MountMechanicalZeroPositionCorrection::WriteLanguageTexts(bool chinese) {
  MountWindow::WriteLanguageTexts(chinese);
  SetText(ByLanguage(chinese, "Mechanical Zero Position Correction", "机械零位校正"));
  ApplyToHost();
  Control<forms::GroupBox>(kGroup).UpdateColors();
}

void MountMechanicalZeroPositionCorrection::OnLoad(const forms::EventArgs&) { LoadButtonImages(); }
void MountMechanicalZeroPositionCorrection::OnDpiChanged(const forms::DpiChangedEventArgs&) { LoadButtonImages(); }

void MountMechanicalZeroPositionCorrection::LoadButtonImages() {
  int dpi = GetDeviceDpi();
  if (dpi <= 0) dpi = 96;
  if (dpi == storedDpi_) return;
  storedDpi_ = dpi;
  for (const auto& [name, picture] : kPictures) {
    const forms::Picture image = Fundamentals::LoadPicture(picture);
    if (!image.IsNull()) Control<forms::Button>(name).SetImage(image);
  }
}

}  // namespace astrovane::mount
