/*
 * Shows the firmware versions of the mount's boards, its hand controller and the dome. The
 * constructor builds the labels and copies the versions in; later ticks change texts only when the
 * language did, so a device connected afterwards doesn't appear in an open window. RefreshValues
 * leaves behind whether the hand controller gave a usable version, and ApplyLanguage uses that and
 * the current connection flags to choose the labels that get the "not available" text.
 */
#include "app/FirmwareInfo.h"
#include "app/WindowSupport.h"

#include <fmt/format.h>

#include "core/ProgramState.h"
#include "core/link/LinkState.h"
#include "core/relay/MountStatus.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

using forms::Row;
using Window = FirmwareInfo;

// The Chinese caption names the kind of mount; a version not read shows "not available".
constexpr forms::Caption kEquatorialMount{"Mount:", "赤道仪:"};
constexpr forms::Caption kAltAzimuthMount{"Mount:", "经纬仪:"};
constexpr forms::Caption kNotAvailable{"Not available", "不可用"};

// The version labels start with the "not available" text, so RefreshValues can leave the labels of
// an unconnected device alone.
const forms::DesignerControl kLayout[] = {
    forms::TitleRow("Firmware Information", "固件信息"),
    Row<&Window::labelMount>("labelMount", 10, 20, 59, 21, kEquatorialMount.english),
    Row<&Window::labelMainboard>("labelMainboard", 10, 50, 86, 21, "Mainboard", "主板"),
    Row<&Window::labelMainVer>("labelMainVer", 180, 50, 101, 21, kNotAvailable.english),
    Row<&Window::labelRABoard>("labelRABoard", 10, 80, 75, 21, "RA board", "赤经板"),
    Row<&Window::labelRAVer>("labelRAVer", 180, 80, 101, 21, kNotAvailable.english),
    Row<&Window::labelDecBoard>("labelDecBoard", 10, 110, 81, 21, "Dec board", "赤纬板"),
    Row<&Window::labelDecVer>("labelDecVer", 180, 110, 101, 21, kNotAvailable.english),
    Row<&Window::labelHandController>("labelHandController", 10, 140, 161, 21, "Hand Controller", "手柄"),
    Row<&Window::labelHCVer>("labelHCVer", 180, 140, 101, 21, kNotAvailable.english),
    Row<&Window::labelDome>("labelDome", 10, 190, 55, 21, "Dome:", "圆顶:"),
    Row<&Window::labelDomeVer>("labelDomeVer", 180, 190, 101, 21, kNotAvailable.english),
};

QString FromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

FirmwareInfo::FirmwareInfo() {
  InitializeComponent();
  MarkOpen(LastAppliedLanguage);
  // Has to run before the refresh starts: ApplyLanguage reads handControllerAvailable_, and while
  // that is still false it would write "not available" over a version that was read.
  RefreshValues();
  StartRefresh(&FirmwareInfo::RefreshTexts);
}

void FirmwareInfo::InitializeComponent() {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  SetClientSize(294, 281);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("FirmwareInfo"));
  SetShowIcon(true);
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { WindowClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { RestorePosition(); });
}

// The number is six digits of a date text. Above 600000 it loses 400000, so 610315 becomes 210315,
// while 190822 and 600000 itself stay as they are.
std::optional<int> FirmwareInfo::HandControllerVersion(const std::string& date) {
  if (date == "xxxxxx") return std::nullopt;
  auto value = num::ParseInt32(date);
  if (!value) return std::nullopt;
  int version = *value;
  // Some hand controllers count their year from 40 on.
  if (version > 600000) version -= 400000;
  // A shifted value is at least 200001 and passes, so this turns away only values that weren't
  // shifted, negative ones among them.
  if (version < 170000) return std::nullopt;
  return version;
}

// HandControllerVersion returns nothing below 170000, so the zeros matter only for smaller numbers
// from other callers: 1234 gives "001234".
QString FirmwareInfo::FormatVersion(int version) { return FromUtf8(fmt::format("{:06d}", version)); }

QString FirmwareInfo::NotAvailable(int language) { return kNotAvailable.In(language); }

// Each device is read only while it is connected; otherwise its labels and the hand controller
// fields keep what they had.
void FirmwareInfo::RefreshValues() {
  if (Fundamentals::MountConnected.load()) {
    labelMainVer->SetText(FromUtf8(Fundamentals::MainboardFirmwareDate.Get()));
    const auto version = HandControllerVersion(Fundamentals::HandControllerFirmwareDate.Get());
    // The flag tells whether the number counts: without a usable version the number is 0, and
    // labelHCVer isn't written.
    handControllerAvailable_ = version.has_value();
    handControllerVersion_ = version.value_or(0);
    if (handControllerAvailable_) labelHCVer->SetText(FormatVersion(handControllerVersion_));
    labelRAVer->SetText(FromUtf8(Fundamentals::RaBoardFirmwareDate.Get()));
    labelDecVer->SetText(FromUtf8(Fundamentals::DecBoardFirmwareDate.Get()));
  }
  if (Fundamentals::DomeConnected.load()) labelDomeVer->SetText(FromUtf8(Fundamentals::DomeFirmwareDate.Get()));
}

void FirmwareInfo::RefreshTexts() {
  if (PostedToUiThread(this, &FirmwareInfo::RefreshTexts)) return;
  if (const auto language = TakeLanguageChange()) ApplyLanguage(*language);
}

void FirmwareInfo::ApplyLanguage(int language) {
  forms::WriteCaptions(captions_, language);
  const bool altAzimuth = SharedMountStatus().AltAzimuthMount.load();
  // Comes after WriteCaptions so that this text stands: the design table has only the equatorial
  // caption, and the kind of mount is known only at run time.
  labelMount->SetText((altAzimuth ? kAltAzimuthMount : kEquatorialMount).In(language));
  const QString none = NotAvailable(language);
  // Tested apart from the connection, because a connected mount can still report no usable hand
  // controller version.
  if (!handControllerAvailable_) labelHCVer->SetText(none);
  // Reads the connection as it is now, not as it was at opening: if the mount has gone since, a
  // language change replaces its four versions.
  if (!Fundamentals::MountConnected.load()) {
    labelMainVer->SetText(none);
    labelHCVer->SetText(none);
    labelRAVer->SetText(none);
    labelDecVer->SetText(none);
  }
  if (!Fundamentals::DomeConnected.load()) labelDomeVer->SetText(none);
}

}  // namespace astrovane::app
