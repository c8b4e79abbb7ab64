/*
 * Builds a window of motion buttons, a rate list and a confirm button, and passes their events to
 * a set of handlers received at construction. The window decides nothing about motion itself: the
 * arrows and the stop button are wired by the handler set, while a rate choice goes into the
 * shared mount status and is then sent. Confirming queues one command and closes the window. The
 * pictures on the buttons depend on the DPI and are loaded apart from the layout.
 */
#include "mount/MountMechanicalZeroPositionCorrection.h"

#include <fmt/format.h>

#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/WindowHelpers.h"
#include "platform/Clock.h"

namespace astrovane::mount {

using forms::Row;
using Window = MountMechanicalZeroPositionCorrection;

namespace {
constexpr const char* kGroup = "groupBoxManualMovement";
}  // namespace

// clang-format off
const forms::DesignerControl MountMechanicalZeroPositionCorrection::kLayout[] = {
    forms::TitleRow("Mechanical Zero Position Correction", "机械零位校正"),
    Row<&Window::groupBoxManualMovement_>(kGroup, 12, 8, 290, 206, "Manual Movement", "手动调整"),
    Row<&Window::buttonUpLeft_>("buttonUpLeft", 16, 28, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonUp_>("buttonUp", 76, 28, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonUpRight_>("buttonUpRight", 136, 28, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonLeft_>("buttonLeft", 16, 88, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonStop_>("buttonStop", 76, 88, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonRight_>("buttonRight", 136, 88, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonDownLeft_>("buttonDownLeft", 16, 148, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonDown_>("buttonDown", 76, 148, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::buttonDownRight_>("buttonDownRight", 136, 148, 54, 54, nullptr, nullptr, kGroup),
    Row<&Window::comboBoxCenteringRate>("comboBoxCenteringRate", 200, 100, 80, 30, nullptr, nullptr, kGroup),
    Row<&Window::buttonConfirmCorrection_>("buttonConfirmCorrection", 12, 222, 290, 40, "Confirm Correction", "确认校正完成"),
};
// clang-format on

MountMechanicalZeroPositionCorrection::MountMechanicalZeroPositionCorrection()
    : MountMechanicalZeroPositionCorrection(MountManualMotion::Handlers()) {}

// BuildLayout must run first, because it fills the control pointers that the rest of the body and
// Buttons() use.
MountMechanicalZeroPositionCorrection::MountMechanicalZeroPositionCorrection(MotionHandlers motion)
    : MountWindow(kWindowKind, CaptionLanguage), motion_(std::move(motion)) {
  BuildLayout(kLayout, *this);
  // Fixed entries: the index alone goes to the mount, whatever the Mount tab's list shows.
  comboBoxCenteringRate->Items().AddRange({QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("8x"),
                                           QStringLiteral("16x"), QStringLiteral("64x"), QStringLiteral("128x"),
                                           QStringLiteral("256x"), QStringLiteral("512x"), QStringLiteral("MAX")});
  SetClientSize(314, 271);
  // Calling an empty std::function throws std::bad_function_call, so each handler is tested before
  // its call.
  if (motion_.wireMotionButtons) motion_.wireMotionButtons(Buttons());
  comboBoxCenteringRate->DropDown.Add([this](forms::ComboBox&, const forms::EventArgs&) {
    if (motion_.rateListOpened) motion_.rateListOpened();
  });
  // Added after the list has its entries and before the first selection below, so that this
  // selection reaches the handler.
  comboBoxCenteringRate->SelectedIndexChanged.Add(
      [this](forms::ComboBox&, const forms::EventArgs&) { comboBoxCenteringRate_SelectedIndexChanged(); });
  comboBoxCenteringRate->DropDownClosed.Add([this](forms::ComboBox&, const forms::EventArgs&) {
    if (motion_.rateListClosed) motion_.rateListClosed(CurrentJulianMilliseconds());
  });
  QObject::connect(buttonConfirmCorrection_, &QPushButton::clicked, this, [this] {
    QueueMountCommand(mountcmd::ConfirmZeroPositionCorrection());
    Close();
  });

  ApplyTheme();
  // Selecting the mount's rate sends it once, as a user's choice would.
  comboBoxCenteringRate->SetSelectedIndex(SharedMountStatus().CenteringRateIndex.load());
  StartRefresh();
}

// The order is clockwise from up, not the row-by-row order of kLayout: index 2 is the right arrow
// here, while the third button of the table is up-right. A changed order would make buttons move
// the mount in the wrong direction.
MotionButtons MountMechanicalZeroPositionCorrection::Buttons() const {
  return {{buttonUp_, buttonUpRight_, buttonRight_, buttonDownRight_, buttonDown_, buttonDownLeft_, buttonLeft_,
           buttonUpLeft_},
          buttonStop_};
}

// An index of -1 (nothing selected) returns before the store, so the shared status keeps its last
// valid rate.
void MountMechanicalZeroPositionCorrection::comboBoxCenteringRate_SelectedIndexChanged() {
  const int index = comboBoxCenteringRate->SelectedIndex();
  if (index < 0 || index > 8) return;
  // Stored before sending, because sendCenteringRate takes no argument and reads the shared index.
  SharedMountStatus().CenteringRateIndex.store(index);
  if (motion_.sendCenteringRate) {
    // Without a handler the command counts from 1: the entry "8x" has index 2 and goes out as rate
    // 3.
    motion_.sendCenteringRate();
  } else {
    // A rate is a parameter: the command has no row in the table, and the mount answers "1".
    QueueMountCommand(mountcmd::SetCenteringRate(index + 1), mountcmd::kAcceptedReplyLength);
  }
}

void MountMechanicalZeroPositionCorrection::ApplyLanguage(int language) {
  MountWindow::ApplyLanguage(language);
  ApplyToHost();
  groupBoxManualMovement_->UpdateColors();
}

void MountMechanicalZeroPositionCorrection::OnLoad(const forms::EventArgs&) { LoadButtonImages(); }
void MountMechanicalZeroPositionCorrection::OnDpiChanged(const forms::DpiChangedEventArgs&) { LoadButtonImages(); }

// Called on load and on each DPI change. storedDpi_ starts at 0 and an unknown DPI counts as 96,
// so the first call loads the pictures; a later call at the same DPI returns early, and a move
// from 96 to 144 loads them again.
void MountMechanicalZeroPositionCorrection::LoadButtonImages() {
  int dpi = GetDeviceDpi();
  if (dpi <= 0) dpi = 96;
  if (dpi == storedDpi_) return;
  storedDpi_ = dpi;
  MountManualMotion::LoadMotionButtonImages(Buttons());
}

}  // namespace astrovane::mount
