#include "mount/MountPanelMotion.h"

#include "core/commands/MountCommandMeaning.h"
#include "core/commands/MountCommands.h"
#include "core/link/LinkState.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/WindowHelpers.h"
#include "mount/MountPanelParts.h"

namespace astrovane::mount {

using forms::Button;
using forms::ComboBox;
using forms::Row;
using namespace panel;

namespace {

constexpr const char* kArrowNames[8] = {"buttonUp",   "buttonUpRight",  "buttonRight", "buttonDownRight",
                                        "buttonDown", "buttonDownLeft", "buttonLeft",  "buttonUpLeft"};
constexpr const char* kArrowPictures[8] = {"Dir1.png", "Dir2.png", "Dir3.png", "Dir4.png",
                                           "Dir5.png", "Dir6.png", "Dir7.png", "Dir8.png"};
constexpr const char* ArrowName(Arrow arrow) { return kArrowNames[static_cast<int>(arrow)]; }

// The buttons sit in a 3 x 3 grid, the stop button in the middle.
constexpr int kGridLeft = 118, kGridTop = 22, kGridStep = 40;
constexpr int Cell(int index) { return index * kGridStep; }

}  // namespace

const forms::DesignerControl MountPanelMotion::kRows[] = {
    Row<&MountPanelMotion::groupBoxManualMovement>("groupBoxManualMovement", 280, 6, 246, 146, "Manual Movement",
                                                   "手动调整"),
    Row<&MountPanelMotion::comboBoxCenteringRate>("comboBoxCenteringRate", 10, 62, 98, 29, nullptr, nullptr,
                                                  "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::UpLeft), kGridLeft + Cell(0), kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::Up), kGridLeft + Cell(1), kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::UpRight), kGridLeft + Cell(2), kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::Left), kGridLeft + Cell(0), kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>("buttonStop", kGridLeft + Cell(1), kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::Right), kGridLeft + Cell(2), kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::DownLeft), kGridLeft + Cell(0), kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::Down), kGridLeft + Cell(1), kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<Button>(ArrowName(Arrow::DownRight), kGridLeft + Cell(2), kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
};

std::span<const forms::DesignerControl> MountPanelMotion::Rows() { return kRows; }

void MountPanelMotion::Setup(QWidget& tab, QWidget& focusSink) {
  focusSink_ = &focusSink;
  for (int i = 0; i < 8; ++i) arrowButtons[static_cast<std::size_t>(i)] = &forms::FindControl<Button>(tab, kArrowNames[i]);
  WireMotionButtons(tab);
  comboBoxCenteringRate->DropDown.Add([](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_DropDown(); });
  comboBoxCenteringRate->SelectedIndexChanged.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_SelectedIndexChanged(); });
  comboBoxCenteringRate->DropDownClosed.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_DropDownClosed(); });
}

void MountPanelMotion::SelectFirstRate() {
  MountPanel::RateSelectionLive = false;
  FillCenteringRates(false);
  MountPanel::FollowMountRate = true;
  comboBoxCenteringRate->SetSelectedIndex(4);
  SharedMountStatus().CenteringRateIndex.store(comboBoxCenteringRate->SelectedIndex());
  MountPanel::RateSelectionLive = true;
  UpdateCenteringRateList();
}

void MountPanelMotion::WireMotionButtons(QWidget& window) {
  for (int i = 0; i < 8; ++i) {
    auto& button = forms::FindControl<forms::ButtonBase>(window, kArrowNames[i]);
    const auto arrow = static_cast<Arrow>(i);
    button.AddMouseDown([arrow](forms::ButtonBase&, const forms::MouseEventArgs&) { buttonArrow_MouseDown(arrow); });
    button.AddMouseUp([](forms::ButtonBase&, const forms::MouseEventArgs&) { buttonArrow_MouseUp(); });
  }
  auto& stop = forms::FindControl<forms::ButtonBase>(window, "buttonStop");
  QObject::connect(&stop, &QAbstractButton::clicked, &stop, [] { buttonStop_Click(); });
}

void MountPanelMotion::LoadMotionButtonImages(QWidget& window) {
  auto load = [&window](const char* name, const char* picture) {
    const QPixmap pixmap = Fundamentals::LoadBitmap(picture);
    if (pixmap.isNull()) return;
    forms::FindControl<Button>(window, name).SetImage(pixmap);
  };
  load("buttonStop", "STOP_34.png");
  for (int i = 0; i < 8; ++i) load(kArrowNames[i], kArrowPictures[i]);
}

MountMechanicalZeroPositionCorrection::MotionHandlers MountPanelMotion::Handlers() {
  return {[](QWidget& window) { WireMotionButtons(window); }, [] { comboBoxCenteringRate_DropDown(); },
          [] { SendCenteringRate(); }, [](std::int64_t now) { MountPanel::RateDropDownTime = now; }};
}

void MountPanelMotion::buttonArrow_MouseDown(Arrow arrow) {
  const MountStatus& s = SharedMountStatus();
  MovingFlags moving;
  moving.north = s.MovingNorth.load() != 0;
  moving.east = s.MovingEast.load() != 0;
  moving.south = s.MovingSouth.load() != 0;
  moving.west = s.MovingWest.load() != 0;
  for (const std::string& command : ArrowPressCommands(arrow, MountPanel::KeepMovingOnRelease, moving)) {
    // The direction commands have no reply; the stops answer "1".
    Queue(command, mountcmd::IsMove(command) ? mountcmd::kMoveReplyLength : mountcmd::kAcceptedReplyLength);
  }
}

void MountPanelMotion::buttonArrow_MouseUp() {
  if (!MountPanel::KeepMovingOnRelease) Queue(mountcmd::Stop(), mountcmd::kAcceptedReplyLength);
}

void MountPanelMotion::buttonStop_Click() {
  const std::string slewing = Fundamentals::GetSetting("MountSlewing");
  if (slewing == "01" || slewing == "10" || slewing == "11") {
    Queue(mountcmd::Stop(), mountcmd::kAcceptedReplyLength);
  } else if (Fundamentals::GetSetting("MountTracking") == "1") {
    Queue(mountcmd::SetTracking(false), mountcmd::kAcceptedReplyLength);
  }
}

void MountPanelMotion::ReleaseHeldArrows() {
  for (Button* button : arrowButtons) {
    if (button) button->RaiseMouseUp();
  }
}

bool MountPanelMotion::HasFourXCenteringRate() {
  return mount::HasFourXCenteringRate(Fundamentals::IsConnected(CommunicationDevice::Mount),
                                      Fundamentals::MainboardFirmwareDate.Get(), Fundamentals::RaBoardFirmwareDate.Get(),
                                      Fundamentals::DecBoardFirmwareDate.Get(),
                                      Fundamentals::HandControllerFirmwareDate.Get());
}

void MountPanelMotion::FillCenteringRates(bool use4x) {
  const int sixth = SharedMountStatus().SixthSpeed.load();
  auto& items = comboBoxCenteringRate->Items();
  items.Clear();
  items.AddRange({QVariant(QStringLiteral("1x")), QVariant(use4x ? QStringLiteral("4x") : QStringLiteral("2x")),
                  QVariant(QStringLiteral("8x")), QVariant(QStringLiteral("16x")), QVariant(QStringLiteral("64x")),
                  QVariant(QString::number(sixth) + QStringLiteral("x")), QVariant(QStringLiteral("256x")),
                  QVariant(QStringLiteral("512x")), QVariant(QStringLiteral("MAX"))});
  MountPanel::RateListUses4x = use4x;
}

void MountPanelMotion::UpdateCenteringRateList() {
  const bool use4x = HasFourXCenteringRate();
  if (use4x == MountPanel::RateListUses4x) return;
  const int before = SharedMountStatus().CenteringRateIndex.load();
  MountPanel::RateSelectionLive = false;
  FillCenteringRates(use4x);
  if (before >= 0 && before < 9) comboBoxCenteringRate->SetSelectedIndex(before);
  MountPanel::RateSelectionLive = true;
}

void MountPanelMotion::ApplyLanguage() { groupBoxManualMovement->UpdateColors(); }

void MountPanelMotion::Refresh(std::int64_t now) {
  FollowMountAfterGuard(MountPanel::FollowMountRate, MountPanel::RateDropDownTime, now);
  if (MountPanel::FollowMountRate) {
    MountPanel::RateSelectionLive = false;
    comboBoxCenteringRate->SetSelectedIndex(SharedMountStatus().CenteringRateIndex.load());
    MountPanel::RateSelectionLive = true;
  }
}

void MountPanelMotion::SendCenteringRate() {
  const int index = SharedMountStatus().CenteringRateIndex.load();
  if (!MountPanel::RateSelectionLive || index < 0 || index > 8) return;
  Queue(mountcmd::SetCenteringRate(index + 1), mountcmd::kAcceptedReplyLength);
}

void MountPanelMotion::comboBoxCenteringRate_SelectedIndexChanged() {
  SharedMountStatus().CenteringRateIndex.store(comboBoxCenteringRate->SelectedIndex());
  SendCenteringRate();
}

void MountPanelMotion::comboBoxCenteringRate_DropDown() {
  StopFollowingMount(MountPanel::FollowMountRate, MountPanel::RateDropDownTime);
}

void MountPanelMotion::comboBoxCenteringRate_DropDownClosed() {
  MountPanel::RateDropDownTime = Now();
  focusSink_->setFocus();
}

}  // namespace astrovane::mount
