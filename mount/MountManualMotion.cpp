/*
 * Turns the arrow, stop and centering-rate controls into queued mount commands. The handlers are
 * static and share their state: a latch that keeps the mount moving after an arrow is released,
 * and the drop-down time and follow flag of the rate list. A press reads the shared mount status
 * to choose its commands, while a release or a stop click decides from the latch or the stored
 * settings. Handlers bundles the entry points for a window to call.
 */
#include "mount/MountManualMotion.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/WindowHelpers.h"
#include "mount/MountPanelParts.h"

namespace astrovane::mount {

using forms::Button;
using namespace panel;

namespace {

// Indexed like the arrow buttons, so the order here must match theirs.
constexpr const char* kArrowPictures[8] = {"Dir1.png", "Dir2.png", "Dir3.png", "Dir4.png",
                                           "Dir5.png", "Dir6.png", "Dir7.png", "Dir8.png"};

}  // namespace

void MountManualMotion::Reset(std::int64_t now) {
  KeepMovingOnRelease = false;
  RateDropDownTime = now;
}

void MountManualMotion::WireMotionButtons(const MotionButtons& buttons) {
  for (std::size_t i = 0; i < buttons.arrows.size(); ++i) {
    Button& button = *buttons.arrows[i];
    // The button's index becomes its direction, so the array must be in the order of the Arrow
    // values. The handler captures that value, not the loop's variables.
    const auto arrow = static_cast<Arrow>(i);
    button.AddMouseDown([arrow](forms::ButtonBase&, const forms::MouseEventArgs&) { buttonArrow_MouseDown(arrow); });
    button.AddMouseUp([](forms::ButtonBase&, const forms::MouseEventArgs&) { buttonArrow_MouseUp(); });
  }
  QObject::connect(buttons.stop, &QAbstractButton::clicked, buttons.stop, [] { buttonStop_Click(); });
}

void MountManualMotion::LoadMotionButtonImages(const MotionButtons& buttons) {
  auto load = [](Button& button, const char* picture) {
    const forms::Picture image = Fundamentals::LoadPicture(picture);
    // A picture that cannot be loaded leaves the button's present image in place.
    if (!image.IsNull()) button.SetImage(image);
  };
  load(*buttons.stop, "STOP_34.png");
  for (std::size_t i = 0; i < buttons.arrows.size(); ++i) load(*buttons.arrows[i], kArrowPictures[i]);
}

ManualMotionHandlers MountManualMotion::Handlers() {
  return {[](const MotionButtons& buttons) { WireMotionButtons(buttons); }, [] { comboBoxCenteringRate_DropDown(); },
          [] { SendCenteringRate(); }, [](std::int64_t now) { comboBoxCenteringRate_DropDownClosed(now); }};
}

void MountManualMotion::buttonArrow_MouseDown(Arrow arrow) {
  // The four flags are loaded one after another, so they are not a single snapshot if the status
  // changes in between.
  const MountStatus& s = SharedMountStatus();
  MovingFlags moving;
  moving.north = s.MovingNorth.load() != 0;
  moving.east = s.MovingEast.load() != 0;
  moving.south = s.MovingSouth.load() != 0;
  moving.west = s.MovingWest.load() != 0;
  for (const std::string& command : ArrowPressCommands(arrow, KeepMovingOnRelease, moving)) Queue(command);
}

void MountManualMotion::buttonArrow_MouseUp() {
  // With the latch on, a release sends nothing and the motion started by the press goes on.
  if (!KeepMovingOnRelease) Queue(mountcmd::Stop());
}

void MountManualMotion::buttonStop_Click() {
  const std::string slewing = Fundamentals::GetSetting("MountSlewing");
  // One click does one thing: while slewing it stops the motion and leaves tracking on. With "00"
  // it goes on to the tracking test, so a further click after the slew ends can switch tracking
  // off.
  if (slewing == "01" || slewing == "10" || slewing == "11") {
    Queue(mountcmd::Stop());
  } else if (Fundamentals::GetSetting("MountTracking") == "1") {
    Queue(mountcmd::SetTracking(false));
  }
}

void MountManualMotion::SendCenteringRate() {
  const int index = SharedMountStatus().CenteringRateIndex.load();
  // Indexes 0 to 8 become rates 1 to 9, so index 4 sends rate 5; a negative index, as with no
  // selection, sends nothing.
  if (!RateSelectionLive || index < 0 || index > 8) return;
  // A rate is a parameter: the command has no row in the table, and the mount answers "1".
  Queue(mountcmd::SetCenteringRate(index + 1), mountcmd::kAcceptedReplyLength);
}

void MountManualMotion::comboBoxCenteringRate_DropDown() { StopFollowingMount(FollowMountRate, RateDropDownTime); }

}  // namespace astrovane::mount
