// The main window, its Main tab, the message box and the connection dialog.
#include "app/MasterForm.h"
#include "app/PortSettings.h"
#include "app/ShowHint.h"
#include "app/WindowTexts.h"
#include "forms/DesignerLayout.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

// Registers window factories under names while the program's static objects are being initialised;
// the bools exist only so that each call can stand in an initialiser. A factory takes a language
// code, of which 1 selects Chinese text here, and passes ownership of a fresh window to its
// caller. Controls that need a particular look are found by their designer names and changed
// before the window is returned.
const bool g_masterForm = RegisterWindow("MasterForm", [](int) { return std::make_unique<app::MasterForm>(); });

const bool g_question = RegisterWindow("ShowHint", [](int language) {
  return std::make_unique<app::ShowHint>(ui::MessageBoxRequest{app::texts::QuitWarningCaption(language),
                                                               app::texts::QuitWarningText(language), 0, true});
});

const bool g_countdown = RegisterWindow("ShowHintCountdown", [](int language) {
  auto box = std::make_unique<app::ShowHint>(
      ui::MessageBoxRequest{app::texts::ErrorCaption(language), language == 1 ? "无法归位到指定位置。" : "Park failed.",
                            10000, false});
  // Writes the caption for a count of 9400, just under the 10000 requested above, without waiting
  // for the box to count.
  forms::FindControl<forms::Button>(*box, "buttonMiddleOK")
      .SetText(QString::fromStdString(app::texts::CountdownOkText(9400, language)));
  return box;
});

// The mount's dialog with the custom address showing.
const bool g_portSettings = RegisterWindow("MountPortSettings", [](int) {
  auto dialog = std::make_unique<app::MountPortSettings>();
  forms::FindControl<forms::RadioButton>(*dialog, "radioButtonNET").SetChecked(true);
  forms::FindControl<forms::ComboBox>(*dialog, "comboBoxNET").SetSelectedIndex(2);
  return dialog;
});

const bool g_focuserPortSettings = RegisterWindow(
    "FocuserPortSettings", [](int) { return std::make_unique<app::PortSettings>(CommunicationDevice::Focuser); });

}  // namespace
}  // namespace astrovane::gallery
