/*
 * Lays out the manual-motion group, fills its centering-rate list and hands button and list events
 * to MountManualMotion. Setup wires the controls once the layout has filled the pointers, Reset
 * chooses a first rate, and Refresh keeps the list in step with the mount. The chosen index lives
 * in SharedMountStatus, the follow flag and drop-down time in MountManualMotion. Selections made
 * by the program sit between RateSelectionLive false and true, which keeps them apart from the
 * user's.
 */
#include "mount/MountPanelMotion.h"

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

constexpr const char* ArrowName(Arrow arrow) { return MountManualMotion::ArrowName(arrow); }
// The enumerator's value is the index into arrowButtons, which holds eight pointers, so the values
// used here must be 0 to 7.
constexpr int Slot(Arrow arrow) { return static_cast<int>(arrow); }

// The buttons sit in a 3 x 3 grid, the stop button in the middle.
constexpr int kGridLeft = 118, kGridTop = 22, kGridStep = 40;
// Offset of a column or row: 0, 40 or 80. The last column starts at 118 + 80 = 198 and its 34-wide
// button ends at 232, inside the 246-wide group.
constexpr int Cell(int index) { return index * kGridStep; }

}  // namespace

const forms::DesignerControl MountPanelMotion::kRows[] = {
    Row<&MountPanelMotion::groupBoxManualMovement>("groupBoxManualMovement", 280, 6, 246, 146, "Manual Movement",
                                                   "手动调整"),
    Row<&MountPanelMotion::comboBoxCenteringRate>("comboBoxCenteringRate", 10, 62, 98, 29, nullptr, nullptr,
                                                  "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::UpLeft), ArrowName(Arrow::UpLeft), kGridLeft + Cell(0),
                                         kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::Up), ArrowName(Arrow::Up), kGridLeft + Cell(1), kGridTop + Cell(0),
                                         34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::UpRight), ArrowName(Arrow::UpRight), kGridLeft + Cell(2),
                                         kGridTop + Cell(0), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::Left), ArrowName(Arrow::Left), kGridLeft + Cell(0),
                                         kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::buttonStop>("buttonStop", kGridLeft + Cell(1), kGridTop + Cell(1), 34, 34, "", nullptr,
                                       "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::Right), ArrowName(Arrow::Right), kGridLeft + Cell(2),
                                         kGridTop + Cell(1), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::DownLeft), ArrowName(Arrow::DownLeft), kGridLeft + Cell(0),
                                         kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::Down), ArrowName(Arrow::Down), kGridLeft + Cell(1),
                                         kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
    Row<&MountPanelMotion::arrowButtons>(Slot(Arrow::DownRight), ArrowName(Arrow::DownRight), kGridLeft + Cell(2),
                                         kGridTop + Cell(2), 34, 34, "", nullptr, "groupBoxManualMovement"),
};

std::span<const forms::DesignerControl> MountPanelMotion::Rows() { return kRows; }

// focusSink_ is set before the events are wired, since the closing handler uses it without a null
// check. The handlers capture this, so the panel must stay at its address while the list can still
// raise events.
void MountPanelMotion::Setup(QWidget& focusSink) {
  focusSink_ = &focusSink;
  MountManualMotion::WireMotionButtons(Buttons());
  comboBoxCenteringRate->DropDown.Add(
      [](ComboBox&, const forms::EventArgs&) { MountManualMotion::comboBoxCenteringRate_DropDown(); });
  comboBoxCenteringRate->SelectedIndexChanged.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_SelectedIndexChanged(); });
  comboBoxCenteringRate->DropDownClosed.Add(
      [this](ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_DropDownClosed(); });
}

// The list is filled before index 4 ("64x") is selected, and the index is stored before
// UpdateCenteringRateList, which reads it back to reselect the same entry if the boards allow the
// "4x" variant.
void MountPanelMotion::Reset(std::int64_t now) {
  MountManualMotion::RateSelectionLive = false;
  FillCenteringRates(false);
  MountManualMotion::FollowMountRate = true;
  comboBoxCenteringRate->SetSelectedIndex(4);
  SharedMountStatus().CenteringRateIndex.store(comboBoxCenteringRate->SelectedIndex());
  MountManualMotion::RateSelectionLive = true;
  UpdateCenteringRateList();
  MountManualMotion::Reset(now);
}

void MountPanelMotion::LoadButtonImages() { MountManualMotion::LoadMotionButtonImages(Buttons()); }

void MountPanelMotion::ReleaseHeldArrows() {
  // Mouse-up goes to each arrow that exists, held or not; slots the layout has not filled are
  // skipped.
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

// Both variants have nine entries in the same positions, so an index keeps its place when the list
// is swapped: index 1 reads "2x" or "4x". The sixth caption takes SixthSpeed as it is at this
// moment. Callers lower RateSelectionLive first, as refilling may change the selection.
void MountPanelMotion::FillCenteringRates(bool use4x) {
  const int sixth = SharedMountStatus().SixthSpeed.load();
  auto& items = comboBoxCenteringRate->Items();
  items.Clear();
  items.AddRange({QVariant(QStringLiteral("1x")), QVariant(use4x ? QStringLiteral("4x") : QStringLiteral("2x")),
                  QVariant(QStringLiteral("8x")), QVariant(QStringLiteral("16x")), QVariant(QStringLiteral("64x")),
                  QVariant(QString::number(sixth) + QStringLiteral("x")), QVariant(QStringLiteral("256x")),
                  QVariant(QStringLiteral("512x")), QVariant(QStringLiteral("MAX"))});
  rateListUses4x_ = use4x;
}

void MountPanelMotion::UpdateCenteringRateList() {
  const bool use4x = HasFourXCenteringRate();
  if (use4x == rateListUses4x_) return;
  // Read before the refill, because the selection handler overwrites this same value on a change
  // of selection.
  const int before = SharedMountStatus().CenteringRateIndex.load();
  MountManualMotion::RateSelectionLive = false;
  FillCenteringRates(use4x);
  if (before >= 0 && before < 9) comboBoxCenteringRate->SetSelectedIndex(before);
  MountManualMotion::RateSelectionLive = true;
}

void MountPanelMotion::ApplyLanguage() { groupBoxManualMovement->UpdateColors(); }

void MountPanelMotion::Refresh(std::int64_t now) {
  // With a drop-down time of 10000, following resumes once now reaches 12011. While that time is
  // kNeverMs the difference stays far below the guard, so an open list is not overwritten.
  FollowMountAfterGuard(MountManualMotion::FollowMountRate, MountManualMotion::RateDropDownTime, now);
  if (MountManualMotion::FollowMountRate) {
    MountManualMotion::RateSelectionLive = false;
    comboBoxCenteringRate->SetSelectedIndex(SharedMountStatus().CenteringRateIndex.load());
    MountManualMotion::RateSelectionLive = true;
  }
}

void MountPanelMotion::comboBoxCenteringRate_SelectedIndexChanged() {
  // Stored first, since SendCenteringRate gets no argument. This handler has no test of its own
  // for selections made by the program.
  SharedMountStatus().CenteringRateIndex.store(comboBoxCenteringRate->SelectedIndex());
  MountManualMotion::SendCenteringRate();
}

void MountPanelMotion::comboBoxCenteringRate_DropDownClosed() {
  MountManualMotion::comboBoxCenteringRate_DropDownClosed(Now());
  focusSink_->setFocus();
}

}  // namespace astrovane::mount
