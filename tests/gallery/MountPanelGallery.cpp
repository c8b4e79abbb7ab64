// The Mount tab for each kind of model, with the status a tracking mount shows.
#include "core/ProgramInfo.h"
#include "core/link/LinkState.h"
#include "core/relay/ModelCapabilities.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "mount/MountPanel.h"
#include "platform/Clock.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

// Builds Mount tabs from the process-wide mount status: a model code sets the capabilities, fixed
// texts and flags take the place of a mount's reports, and one RefreshWindow brings them to the
// panel. The registrations further down vary the language, the model and whether a park countdown
// runs. Since the status is shared, values written for one window are still there for the next,
// while the registered reset deals only with the test clock.
std::unique_ptr<QWidget> MakeMountPanel(int language, int model, bool countdown) {
  Fundamentals::ComputeProgramVersion();
  Fundamentals::MountModelCode = model;
  ApplyMountModelCapabilities(model);
  MountStatus& s = SharedMountStatus();
  const bool chinese = language == 1;
  // Has to follow ApplyMountModelCapabilities, as the flag depends on the model and decides
  // between the stopped state 0 and the tracking state 1 below.
  const bool altAz = s.AltAzimuthMount.load();
  s.MountState = altAz ? 0 : 1;
  s.DisplayStrings.Set(MountText::SystemStatus, chinese ? (altAz ? "停止" : "正在跟踪") : (altAz ? "Stopped" : "Tracking"));
  s.DisplayStrings.Set(MountText::Gps, chinese ? "GPS 数据已接收" : "GPS OK");
  s.DisplayStrings.Set(MountText::TrackingRate, chinese ? "跟踪速率:恒星速" : "Tracking Rate: Sidereal");
  s.DisplayStrings.Set(MountText::RightAscension, "10h08m22.311s");
  s.DisplayStrings.Set(MountText::Declination, "+11°58’01.95”");
  s.DisplayStrings.Set(MountText::Altitude, "+45°12’30.00”");
  s.DisplayStrings.Set(MountText::Azimuth, "183°02’11.40”");
  s.DisplayStrings.Set(MountText::PierSide, "West");
  s.DisplayStrings.Set(MountText::LocalDate, "2025-01-19");
  s.DisplayStrings.Set(MountText::LocalTime, "21:14:05");
  s.DisplayStrings.Set(MountText::UtcOffset, "+480min");
  s.DisplayStrings.Set(MountText::SiteLatitude, "+39°54’00.00”");
  s.DisplayStrings.Set(MountText::SiteLongitude, "+116°24’00.00”");
  s.DisplayStrings.Set(MountText::DaylightSaving, "0");
  s.DisplayStrings.Set(MountText::PoleStarTitle, chinese ? "北极星位置" : "Position of Polaris");
  s.DisplayStrings.Set(MountText::ParkCaption, chinese ? "归位" : "Park");
  s.CenteringRateIndex = 4;
  s.NorthernHemisphere = true;
  s.NearEquator = false;
  s.RefreshBasicInformation = true;
  s.ParkCountdownActive = countdown;
  // The countdown counts on the program clock: held still until the picture is taken, it shows the
  // same seconds however long the drawing takes.
  if (countdown) platform::SetUtcTicksSourceForTesting([now = CurrentUtcTicks()] { return now; });
  // 3600000 + 300000 + 9500 = 3909500 ms ahead, which is 1 h 5 min 9.5 s. Computed after the clock
  // is held, so the remaining time stays at that value. Without a countdown the end is still
  // written, but ParkCountdownActive is false.
  s.ParkCountdownEndMs = CurrentJulianMilliseconds() + 3600000 + 5 * 60000 + 9500;
  auto panel = std::make_unique<mount::MountPanel>(std::make_shared<mount::BasicInformationGuards>());
  panel->RefreshWindow();
  return panel;
}

const bool reset = RegisterReset([] {
  // An empty function drops the held clock, which would otherwise keep time standing still for
  // windows drawn later.
  platform::SetUtcTicksSourceForTesting({});
});

const bool registered = [] {
  RegisterWindow("MountPanel.Equatorial", [](int language) { return MakeMountPanel(language, 12, false); });
  RegisterWindow("MountPanel.AltAzimuth", [](int language) { return MakeMountPanel(language, 11, false); });
  RegisterWindow("MountPanel.GermanEquatorialPec", [](int language) { return MakeMountPanel(language, 26, true); });
  RegisterWindow("MountPanel.ProFeatures", [](int language) { return MakeMountPanel(language, 27, false); });
  // One of the longest model captions, with the basic information being edited ("Apply to Mount").
  RegisterWindow("MountPanel.EditingLongModel", [](int language) {
    auto panel = MakeMountPanel(language, 18, false);
    // The click goes through the button's own handler, so the panel enters editing by itself,
    // after MakeMountPanel has filled it.
    forms::FindControl<forms::Button>(*panel, "buttonSetValues").click();
    return panel;
  });
  return true;
}();

}  // namespace
}  // namespace astrovane::gallery
