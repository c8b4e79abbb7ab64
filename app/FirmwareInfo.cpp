#include "app/FirmwareInfo.h"
#include "app/WindowSupport.h"

#include <fmt/format.h>

#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/link/LinkState.h"
#include "core/relay/MountStatus.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

using forms::Row;

const forms::DesignerControl kLayout[] = {
    Row<forms::Label>("labelMount", 10, 20, 59, 21, "Mount:"),
    Row<forms::Label>("labelMainboard", 10, 50, 86, 21, "Mainboard"),
    Row<forms::Label>("labelMainVer", 180, 50, 101, 21, "Not available"),
    Row<forms::Label>("labelRABoard", 10, 80, 75, 21, "RA board"),
    Row<forms::Label>("labelRAVer", 180, 80, 101, 21, "Not available"),
    Row<forms::Label>("labelDecBoard", 10, 110, 81, 21, "Dec board"),
    Row<forms::Label>("labelDecVer", 180, 110, 101, 21, "Not available"),
    Row<forms::Label>("labelHandController", 10, 140, 161, 21, "7342 Hand Controller"),
    Row<forms::Label>("labelHCVer", 180, 140, 101, 21, "Not available"),
    Row<forms::Label>("labelDome", 10, 190, 55, 21, "Dome:"),
    Row<forms::Label>("labelDomeVer", 180, 190, 101, 21, "Not available"),
};

QString FromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

FirmwareInfo::FirmwareInfo() {
  InitializeComponent();
  MarkOpen(LastAppliedLanguage);
  RefreshValues();
  StartRefresh(&FirmwareInfo::RefreshTexts);
}

void FirmwareInfo::InitializeComponent() {
  forms::BuildDesignerLayout(*this, kLayout);
  labelMount = &forms::FindControl<forms::Label>(*this, "labelMount");
  labelMainboard = &forms::FindControl<forms::Label>(*this, "labelMainboard");
  labelMainVer = &forms::FindControl<forms::Label>(*this, "labelMainVer");
  labelRABoard = &forms::FindControl<forms::Label>(*this, "labelRABoard");
  labelRAVer = &forms::FindControl<forms::Label>(*this, "labelRAVer");
  labelDecBoard = &forms::FindControl<forms::Label>(*this, "labelDecBoard");
  labelDecVer = &forms::FindControl<forms::Label>(*this, "labelDecVer");
  labelHandController = &forms::FindControl<forms::Label>(*this, "labelHandController");
  labelHCVer = &forms::FindControl<forms::Label>(*this, "labelHCVer");
  labelDome = &forms::FindControl<forms::Label>(*this, "labelDome");
  labelDomeVer = &forms::FindControl<forms::Label>(*this, "labelDomeVer");
  SetClientSize(294, 281);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("FirmwareInfo"));
  SetShowIcon(true);
  SetText(QStringLiteral("Firmware Information"));
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { WindowClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { RestorePosition(); });
}

std::optional<int> FirmwareInfo::HandControllerVersion(const std::string& date) {
  if (date == "xxxxxx") return std::nullopt;
  auto value = num::ParseInt32(date);
  if (!value) return std::nullopt;
  int version = *value;
  // Some hand controllers count their year from 40 on.
  if (version > 600000) version -= 400000;
  if (version < 170000) return std::nullopt;
  return version;
}

QString FirmwareInfo::FormatVersion(int version) { return FromUtf8(fmt::format("{:06d}", version)); }

QString FirmwareInfo::NotAvailable(int language) { return ByLanguage(IsChinese(language), "Not available", "不可用"); }

void FirmwareInfo::RefreshValues() {
  if (Fundamentals::MountConnected.load()) {
    labelMainVer->SetText(FromUtf8(Fundamentals::MainboardFirmwareDate.Get()));
    const auto version = HandControllerVersion(Fundamentals::HandControllerFirmwareDate.Get());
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
  if (const auto language = TakeLanguageChange()) ApplyTexts(*language);
}

void FirmwareInfo::ApplyTexts(int language) {
  SetText(ByLanguage(IsChinese(language), "Firmware Information", "固件信息"));
  const bool altAzimuth = SharedMountStatus().AltAzimuthMount.load();
  labelMount->SetText(ByLanguage(IsChinese(language), "Mount:", altAzimuth ? "经纬仪:" : "赤道仪:"));
  labelMainboard->SetText(ByLanguage(IsChinese(language), "Mainboard", "主板"));
  labelRABoard->SetText(ByLanguage(IsChinese(language), "RA board", "赤经板"));
  labelDecBoard->SetText(ByLanguage(IsChinese(language), "Dec board", "赤纬板"));
  labelHandController->SetText(ByLanguage(IsChinese(language), "Hand Controller", "手柄"));
  const QString none = NotAvailable(language);
  if (!handControllerAvailable_) labelHCVer->SetText(none);
  labelDome->SetText(ByLanguage(IsChinese(language), "Dome:", "圆顶:"));
  if (!Fundamentals::MountConnected.load()) {
    labelMainVer->SetText(none);
    labelHCVer->SetText(none);
    labelRAVer->SetText(none);
    labelDecVer->SetText(none);
  }
  if (!Fundamentals::DomeConnected.load()) labelDomeVer->SetText(none);
}

}  // namespace astrovane::app
