/*
 * Runs the park group: the button that unparks or opens the park window, and a countdown that
 * parks when it ends. The countdown's active flag and end time live in SharedMountStatus, and
 * nothing here ticks on its own: it moves, and finally parks, through repeated calls to Refresh.
 * Setup must run first, once the layout has created the controls.
 */
#include "mount/MountPanelPark.h"

#include "core/commands/MountCommands.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"
#include "mount/MountPanelWindowMenu.h"

namespace astrovane::mount {

using forms::Row;
using namespace panel;

const forms::DesignerControl MountPanelPark::kRows[] = {
    Row<&MountPanelPark::groupBoxPark>("groupBoxPark", 280, 156, 246, 124, "Park", "归位"),
    Row<&MountPanelPark::labelParkCountdown>("labelParkCountdown", 43, 22, 160, 22, "Park Countdown", "归位倒计时",
                                             "groupBoxPark"),
    Row<&MountPanelPark::labelParkingTimer>("labelParkingTimer", 10, 54, 110, 22, "00h00m00s", nullptr, "groupBoxPark"),
    Row<&MountPanelPark::buttonPark>("buttonPark", 126, 50, 110, 29, "Park", nullptr, "groupBoxPark"),
    Row<&MountPanelPark::buttonCancelCountdown>("buttonCancelCountdown", 10, 86, 226, 29, "Cancel Countdown",
                                                "取消倒计时", "groupBoxPark"),
};

std::span<const forms::DesignerControl> MountPanelPark::Rows() { return kRows; }

// The tab is the context object of both connections, so they end with it; this object must live as
// long, since the lambdas capture it.
void MountPanelPark::Setup(QWidget& tab) {
  labelParkCountdown->setEnabled(false);
  labelParkingTimer->setEnabled(false);
  buttonCancelCountdown->setEnabled(false);
  labelParkCountdown->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  QObject::connect(buttonPark, &QAbstractButton::clicked, &tab, [this] { buttonPark_Click(); });
  QObject::connect(buttonCancelCountdown, &QAbstractButton::clicked, &tab, [this] { buttonCancelCountdown_Click(); });
}

void MountPanelPark::ShowModel() { buttonPark->setEnabled(true); }

void MountPanelPark::ApplyLanguage() {
  buttonCancelCountdown->UpdateContent();
  groupBoxPark->UpdateColors();
}

void MountPanelPark::CenterCountdownLabel() {
  // With the layout's widths this gives (246 - 160) * 0.5 = 43, the row's own x. An odd difference
  // is cut to a whole pixel.
  forms::IAstrovaneControl::SetLocation(*labelParkCountdown,
                                 static_cast<std::int32_t>((groupBoxPark->width() - labelParkCountdown->width()) * 0.5),
                                 forms::IAstrovaneControl::GetLocation(*labelParkCountdown).Y);
}

void MountPanelPark::Refresh(std::int64_t now) {
  if (const auto park = DisplayText(MountText::ParkCaption)) SetButtonText(*buttonPark, *park);
  if (windows_.SeeStatefulWindow(MountWindowKind::Park)) buttonPark->setEnabled(true);
  UpdateParkCountdown(now);
}

void MountPanelPark::UpdateParkCountdown(std::int64_t now) {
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
  // A cancel that lands after the flag was read above makes the exchange fail, so no park command
  // is queued.
  if (s.ParkCountdownActive.compare_exchange_strong(expected, false)) Queue(mountcmd::Park());
  // Stays for one pass: the next finds the flag down and writes the idle text.
  labelParkingTimer->SetText(QStringLiteral("00h00m00.0s"));
}

void MountPanelPark::buttonPark_Click() {
  if (Fundamentals::GetSetting("MountParked") == "1") {
    Queue(mountcmd::Unpark());
    return;
  }
  windows_.OpenStatefulWindow(MountWindowKind::Park, *buttonPark);
}

// Just lowers the flag; the labels and the button follow at the next Refresh.
void MountPanelPark::buttonCancelCountdown_Click() { SharedMountStatus().ParkCountdownActive.store(false); }

}  // namespace astrovane::mount
