// The accessory pages and the dome dialogs, with sample values as a connected device would show them.
#include <memory>

#include "accessories/DomeAutoClose.h"
#include "accessories/DomeNames.h"
#include "accessories/DomePanel.h"
#include "accessories/DomeSettings.h"
#include "accessories/DomeSlew.h"
#include "accessories/FilterWheelPanel.h"
#include "accessories/FocuserRotatorPanel.h"
#include "core/link/LinkState.h"
#include "core/relay/MountStatus.h"
#include "forms/CheckBox.h"
#include "forms/DesignerLayout.h"
#include "forms/TextBox.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

using namespace astrovane::accessories;

// The language argument goes unused. The connection flags and the relay's sample values are set
// before RefreshTexts, so that call already finds them.
std::unique_ptr<QWidget> MakeFocuserRotator(int) {
  Fundamentals::FocuserConnected = true;
  Fundamentals::RotatorPresent = true;
  auto panel = std::make_unique<FocuserRotatorPanel>(false);
  panel->Relay().SetFocuserPosition(12345);
  panel->Relay().SetRotatorReversed(true);
  panel->RefreshTexts();
  return panel;
}

// The count of 8 is written to the shared state before the panel is constructed, so both the
// constructor and RefreshTexts see the same number of filters.
std::unique_ptr<QWidget> MakeFilterWheel(int) {
  Fundamentals::FilterWheelConnected = true;
  Fundamentals::FilterCount = 8;
  auto panel = std::make_unique<FilterWheelPanel>(false);
  panel->RefreshTexts();
  return panel;
}

// The dome's status as the relay's poll leaves it, in the language being drawn.
void SampleDomeStatus(int type, int language) {
  // This is the one status object the whole program shares, so the samples stay in it for later
  // windows until something overwrites them.
  MountStatus& s = SharedMountStatus();
  const bool chinese = language == 1;
  const bool shutterOnly = type == 3 || type == 4 || type == 6;
  // Slot 1 depends on the type: types 3, 4 and 6 get the opened shutter text, the others the
  // slewing text. With type 2 and language 0, slot 1 reads "Slewing" and slot 9 "Shutter Closed";
  // with type 3, slot 1 reads "Shutter Opened".
  s.DomeStatusTexts.Set(1, shutterOnly ? (chinese ? "天窗已打开" : "Shutter Opened") : (chinese ? "正在运动" : "Slewing"));
  s.DomeStatusTexts.Set(9, chinese ? "天窗已关闭" : "Shutter Closed");
  s.DomeAzimuths[0] = 445500;
  s.DomeAltitudes[0] = -45000;
  s.DomeAltitudes[1] = 162000;
  s.DomeSlaved[0] = true;
}

// Type, connection and status are shared state, so they are filled in before the panel exists and
// RefreshPanel then draws from them.
std::unique_ptr<QWidget> MakeDome(int type, int language) {
  Fundamentals::DomeType = type;
  Fundamentals::MountConnected = true;
  SampleDomeStatus(type, language);
  auto panel = std::make_unique<DomePanel>();
  panel->RefreshPanel();
  // Type 3 with its alarm box checked, so the time entry shows.
  if (type == 3) forms::FindControl<forms::CheckBox>(*panel, "checkBoxAutoClose").SetChecked(true);
  return panel;
}

// A dome of two parts whose parts the user named: the captions carry the names.
std::unique_ptr<QWidget> MakeNamedDome(int type, int language, const QString& name1 = QStringLiteral("East"),
                                       const QString& name2 = QStringLiteral("West")) {
  // MakeDome has already refreshed the panel once with the names then in force. The new names are
  // therefore stored with Changed set, and a second refresh follows. The cast is valid because
  // MakeDome builds a DomePanel and nothing else.
  auto panel = MakeDome(type, language);
  DomeNames::Name1 = name1;
  DomeNames::Name2 = name2;
  DomeNames::Changed = true;
  static_cast<DomePanel&>(*panel).RefreshPanel();
  return panel;
}

// The failed state and the entry "22:30" are both in place before the panel is built. Unlike
// MakeDome, this maker leaves MountConnected as it finds it.
std::unique_ptr<QWidget> MakeDomeAlarmFailed(int language) {
  Fundamentals::DomeType = 3;
  SampleDomeStatus(3, language);
  SharedMountStatus().DomeAutoCloseState = kAutoCloseFailed;
  DomePanel::AutoCloseEntry = QStringLiteral("22:30");
  auto panel = std::make_unique<DomePanel>();
  panel->RefreshPanel();
  return panel;
}

std::unique_ptr<QWidget> MakeDomeSlew(int type, int mode) {
  Fundamentals::DomeType = type;
  // Mode is static, so it outlives the dialog; the reset below puts it back to 1.
  DomeSlew::Mode = mode;
  auto dialog = std::make_unique<DomeSlew>();
  dialog->RefreshTexts();
  return dialog;
}

// Puts back the static members of the dome classes that the makers above change, so names or a
// slew mode from one window need not show in another. The Fundamentals fields and the mount status
// are not restored here.
const bool reset = RegisterReset([] {
  DomePanel::AutoCloseEntry = QString();
  DomeSlew::Mode = 1;
  DomeNames::Name1 = QStringLiteral("1");
  DomeNames::Name2 = QStringLiteral("2");
  DomeNames::Changed = false;
});

// The constant exists for its initializer: the lambda runs once during static initialization and
// enters the windows in the registry, with no call from elsewhere.
const bool registered = [] {
  RegisterWindow("FocuserRotatorPanel", MakeFocuserRotator);
  RegisterWindow("FilterWheelPanel", MakeFilterWheel);
  for (int type = 1; type <= 6; ++type)
    RegisterWindow("DomePanel-type" + std::to_string(type), [type](int language) { return MakeDome(type, language); });
  // These two types get three extra windows each, with default, short and long names. The lambdas
  // capture the type by value, because the loop variable is gone when a maker runs later.
  for (int type : {2, 6}) {
    RegisterWindow("DomePanel-type" + std::to_string(type) + "-named",
                   [type](int language) { return MakeNamedDome(type, language); });
    RegisterWindow("DomePanel-type" + std::to_string(type) + "-north-south", [type](int language) {
      return MakeNamedDome(type, language, QStringLiteral("North"), QStringLiteral("South"));
    });
    // Names as long as a user plausibly gives them: the captions shorten them with an ellipsis.
    RegisterWindow("DomePanel-type" + std::to_string(type) + "-long-names", [type](int language) {
      return MakeNamedDome(type, language, QStringLiteral("Northeast-01"), QStringLiteral("Southwest-02"));
    });
  }
  RegisterWindow("DomeSlew-azimuth", [](int) { return MakeDomeSlew(1, 1); });
  RegisterWindow("DomeSlew-shutter2", [](int) { return MakeDomeSlew(2, 2); });
  RegisterWindow("DomeSettings", [](int) {
    auto dialog = std::make_unique<DomeSettings>();
    dialog->RefreshTexts();  // the first tick's texts
    return dialog;
  });
  RegisterWindow("DomeSettings-long-names", [](int) {
    auto dialog = std::make_unique<DomeSettings>();
    dialog->RefreshTexts();
    // The names go in after RefreshTexts, so that call cannot replace them.
    forms::FindControl<forms::TextBox>(*dialog, "labelName1").SetText(QStringLiteral("Northeast-01"));
    forms::FindControl<forms::TextBox>(*dialog, "labelName2").SetText(QStringLiteral("Southwest-02"));
    return dialog;
  });
  RegisterWindow("DomePanel-alarm-failed", MakeDomeAlarmFailed);
  return true;
}();

}  // namespace
}  // namespace astrovane::gallery
