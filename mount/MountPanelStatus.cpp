/*
 * Places the mount's status controls on the tab and keeps their texts up to date. The row table
 * binds each member control, so the other methods rely on the layout having been built first.
 * ShowModel and ApplyLanguage write what depends on the connected model and the language, while
 * Refresh recomputes some values, stores them and then copies the display texts into the controls.
 * What is shown comes from the shared mount status and the display texts; this class keeps only
 * pointers to its controls.
 */
#include "mount/MountPanelStatus.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "core/link/LinkState.h"
#include "core/queue/InProcessPulseGuiding.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "mount/MountPanelParts.h"
#include "mount/MountPanelRules.h"

namespace astrovane::mount {

using forms::GroupBox;
using forms::Label;
using forms::Row;
using forms::TextBox;
using namespace panel;

namespace {
// The Chinese caption names the kind of mount.
constexpr forms::Caption kEquatorialModel{"Mount Model", "赤道仪型号"};
constexpr forms::Caption kAltAzimuthModel{"Mount Model", "经纬仪型号"};
}  // namespace

// Rows that name groupBoxCoordinates are placed relative to that group, not to the tab: textBoxRA
// at 90 with a width of 168 ends at 258, inside the group's 268. Captions that no method touches
// use the plain Label form and need no member. The pier caption has a member because ShowModel
// changes its state.
const forms::DesignerControl MountPanelStatus::kRows[] = {
    Row<&MountPanelStatus::labelSystemStatus>("labelSystemStatus", 12, 6, 260, 24, "Tracking with PEC Enabled"),
    Row<&MountPanelStatus::labelMountModel>("labelMountModel", 12, 32, 96, 22, kEquatorialModel.english),
    Row<&MountPanelStatus::labelMountModelValue>("labelMountModelValue", 110, 32, 168, 22, "Nocturo EQ Mode"),
    Row<&MountPanelStatus::labelGPS>("labelGPS", 12, 56, 260, 22, "NO GPS module"),
    Row<&MountPanelStatus::labelTrackingRate>("labelTrackingRate", 12, 80, 260, 22, "Tracking Rate: Sidereal"),

    Row<&MountPanelStatus::groupBoxCoordinates>("groupBoxCoordinates", 6, 106, 268, 214, "Coordinates", "坐标"),
    Row<Label>("labelRA", 10, 26, 76, 22, "RA", "赤经", "groupBoxCoordinates"),
    Row<&MountPanelStatus::textBoxRA>("textBoxRA", 90, 22, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelDec", 10, 58, 76, 22, "Dec", "赤纬", "groupBoxCoordinates"),
    Row<&MountPanelStatus::textBoxDec>("textBoxDec", 90, 54, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelAltitude", 10, 90, 76, 22, "Altitude", "高度", "groupBoxCoordinates"),
    Row<&MountPanelStatus::textBoxAltitude>("textBoxAltitude", 90, 86, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelAzimuth", 10, 122, 76, 22, "Azimuth", "方位", "groupBoxCoordinates"),
    Row<&MountPanelStatus::textBoxAzimuth>("textBoxAzimuth", 90, 118, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<Label>("labelLST", 10, 154, 76, 22, "LST", "恒星时", "groupBoxCoordinates"),
    Row<&MountPanelStatus::textBoxLST>("textBoxLST", 90, 150, 168, 29, "", nullptr, "groupBoxCoordinates"),
    Row<&MountPanelStatus::labelPier>("labelPier", 10, 186, 76, 22, "Pier", nullptr, "groupBoxCoordinates"),
    Row<&MountPanelStatus::textBoxPier>("textBoxPier", 90, 182, 168, 29, "", nullptr, "groupBoxCoordinates"),
};

std::span<const forms::DesignerControl> MountPanelStatus::Rows() { return kRows; }

void MountPanelStatus::Setup() {
  for (TextBox* box : {textBoxRA, textBoxDec, textBoxAltitude, textBoxAzimuth, textBoxLST, textBoxPier}) {
    box->SetReadOnly(true);
  }
  // Takes the focus from a list that has just closed, so the wheel cannot change it by accident.
  labelMountModelValue->setFocusPolicy(Qt::ClickFocus);
}

void MountPanelStatus::ShowModel() {
  labelMountModelValue->SetText(MountModelCaption(Fundamentals::MountModelCode.load()));
  const MountStatus& s = SharedMountStatus();
  // Without a German equatorial mount the caption stays in place but greyed, while its box
  // disappears altogether.
  labelPier->setEnabled(s.GermanEquatorialMount.load());
  textBoxPier->setVisible(s.GermanEquatorialMount.load());
}

void MountPanelStatus::ApplyLanguage(bool chinese) {
  const bool altAz = SharedMountStatus().AltAzimuthMount.load();
  // The English caption is the same for both kinds, so the choice shows only in Chinese. The
  // model's own name is written by ShowModel, not here.
  labelMountModel->SetText((altAz ? kAltAzimuthModel : kEquatorialModel).In(chinese ? 1 : 0));
  groupBoxCoordinates->UpdateColors();
}

void MountPanelStatus::Refresh(int language) {
  const MountStatus& s = SharedMountStatus();
  // The tick's recomputed values go to the store together.
  MountDomeRelay::StatusBatch computed;
  MountDomeRelay::UpdateDeltaSiderealTime(&computed);
  const int state = s.MountState.load();
  // Alt-azimuth mounts, and states 0, 6 and 7, get no horizontal coordinates from this batch; only
  // the sidereal part of it is computed for them.
  if (!s.AltAzimuthMount.load() && state != 0 && state != 6 && state != 7) {
    MountDomeRelay::UpdateHorizontalCoordinates(&computed);
  }
  Fundamentals::SetSettings(computed);

  // An absent text leaves the control as it was, and an unchanged one is not written again, so a
  // refresh with no news touches no label.
  auto showLabel = [](Label& label, const std::optional<QString>& text) {
    if (text && label.GetText() != *text) label.SetText(*text);
  };
  auto showBox = [](TextBox& box, const std::optional<QString>& text) {
    if (text) SetTextIfChanged(box, *text);
  };
  // While guide pulses run the status reads as auto-guiding.
  bool guiding = false;
  // Guiding is asked about only in states 1, 3 and 5, and it counts only when the query succeeds
  // and also reports true. In state 2, for example, the relay's own status text is shown even
  // while pulses run.
  if ((state == 1 || state == 3 || state == 5) && InProcessPulseGuiding::TryIsGuiding(CurrentUtcTicks(), guiding) &&
      guiding) {
    showLabel(*labelSystemStatus, ByLanguage(IsChinese(language), "Auto-Guiding", "正在自动导星"));
  } else {
    showLabel(*labelSystemStatus, DisplayText(MountText::SystemStatus));
  }
  showLabel(*labelTrackingRate, DisplayText(MountText::TrackingRate));
  showLabel(*labelGPS, DisplayText(MountText::Gps));
  showBox(*textBoxRA, DisplayText(MountText::RightAscension));
  showBox(*textBoxDec, DisplayText(MountText::Declination));
  showBox(*textBoxAltitude, DisplayText(MountText::Altitude));
  showBox(*textBoxAzimuth, DisplayText(MountText::Azimuth));
  showBox(*textBoxLST, DisplayText(MountText::SiderealTime));
  showBox(*textBoxPier, DisplayText(MountText::PierSide));
}

// Dereferences a pointer the layout fills in, so it may be called only once the layout exists.
QWidget& MountPanelStatus::FocusSink() { return *labelMountModelValue; }

}  // namespace astrovane::mount
