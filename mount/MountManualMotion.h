#pragma once
#include <cstdint>
#include <functional>

#include "mount/MountPanelRules.h"

class QWidget;

namespace astrovane::mount {

// The manual-motion handlers a window moves the mount with. A handler left empty does nothing, except
// that a chosen rate is then sent as it is.
struct ManualMotionHandlers {
  std::function<void(QWidget& window)> wireMotionButtons;  // the nine buttons, found by designer name
  std::function<void()> rateListOpened;                    // the rate list's drop-down handler
  std::function<void()> sendCenteringRate;                 // sends the shared centering-rate index
  std::function<void(std::int64_t now)> rateListClosed;    // notes the time of the last rate choice
};

// Manual motion as the Mount tab and the mechanical zero position correction window share it: the
// arrow and stop handlers, the centering-rate guard, and what releasing an arrow does. One Mount tab
// at a time; the tab resets it when it is made. UI thread only.
class MountManualMotion {
 public:
  // Set from the preferences: when true the mount goes on moving after an arrow is let go.
  static inline bool KeepMovingOnRelease = false;
  // False while the program itself changes a rate list, so the change sends nothing.
  static inline bool RateSelectionLive = true;
  // The Mount tab's rate list follows the mount's rate; a rate list opened stops that for a while.
  static inline bool FollowMountRate = true;
  // When a rate list last closed (program clock); the largest value while one is open.
  static inline std::int64_t RateDropDownTime = 0;

  // A new Mount tab: the release stops the mount again and the rate guard starts now.
  static void Reset(std::int64_t now);

  static void buttonArrow_MouseDown(Arrow arrow);
  static void buttonArrow_MouseUp();
  static void buttonStop_Click();
  // Sends the rate of the shared centering-rate index while the selection is live (indexes 0..8 only).
  static void SendCenteringRate();
  static void comboBoxCenteringRate_DropDown();
  static void comboBoxCenteringRate_DropDownClosed(std::int64_t now) { RateDropDownTime = now; }
  // Wires the nine motion buttons of a window (found by their designer names) to the handlers above.
  static void WireMotionButtons(QWidget& window);
  // Loads the nine pictures onto the motion buttons of a window; a missing picture changes nothing.
  static void LoadMotionButtonImages(QWidget& window);
  // The handlers above, for a window that takes them.
  static ManualMotionHandlers Handlers();

  // The designer names of the eight arrow buttons, in the order of Arrow.
  static constexpr const char* kArrowNames[8] = {"buttonUp",   "buttonUpRight",  "buttonRight", "buttonDownRight",
                                                 "buttonDown", "buttonDownLeft", "buttonLeft",  "buttonUpLeft"};
  static constexpr const char* ArrowName(Arrow arrow) { return kArrowNames[static_cast<int>(arrow)]; }
};

}  // namespace astrovane::mount
