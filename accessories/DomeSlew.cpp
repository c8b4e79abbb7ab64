/*
 * Turns a typed target in degrees and minutes into a positioning command for the dome or a shutter
 * part. The constructor picks the entry mask from the dome type; the Confirm click passes the
 * entry, the current type and Mode to BuildCommand, which checks them and hands back a tidied text
 * beside the command. A refused entry brings a message and leaves the dialog open, while an
 * accepted one goes to MountDomeRelay and the dialog closes. A periodic tick renews title and
 * captions after a language change.
 */
#include "accessories/DomeSlew.h"

#include <fmt/format.h>

#include "accessories/PanelSupport.h"
#include "core/Language.h"
#include "core/commands/DomeCommands.h"
#include "core/link/LinkState.h"
#include "core/relay/MountDomeRelay.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/WindowHelpers.h"
#include "platform/Numbers.h"

namespace astrovane::accessories {
namespace {

using forms::Row;

// Both tests are false for a type outside 1, 2, 5 and 6; the constructor, ApplyLanguage and
// BuildCommand each treat that as a third case.
bool AzimuthType(int type) { return type == 1 || type == 5; }
bool AltitudeType(int type) { return type == 2 || type == 6; }

// The title and the target's caption name what the dialog moves.
constexpr forms::Caption kSlewDome{"Slew Dome", "移动圆顶"};
constexpr forms::Caption kSlewShutter{"Slew Shutter ", "移动叶瓣"};  // and the part's number
constexpr forms::Caption kTargetAzimuth{"Target Azimuth", "目标方位"};
constexpr forms::Caption kTargetAltitude{"Target Altitude", "目标高度"};

// A two- or three-character group of the entry as an integer; nothing when it is none.
std::optional<int> Group(const QString& entry, int from, int length) {
  return num::ParseInt32(entry.mid(from, length).toStdString());
}

}  // namespace

// The target's caption follows the dome type; the title too (the design title is the dialog's name).
const forms::DesignerControl DomeSlew::kLayout[] = {
    Row<&DomeSlew::labelTargetRA_>("labelTargetRA", 33, 44, 110, 21, kTargetAltitude.english),
    Row<&DomeSlew::maskedTextBoxTargetAltitude_>("maskedTextBoxTargetAltitude", 152, 41, 91, 29),
    Row<&DomeSlew::buttonDomeSlew_>("buttonDomeSlew", 80, 90, 83, 32, "Confirm", "确认"),
};

DomeSlew::DomeSlew() : forms::SingleWindow(kWindowKind, "FormDomeSlewX", "FormDomeSlewY") {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  QObject::connect(buttonDomeSlew_, &QPushButton::clicked, this, [this] { buttonDomeSlew_Click(); });
  KeepPosition();
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { DomeSlew_FormClosed(); });
  SetClientSize(263, 145);
  setObjectName(QStringLiteral("DomeSlew"));
  SetText(QStringLiteral("DomeSlew"));
  forms::ApplyFormTheme(*this);

  TrackCaptionLanguage(LastAppliedLanguage);
  // The entry's shape is chosen once, by the dome type of this moment.
  const int type = Fundamentals::DomeType.load();
  // Both shapes have 7 characters, with the minutes at index 4. Degrees fill indices 0 to 2 here;
  // in the altitude shape a sign takes index 0 and the degrees 1 and 2. BuildCommand cuts the
  // entry at these places, so the masks and its indices must change together.
  if (AzimuthType(type)) {
    maskedTextBoxTargetAltitude_->SetMask(QStringLiteral("000°00’"));
    maskedTextBoxTargetAltitude_->SetText(QStringLiteral("000°00’"));
  } else if (AltitudeType(type)) {
    maskedTextBoxTargetAltitude_->SetMask(QStringLiteral("#00°00’"));
    maskedTextBoxTargetAltitude_->SetText(QStringLiteral("+00°00’"));
  } else {
    maskedTextBoxTargetAltitude_->SetMask(QString());
    maskedTextBoxTargetAltitude_->SetText(QString());
  }
  maskedTextBoxTargetAltitude_->SetMaskMode(1);

  StartRefreshTick(100, [this] { RefreshTexts(); });
}

DomeSlew::~DomeSlew() = default;

void DomeSlew::RefreshTexts() {
  RunOnUiThread(*this, [this] {
    if (const auto language = TakeLanguageChange()) ApplyLanguage(*language);
  });
}

// Unlike the mask, the type is read anew on each call. A type outside both groups returns before
// the button's caption is written too.
void DomeSlew::ApplyLanguage(int language) {
  const int type = Fundamentals::DomeType.load();
  if (AzimuthType(type)) {
    forms::WriteCaption(*this, kSlewDome, language);
    forms::WriteCaption(*labelTargetRA_, kTargetAzimuth, language);
  } else if (AltitudeType(type)) {
    forms::WriteCaption(*this, kSlewShutter.In(language) + QString::number(Mode));
    forms::WriteCaption(*labelTargetRA_, kTargetAltitude, language);
  } else {
    return;
  }
  forms::WriteCaptions(captions_, language);
}

std::optional<std::string> DomeSlew::BuildCommand(const QString& entry, int domeType, int mode,
                                                  std::optional<QString>& rewritten) {
  rewritten.reset();
  // The fixed indices below count on this length; another length is refused before rewritten is
  // set.
  if (entry.size() != 7) return std::nullopt;
  if (AzimuthType(domeType)) {
    const auto degrees = Group(entry, 0, 3);
    const auto minutes = Group(entry, 4, 2);
    // Set before the range check, so that a refused entry is still shown tidied. A group that is
    // no number shows as zeros, yet its missing value makes the check fail.
    rewritten = QString::fromStdString(fmt::format("{:03}°{:02}’", degrees.value_or(0), minutes.value_or(0)));
    if (!degrees || !minutes || *degrees < 0 || *degrees > 359 || *minutes < 0 || *minutes > 59) return std::nullopt;
    // "123°45’" gives 123 * 3600 + 45 * 60 = 445500 arcseconds.
    return domecmd::SlewToAzimuth(*degrees * 3600 + *minutes * 60);
  }
  if (!AltitudeType(domeType)) return std::nullopt;
  const QChar signChar = entry.at(0);
  if (signChar != u'-' && signChar != u'+' && signChar != u' ') return std::nullopt;
  // A blank in the sign's place counts as plus.
  const char sign = signChar == u'-' ? '-' : '+';
  const auto degrees = Group(entry, 1, 2);
  const auto minutes = Group(entry, 4, 2);
  rewritten =
      QString::fromStdString(fmt::format("{}{:02}°{:02}’", sign, degrees.value_or(0), minutes.value_or(0)));
  if (!degrees || !minutes || *degrees < 0 || *degrees > 90 || *minutes < 0 || *minutes > 59) return std::nullopt;
  const int arcseconds = *degrees * 3600 + *minutes * 60;
  // The separate limits would let 90°59’ through, so the sum is checked too: 90°00’ is 324000 and
  // passes, 90°01’ is 324060 and is refused.
  if (arcseconds > 324000) return std::nullopt;
  if (mode != 1 && mode != 2) return std::nullopt;
  // The sign travels apart from the size: "-05°30’" passes true and 19800.
  return domecmd::SlewShutterToAltitude(mode, sign == '-', arcseconds);
}

void DomeSlew::buttonDomeSlew_Click() {
  // Read once, so that the command and the wording of the error message rest on the same type.
  const int type = Fundamentals::DomeType.load();
  std::optional<QString> rewritten;
  const auto command = BuildCommand(maskedTextBoxTargetAltitude_->GetText(), type, Mode, rewritten);
  if (rewritten) maskedTextBoxTargetAltitude_->SetText(*rewritten);
  if (!command) {
    const bool chinese = IsChinese();
    const bool azimuth = AzimuthType(type);
    Fundamentals::ShowMessage(ErrorMessageCaption(chinese),
                              azimuth ? ByLanguage(chinese, "Invalid azimuth coordinate!", "非法的方位坐标！")
                                      : ByLanguage(chinese, "Invalid altitude coordinate!", "非法的高度坐标！"));
    return;
  }
  MountDomeRelay::SendDomeCommand(*command, domecmd::kAcceptedReplyLength);
  Close();
}

void DomeSlew::DomeSlew_FormClosed() { StopRefreshTick(); }

}  // namespace astrovane::accessories
