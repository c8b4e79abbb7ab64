#pragma once
#include <QString>

#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/TextBox.h"

namespace astrovane::app {

// The dialog that sets the Alpaca server's port. The Main tab makes a new one for every opening and
// shows it modally (MainPanel::ShowModalDialog with `[] { return new AlpacaPortSettings(); }`).
// Apply saves the port and restarts the server on it, then closes with OK; a port outside 1..65535
// is refused with a message and the dialog stays open.
class AlpacaPortSettings : public forms::Form {
 public:
  AlpacaPortSettings();

  static constexpr const char* kPositionKeyX = "FormAlpacaPortSettingsX";
  static constexpr const char* kPositionKeyY = "FormAlpacaPortSettingsY";

  // The message shown for a port that is refused, in the language given (1 Chinese, else English).
  static QString ErrorCaption(int language);
  static QString ErrorText(int language);

  forms::Label* labelPort = nullptr;
  forms::TextBox* textBoxPort = nullptr;
  forms::Button* buttonApply = nullptr;

 private:
  void InitializeComponent();
  void ApplyLanguage(int language);
  void buttonApply_Click();
  void AlpacaPortSettings_Load();
  void AlpacaPortSettings_FormClosed();
};

}  // namespace astrovane::app
