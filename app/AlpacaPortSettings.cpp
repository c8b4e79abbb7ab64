/*
 * Builds the small port dialog from a layout table, offers the port of the next start and hands an
 * accepted entry to Fundamentals. The constructor creates the controls first, then fills in the
 * port and finally writes the texts in the current language. The window position is restored on
 * load and saved on close under the same pair of keys. The entered text is judged when Apply is
 * clicked, not while it is typed.
 */
#include "app/AlpacaPortSettings.h"

#include <QAbstractButton>

#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/host/AlpacaHostControl.h"
#include "core/ui/UiBridge.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

using forms::Row;

// Each row holds a control's name, its x, y, width and height, and its English and Chinese
// captions if it has them. The names must match the strings InitializeComponent looks up, and
// ApplyLanguage goes through the same table again.
const forms::DesignerControl kLayout[] = {
    Row<forms::Label>("labelPort", 20, 25, 42, 21, "Port:", "端口:"),
    Row<forms::TextBox>("textBoxPort", 90, 23, 100, 29),
    Row<forms::Button>("buttonApply", 90, 70, 100, 30, "Apply", "应用"),
};

QString Title(int language) {
  return QString::fromUtf8(ByLanguage(IsChinese(language), "Alpaca Port Settings", "Alpaca端口设置"));
}

}  // namespace

AlpacaPortSettings::AlpacaPortSettings() {
  // This must come first: the control pointers are null until it has run.
  InitializeComponent();
  // Five characters are enough for 65535 but also let 99999 through, so the click handler still
  // has to check the range.
  textBoxPort->setMaxLength(5);
  forms::ApplyFormTheme(*this);
  // The port the next start will use (an address override's when one chose it), which may differ from
  // the one a running server listens on. One that no server can listen on (an environment variable of
  // 70000) would only be refused by Apply: the default port is offered instead.
  int port = Fundamentals::GetNextAlpacaPort();
  if (port < 1 || port > 65535) port = Fundamentals::kDefaultAlpacaPort;
  textBoxPort->SetText(QString::fromStdString(num::FormatInt(port)));
  // No refresh timer here: the texts are set once.
  ApplyLanguage(Fundamentals::LanguageIndex.load());
}

void AlpacaPortSettings::InitializeComponent() {
  forms::BuildDesignerLayout(*this, kLayout);
  labelPort = &forms::FindControl<forms::Label>(*this, "labelPort");
  textBoxPort = &forms::FindControl<forms::TextBox>(*this, "textBoxPort");
  buttonApply = &forms::FindControl<forms::Button>(*this, "buttonApply");
  SetClientSize(234, 121);
  SetAcceptButton(buttonApply);
  textBoxPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetFormBorderStyle(forms::FormBorderStyle::FixedSingle);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("AlpacaPortSettings"));
  SetShowIcon(true);
  // A provisional English title; the constructor replaces it when it applies the current language.
  SetText(Title(0));
  ApplyToHost();
  QObject::connect(buttonApply, &QAbstractButton::clicked, this, [this] { buttonApply_Click(); });
  FormClosed.Add([this](forms::Form&, const forms::FormClosedEventArgs&) { AlpacaPortSettings_FormClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { AlpacaPortSettings_Load(); });
}

void AlpacaPortSettings::ApplyLanguage(int language) {
  // The window title has no row in the layout table, so it is set apart from the captions.
  SetText(Title(language));
  forms::ApplyDesignerTexts(*this, kLayout, language);
}

QString AlpacaPortSettings::ErrorCaption(int language) {
  return QString::fromUtf8(ErrorMessageCaption(IsChinese(language)));
}

QString AlpacaPortSettings::ErrorText(int language) {
  return QString::fromUtf8(ByLanguage(IsChinese(language), "Alpaca port must be between 1 and 65535!",
                                      "Alpaca端口必须介于1和65535之间！"));
}

void AlpacaPortSettings::buttonApply_Click() {
  const auto port = num::ParseInt32(textBoxPort->GetText().toStdString());
  // port is tested before it is dereferenced because text that is no 32-bit integer gives no
  // value. An entry of 70000 does parse and is turned away by the range test.
  if (port && *port >= 1 && *port <= 65535) {
    Fundamentals::ChangeAlpacaPort(*port);
    SetDialogResult(forms::DialogResult::OK);
    return;
  }
  // The language is read at the moment of the click, so the message follows a change made since
  // the dialog opened.
  const int language = Fundamentals::LanguageIndex.load();
  Fundamentals::ShowMessage(ErrorCaption(language).toStdString(), ErrorText(language).toStdString());
}

void AlpacaPortSettings::AlpacaPortSettings_Load() {
  Fundamentals::RestoreFormPosition(*this, kPositionKeyX, kPositionKeyY);
}

void AlpacaPortSettings::AlpacaPortSettings_FormClosed() {
  Fundamentals::SaveFormPosition(*this, kPositionKeyX, kPositionKeyY);
}

}  // namespace astrovane::app
