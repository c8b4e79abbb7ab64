/*
 * Fills a small dialog from the shared shutter names in DomeNames and writes them back when
 * Confirm is clicked. The constructor builds the controls, loads the names into the two text boxes
 * and starts a periodic tick that rewrites the captions after a language change. Edits stay in the
 * text boxes until the click handler stores them; closing the dialog another way leaves DomeNames
 * and the stored settings as they were.
 */
#include "accessories/DomeSettings.h"

#include "accessories/DomeNames.h"
#include "accessories/PanelSupport.h"
#include "core/Settings.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/Label.h"
#include "forms/TextBox.h"
#include "forms/WindowHelpers.h"

namespace astrovane::accessories {
namespace {

using forms::HoldsUserText;
using forms::Row;

// An entry of nothing but blanks counts as empty: "  East " becomes "East", while "   " gives the
// fallback.
QString NameOrDefault(const QString& entered, const char* fallback) {
  const QString trimmed = entered.trimmed();
  return trimmed.isEmpty() ? QString::fromUtf8(fallback) : trimmed;
}

}  // namespace

// The two captions are wider than designed, up to the name boxes, so that "Shutter 1 Name" fits whole;
// the name boxes grow into the free room on their right, so that a name of 12 characters shows whole.
const forms::DesignerControl DomeSettings::kLayout[] = {
    forms::TitleRow("Dome Settings", "圆顶设置"),
    Row<&DomeSettings::labelDomeStatus_>("labelDomeStatus", 22, 26, 92, 21, "Shutter 1 Name", "叶瓣1名称"),
    HoldsUserText(Row<&DomeSettings::labelName1_>("labelName1", 120, 23, 110, 29)),
    Row<&DomeSettings::label1_>("label1", 22, 67, 92, 21, "Shutter 2 Name", "叶瓣2名称"),
    HoldsUserText(Row<&DomeSettings::labelName2_>("labelName2", 120, 64, 110, 29)),
    Row<&DomeSettings::buttonConfirm_>("buttonConfirm", 70, 150, 80, 32, "Confirm", "确认"),
};

DomeSettings::DomeSettings() : forms::SingleWindow(kWindowKind, "FormDomeSettingsX", "FormDomeSettingsY") {
  forms::DesignerLayoutBuilder layout(*this);
  // Build sets the control pointers, which are null until then, so it comes before the connect and
  // the SetText calls below.
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  QObject::connect(buttonConfirm_, &QPushButton::clicked, this, [this] { buttonConfirm_Click(); });
  KeepPosition();
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { DomeSettings_FormClosed(); });
  SetClientSize(250, 203);
  setObjectName(QStringLiteral("DomeSettings"));
  forms::ApplyFormTheme(*this);

  TrackCaptionLanguage(LastAppliedLanguage);
  // Opening already stores the names in their normalised form.
  DomeNames::Load();
  labelName1_->SetText(DomeNames::Name1);
  labelName2_->SetText(DomeNames::Name2);

  StartRefreshTick(100, [this] { RefreshTexts(); });
}

DomeSettings::~DomeSettings() = default;

void DomeSettings::RefreshTexts() {
  RunOnUiThread(*this, [this] {
    if (const auto language = TakeLanguageChange()) forms::WriteCaptions(captions_, *language);
  });
}

void DomeSettings::buttonConfirm_Click() {
  DomeNames::Name1 = NameOrDefault(labelName1_->GetText(), "1");
  Fundamentals::SetSetting("DomeName1", DomeNames::Name1.toStdString());
  DomeNames::Name2 = NameOrDefault(labelName2_->GetText(), "2");
  Fundamentals::SetSetting("DomeName2", DomeNames::Name2.toStdString());
  // Raised after both names are in place, so code that sees the flag finds the new pair.
  DomeNames::Changed = true;
  Close();
}

// Ends the tick, whose callback captures this dialog.
void DomeSettings::DomeSettings_FormClosed() { StopRefreshTick(); }

}  // namespace astrovane::accessories
