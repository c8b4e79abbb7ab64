/*
 * Lets the user choose where the mount parks, store that place and park at once or after a
 * countdown. The constructor asks the mount for its stored place and selects the matching radio
 * button. The shared ParkAltitude and ParkAzimuth, in degrees, carry the place: choosing a button
 * writes them, and ValidateAndSaveParkPosition checks, limits and queues them. Confirm then either
 * queues the park command or leaves an end time in the shared status, so a countdown does not
 * depend on this window staying open.
 */
#include "mount/MountPark.h"

#include <cmath>

#include <fmt/format.h>

#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace astrovane::mount {

using forms::Row;
using Window = MountPark;

namespace {
constexpr const char* kGroup = "groupBoxParkingPosition";
// The confirm button parks now, or after the countdown when one is typed.
constexpr forms::Caption kConfirmDelayParking{"Confirm Delay Parking", "确认延时归位"};
constexpr forms::Caption kInitiateParking{"Initiate Parking", "立即归位"};
}  // namespace

// clang-format off
const forms::DesignerControl MountPark::kLayout[] = {
    forms::TitleRow("Park", "归位"),
    Row<forms::GroupBox>(kGroup, 12, 6, 420, 112, "Parking Position", "归位位置选择"),
    Row<&Window::radioButtonHorizon1>("radioButtonHorizon1", 14, 24, 196, 27, "Horizon Position 1", "水平位置1", kGroup),
    Row<&Window::radioButtonZenith1>("radioButtonZenith1", 14, 52, 196, 27, "Zenith Position 1", "天顶位置1", kGroup),
    Row<&Window::radioButtonCurrentPosition>("radioButtonCurrentPosition", 14, 80, 196, 27, "Current Position", "当前位置", kGroup),
    Row<&Window::radioButtonHorizon2>("radioButtonHorizon2", 216, 24, 196, 27, "Horizon Position 2", "水平位置2", kGroup),
    Row<&Window::radioButtonZenith2>("radioButtonZenith2", 216, 52, 196, 27, "Zenith Position 2", "天顶位置2", kGroup),
    Row<&Window::radioButtonUserDefined>("radioButtonUserDefined", 216, 80, 196, 27, "User Defined", "自定义位置", kGroup),
    Row<&Window::labelAltitude>("labelAltitude", 14, 128, 76, 24, "Altitude", "高度"),
    Row<&Window::maskedTextBoxAltitude>("maskedTextBoxAltitude", 92, 126, 112, 28),
    Row<&Window::labelAzimuth>("labelAzimuth", 222, 128, 76, 24, "Azimuth", "方位"),
    Row<&Window::maskedTextBoxAzimuth>("maskedTextBoxAzimuth", 300, 126, 124, 28),
    Row<forms::Label>("labelCountdown", 14, 164, 100, 24, "Countdown", "倒计时"),
    Row<&Window::maskedTextBoxCountdown>("maskedTextBoxCountdown", 120, 162, 112, 28),
    Row<&Window::buttonSave>("buttonSave", 12, 198, 206, 34, "Save Parking Position Only", "仅保存归位位置"),
    Row<&Window::buttonConfirm>("buttonConfirm", 226, 198, 206, 34, kConfirmDelayParking.english),
};
// clang-format on

namespace {

// Each serves both as input mask and as starting text. Their layout fixes the offsets passed to
// Field and the lengths tested below: 9, 10 and 9 characters, with each separator counting as one.
const QString kAltitudeMask = QStringLiteral("00°00’00”");
const QString kAzimuthMask = QStringLiteral("000°00’00”");
const QString kCountdownMask = QStringLiteral("00h00m00s");

constexpr double kNear = 0.02;

// Empty when the piece is not a number. A sign may still get through, so callers that need a range
// test it themselves.
std::optional<int> Field(const QString& text, int from, int length) {
  return num::ParseInt32(text.mid(from, length).toStdString());
}

// One altitude with an azimuth for each hemisphere, in degrees.
struct Preset {
  double altitude;
  double northAzimuth;
  double southAzimuth;
};
// The horizon presets lie 0.01 degree on either side of due north, or of due south in the southern
// hemisphere. At the exact angle the two would be one place and ReadParkPosition could not tell
// them apart. A change here must stay within kNear of the angles tested there.
constexpr Preset kHorizon1{0.01, 0.01, 180.01};
constexpr Preset kHorizon2{0.01, 359.99, 179.99};
constexpr Preset kZenith1{89.99, 269.99, 89.99};
constexpr Preset kZenith2{89.99, 89.99, 269.99};

}  // namespace

MountPark::MountPark() : MountWindow(kWindowKind, CaptionLanguage) {
  BuildLayout(kLayout, *this);
  SetClientSize(444, 241);
  SetMaximizeBox(false);

  QObject::connect(buttonConfirm, &QPushButton::clicked, this, [this] { buttonConfirm_Click(); });
  QObject::connect(buttonSave, &QPushButton::clicked, this, [this] { buttonSave_Click(); });
  // The handlers are attached before the texts are set and the place is read, because the
  // selections made by ReadParkPosition rely on OnChoiceChanged to store values and show fields.
  maskedTextBoxCountdown->TextChanged.Add(
      [this](forms::TextBox&, const forms::EventArgs&) { maskedTextBoxCountdown_TextChanged(); });
  for (forms::RadioButton* choice : {radioButtonHorizon1, radioButtonHorizon2, radioButtonZenith1, radioButtonZenith2,
                                     radioButtonCurrentPosition, radioButtonUserDefined}) {
    choice->CheckedChanged.Add(
        [this](forms::RadioButton& sender, const forms::EventArgs&) { OnChoiceChanged(sender); });
  }
  // Hidden until User Defined is selected; OnChoiceChanged shows them.
  for (forms::Label* label : {labelAltitude, labelAzimuth}) label->setVisible(false);
  maskedTextBoxAltitude->setVisible(false);
  maskedTextBoxAzimuth->setVisible(false);

  ApplyTheme();

  const std::pair<forms::MaskedTextBox*, QString> masks[] = {
      {maskedTextBoxAltitude, kAltitudeMask}, {maskedTextBoxAzimuth, kAzimuthMask},
      {maskedTextBoxCountdown, kCountdownMask}};
  for (const auto& [box, mask] : masks) {
    box->SetMask(mask);
    box->SetMaskMode(1);
    box->SetText(mask);
  }
  // Called directly so that the caption is right from the start, whether or not setting the text
  // raised the event. The zeros of the mask count as no delay, so the button offers immediate
  // parking.
  maskedTextBoxCountdown_TextChanged();

  ReadParkPosition();
  StartRefresh();
}

// Whole seconds, or empty for a text that is incomplete or out of range: "01h05m09s" gives 3600 +
// 300 + 9 = 3909, while "00h60m00s" is refused. Hours may go up to 99.
std::optional<int> MountPark::ParseCountdown(const QString& text) {
  if (text.size() != 9) return std::nullopt;
  const auto hours = Field(text, 0, 2), minutes = Field(text, 3, 2), seconds = Field(text, 6, 2);
  if (!hours || !minutes || !seconds) return std::nullopt;
  if (*hours < 0 || *minutes < 0 || *seconds < 0 || *minutes >= 60 || *seconds >= 60) return std::nullopt;
  return *hours * 3600 + *minutes * 60 + *seconds;
}

// Cuts degrees and minutes and rounds only the seconds: 89.99 gives 89, then 59 from 59.4 minutes,
// then 24 seconds. The carry below matters for a value such as 29.99999, whose seconds round to 60
// and which becomes 30°00’00”.
QString MountPark::FormatAngle(double degrees, bool threeDigitDegrees) {
  int d = static_cast<int>(std::trunc(degrees));
  const double fraction = degrees - d;
  int m = static_cast<int>(std::trunc(fraction * 60.0));
  int s = static_cast<int>(std::nearbyint((fraction - m / 60.0) * 3600.0));
  // Rounding can reach a full minute; carry it instead of showing 60.
  if (s >= 60) {
    s -= 60;
    ++m;
  }
  if (m >= 60) {
    m -= 60;
    ++d;
  }
  const std::string text =
      threeDigitDegrees ? fmt::format("{:03}°{:02}’{:02}”", d, m, s) : fmt::format("{:02}°{:02}’{:02}”", d, m, s);
  return QString::fromStdString(text);
}

void MountPark::ReadParkPosition() {
  MountStatus& s = SharedMountStatus();
  // Minus one stands for "no answer yet". The wait ends when both values are no longer negative or
  // when the time runs out, so what is still negative afterwards was not received.
  s.ParkAltitude.store(-1);
  s.ParkAzimuth.store(-1);
  QueryWithWait(mountcmd::GetParkPosition(), [&s] { return s.ParkAltitude.load() >= 0 && s.ParkAzimuth.load() >= 0; },
                QueryTimeouts().queryMs.load());

  // User Defined stores nothing when selected, so the mount's answer survives as the starting
  // point. Without a full answer Horizon 1 is selected instead, and its preset replaces the
  // negative values.
  SelectChoice(*radioButtonUserDefined);
  if (s.ParkAltitude.load() < 0 || s.ParkAzimuth.load() < 0) SelectChoice(*radioButtonHorizon1);

  // Read afresh at each use, because every selection below except User Defined rewrites the stored
  // place.
  auto altitude = [&s] { return s.ParkAltitude.load(); };
  auto azimuth = [&s] { return s.ParkAzimuth.load(); };
  const bool north = s.NorthernHemisphere.load();
  // The preset tests run after this one and win over it: a mount standing at Horizon Position 1
  // ends with that button selected, not Current Position.
  if (std::abs(altitude() - s.MountAltitude.load()) < kNear && std::abs(azimuth() - s.MountAzimuth.load()) < kNear) {
    SelectChoice(*radioButtonCurrentPosition);
  }
  if (altitude() < kNear) {
    if (north) {
      if (azimuth() < kNear) SelectChoice(*radioButtonHorizon1);
      if (azimuth() > 360.0 - kNear) SelectChoice(*radioButtonHorizon2);
    } else {
      // In the south 180.01 is Horizon 1 and 179.99 is Horizon 2; exactly 180 counts as Horizon 1.
      if (azimuth() >= 180.0 && azimuth() < 180.0 + kNear) SelectChoice(*radioButtonHorizon1);
      if (azimuth() > 180.0 - kNear && azimuth() < 180.0) SelectChoice(*radioButtonHorizon2);
    }
  }
  if (std::abs(altitude() - 90.0) < kNear) {
    // The zenith presets swap sides with the hemisphere: 269.99 is Zenith 1 in the north and
    // Zenith 2 in the south.
    auto near = [&](double target) { return azimuth() > target - kNear && azimuth() < target + kNear; };
    if (north) {
      if (near(270.0)) SelectChoice(*radioButtonZenith1);
      if (near(90.0)) SelectChoice(*radioButtonZenith2);
    } else {
      if (near(90.0)) SelectChoice(*radioButtonZenith1);
      if (near(270.0)) SelectChoice(*radioButtonZenith2);
    }
  }
  // Only a place that matched no button is written into the angle boxes; otherwise they keep the
  // zeros of their masks.
  if (radioButtonUserDefined->IsChecked()) {
    maskedTextBoxAltitude->SetText(FormatAngle(altitude(), false));
    maskedTextBoxAzimuth->SetText(FormatAngle(azimuth(), true));
  }
}

void MountPark::SelectChoice(forms::RadioButton& choice) { choice.SetChecked(true); }

void MountPark::OnChoiceChanged(forms::RadioButton& sender) {
  // Only the button that has become checked acts. One reporting that it lost its mark must not
  // write its preset over the new choice.
  if (!sender.IsChecked()) return;
  MountStatus& s = SharedMountStatus();
  const bool north = s.NorthernHemisphere.load();
  auto write = [&](const Preset& preset) {
    s.ParkAltitude.store(preset.altitude);
    s.ParkAzimuth.store(north ? preset.northAzimuth : preset.southAzimuth);
  };
  if (&sender == radioButtonHorizon1) write(kHorizon1);
  if (&sender == radioButtonHorizon2) write(kHorizon2);
  if (&sender == radioButtonZenith1) write(kZenith1);
  if (&sender == radioButtonZenith2) write(kZenith2);
  if (&sender == radioButtonCurrentPosition) {
    // A snapshot of where the mount points at this moment; later movement does not change it.
    s.ParkAltitude.store(s.MountAltitude.load());
    s.ParkAzimuth.store(s.MountAzimuth.load());
  }
  // This choice stores no place here. Its values are taken from the two boxes when the user saves
  // or confirms.
  const bool userDefined = &sender == radioButtonUserDefined;
  labelAltitude->setVisible(userDefined);
  labelAzimuth->setVisible(userDefined);
  maskedTextBoxAltitude->setVisible(userDefined);
  maskedTextBoxAzimuth->setVisible(userDefined);
}

// Decides only whether the typed time means a delay; Confirm parses the text again with stricter
// rules. For "00h75m00s" the caption speaks of a delay, yet Confirm refuses the text. A part that
// is not a number counts as 0, and a text too short for a part leaves that part's field at its
// earlier value.
void MountPark::maskedTextBoxCountdown_TextChanged() {
  const QString text = maskedTextBoxCountdown->GetText();
  bool delayed = false;
  if (text.size() >= 3) {
    CountdownHours = Field(text, 0, 2).value_or(0);
    delayed = CountdownHours > 0;
  }
  if (text.size() > 5) {
    CountdownMinutes = Field(text, 3, 2).value_or(0);
    if (CountdownMinutes > 0) delayed = true;
  }
  if (text.size() == 9) {
    CountdownSeconds = Field(text, 6, 2).value_or(0);
    if (CountdownSeconds > 0) delayed = true;
  }
  DelayedPark = delayed;
  UpdateConfirmCaption();
}

void MountPark::UpdateConfirmCaption() {
  buttonConfirm->SetText((DelayedPark ? kConfirmDelayParking : kInitiateParking).In(IsChinese() ? 1 : 0));
}

void MountPark::ApplyLanguage(int language) {
  MountWindow::ApplyLanguage(language);
  ApplyToHost();
  // The caption depends on the countdown as well as on the language, so its own method writes it.
  UpdateConfirmCaption();
}

void MountPark::ShowError(const char* english, const char* chinese) {
  const bool zh = IsChinese();
  Fundamentals::ShowMessage(ErrorMessageCaption(zh), ByLanguage(zh, english, chinese));
}

bool MountPark::ValidateAndSaveParkPosition() {
  MountStatus& s = SharedMountStatus();
  if (radioButtonUserDefined->IsChecked()) {
    // Altitude adds 2 and azimuth adds 1, so the sum names the bad field: 0 means both, 1 the
    // altitude, 2 the azimuth, and 3 means both are good.
    int score = 0;
    const QString altitudeText = maskedTextBoxAltitude->GetText();
    if (altitudeText.size() == 9) {
      const auto d = Field(altitudeText, 0, 2), m = Field(altitudeText, 3, 2), sec = Field(altitudeText, 6, 2);
      if (d && m && sec) {
        // The box is rewritten with padded digits before the range test, so a refused number such
        // as 95 also stays visible for correction.
        maskedTextBoxAltitude->SetText(QString::fromStdString(fmt::format("{:02}°{:02}’{:02}”", *d, *m, *sec)));
        const int total = *d * 3600 + *m * 60 + *sec;
        // 324000 seconds of arc are exactly 90 degrees: 90°00’00” passes and 90°00’01” is refused,
        // although each of its parts is in range.
        if (*d >= 0 && *m >= 0 && *sec >= 0 && *d <= 90 && *m <= 59 && *sec <= 59 && total <= 324000) {
          s.ParkAltitude.store(total / 3600.0);
          score += 2;
        }
      }
    }
    const QString azimuthText = maskedTextBoxAzimuth->GetText();
    if (azimuthText.size() == 10) {
      const auto d = Field(azimuthText, 0, 3), m = Field(azimuthText, 4, 2), sec = Field(azimuthText, 7, 2);
      if (d && m && sec) {
        maskedTextBoxAzimuth->SetText(QString::fromStdString(fmt::format("{:03}°{:02}’{:02}”", *d, *m, *sec)));
        if (*d >= 0 && *m >= 0 && *sec >= 0 && *d <= 359 && *m <= 59 && *sec <= 59) {
          s.ParkAzimuth.store((*d * 3600 + *m * 60 + *sec) / 3600.0);
          score += 1;
        }
      }
    }
    if (score == 0) {
      ShowError("Invalid altitude and azimuth coordinate!", "非法的高度方位坐标！");
      return false;
    }
    if (score == 1) {
      ShowError("Invalid altitude coordinate!", "非法的高度坐标！");
      return false;
    }
    if (score == 2) {
      ShowError("Invalid azimuth coordinate!", "非法的方位坐标！");
      return false;
    }
  }
  // Every choice meets here: typed values stored just above, or those OnChoiceChanged stored
  // earlier.
  double altitude = s.ParkAltitude.load();
  double azimuth = s.ParkAzimuth.load();
  // A position that is not a number never reaches the mount.
  if (!std::isfinite(altitude) || !std::isfinite(azimuth)) {
    ShowError("Invalid altitude and azimuth coordinate!", "非法的高度方位坐标！");
    return false;
  }
  // Typed values cannot be negative at this point, but Current Position can be when the mount
  // points below the horizon.
  if (altitude < 0) {
    ShowError("Cannot set parking altitude below the horizon!", "无法将归位高度设为低于地平线！");
    return false;
  }
  // Keeps the place 0.01 degree off the exact limits, as the presets do: 0 becomes 0.01, and a
  // typed altitude of 90 becomes 89.99. The limited values are stored back, so the shared status
  // agrees with what is queued.
  if (azimuth < 0.01) azimuth = 0.01;
  if (azimuth > 359.99) azimuth = 359.99;
  if (altitude < 0.01) altitude = 0.01;
  if (altitude > 89.99) altitude = 89.99;
  s.ParkAzimuth.store(azimuth);
  s.ParkAltitude.store(altitude);
  // The place is a parameter: these commands have no row in the command table, and the mount answers "1".
  QueueMountCommand(mountcmd::SetParkAzimuth(mountcmd::CentiArcseconds(azimuth)), mountcmd::kAcceptedReplyLength);
  QueueMountCommand(mountcmd::SetParkAltitude(mountcmd::CentiArcseconds(altitude)), mountcmd::kAcceptedReplyLength);
  return true;
}

void MountPark::buttonSave_Click() {
  // After a refusal the window stays open, so the entries can be corrected.
  if (ValidateAndSaveParkPosition()) Close();
}

void MountPark::buttonConfirm_Click() {
  // The countdown is checked before anything goes out: a bad one must neither park nor store.
  const auto countdown = ParseCountdown(maskedTextBoxCountdown->GetText());
  if (!countdown) {
    ShowError("Invalid countdown time!", "非法的倒计时时间！");
    return;
  }
  // The place is queued before any park command, so the mount receives its new parking position
  // first; a delayed park stores it now as well.
  if (!ValidateAndSaveParkPosition()) return;
  if (*countdown == 0) {
    QueueMountCommand(mountcmd::Park());
  } else {
    MountStatus& s = SharedMountStatus();
    // The end is an absolute time in milliseconds: 3909 seconds add 3,909,000 to the present. It
    // is stored before the flag, so a reader that finds the countdown active also finds its end.
    s.ParkCountdownEndMs.store(CurrentJulianMilliseconds() + static_cast<std::int64_t>(*countdown) * 1000);
    s.ParkCountdownActive.store(true);
  }
  Close();
}

// Nothing to undo here: a running countdown lives in the shared status and goes on after the
// window has closed.
void MountPark::OnWindowClosed() {}

}  // namespace astrovane::mount
