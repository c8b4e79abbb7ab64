// The slew window with a star, a deep-sky object and a planet, and the zero-position window.
#include <memory>

#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/GroupBox.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"
#include "mount/MountSlew.h"
#include "mount/MountZeroPosition.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

// The slew window on one object: the first refresh writes the captions, the second the object.
std::unique_ptr<QWidget> SlewWindowOn(int catalog, int number) {
  // A fixed evening at a fixed site, so the pictures do not change from day to day: 2025-01-19 13:00 UTC
  // in Beijing.
  auto& status = SharedMountStatus();
  status.MountJulianDateAtRead = 2460695.0417;
  status.SiteLatitude = 39.9;
  status.SiteLongitude = 116.4;
  MountSlew::RememberedCatalog = catalog;
  MountSlew::RememberedNumber = number;
  auto window = std::make_unique<MountSlew>(std::string(AV_CATALOG_DATA_FILE));
  window->RefreshWindow();
  window->RefreshWindow();
  return window;
}

const bool reset = RegisterReset([] {
  MountSlew::RememberedCatalog = 0;
  MountSlew::RememberedNumber = 0;
});

const bool star = RegisterWindow("MountSlew.Star", [](int) { return SlewWindowOn(1, 225); });     // Sirius
const bool deepSky = RegisterWindow("MountSlew.DeepSky", [](int) { return SlewWindowOn(6, 31); });  // M31
const bool planet = RegisterWindow("MountSlew.Planet", [](int) { return SlewWindowOn(0, 4); });     // Jupiter
const bool named = RegisterWindow("MountSlew.NamedDeepSky", [](int) { return SlewWindowOn(5, 2); });

// Custom coordinates typed in, and the pointing choice the mount offers for them.
const bool custom = RegisterWindow("MountSlew.CustomPointing", [](int language) {
  auto window = SlewWindowOn(0, 1);
  forms::FindControl<forms::RadioButton>(*window, "radioButtonCustom").SetChecked(true);
  forms::FindControl<forms::MaskedTextBox>(*window, "maskedTextBoxTargetRA").SetText(QStringLiteral("05h34m32s"));
  forms::FindControl<forms::MaskedTextBox>(*window, "maskedTextBoxTargetDec").SetText(QStringLiteral("+22°00’52”"));
  forms::FindControl<forms::GroupBox>(*window, "groupBoxPointing").show();
  forms::FindControl<forms::Button>(*window, "buttonSlew")
      .SetText(language == 1 ? QStringLiteral("确认指向，然后寻星") : QStringLiteral("Confirm Pointing & Slew"));
  return window;
});

const bool zero = RegisterWindow("MountZeroPosition", [](int) {
  SharedMountStatus().CanSearchZero = true;
  auto window = std::make_unique<MountZeroPosition>();
  window->RefreshTexts();
  return window;
});

}  // namespace
}  // namespace astrovane::gallery
