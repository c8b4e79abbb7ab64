#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "mount/MountPanelRules.h"

namespace astrovane::forms {
class Button;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The nine motion buttons of a window, from its bound fields: the arrows in the order of Arrow, and the
// stop button in their middle.
struct MotionButtons {
  std::array<forms::Button*, 8> arrows{};
  forms::Button* stop = nullptr;
};

// The manual-motion handlers a window moves the mount with. A handler left empty does nothing, except
// that a chosen rate is then sent as it is.
struct ManualMotionHandlers {
  std::function<void(const MotionButtons& buttons)> wireMotionButtons;  // the window's nine buttons
  std::function<void()> rateListOpened;                    // the rate list's drop-down handler
  std::function<void()> sendCenteringRate;                 // sends the shared centering-rate index
  std::function<void(std::int64_t now)> rateListClosed;    // notes the time of the last rate choice
};

// Manual motion as the Mount tab and the mechanical zero position correction window share it: the
// arrow and stop handlers, the centering-rate guard, and what releasing an arrow does. One Mount tab
// at a time; the tab resets it when it is made. UI thread only.
class MountManualMotion {
 public:
  // What releasing an arrow does, the one flag of the program: true keeps the mount moving, false stops
  // it. The preferences window sets it; Reset (a new Mount tab) sets it to false. Never saved.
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
  // Wires the nine motion buttons of a window to the handlers above.
  static void WireMotionButtons(const MotionButtons& buttons);
  // Loads the nine pictures onto the motion buttons of a window; a missing picture changes nothing.
  static void LoadMotionButtonImages(const MotionButtons& buttons);
  // The handlers above, for a window that takes them.
  static ManualMotionHandlers Handlers();

  // The designer names of the eight arrow buttons, in the order of Arrow.
  static constexpr const char* kArrowNames[8] = {"buttonUp",   "buttonUpRight",  "buttonRight", "buttonDownRight",
                                                 "buttonDown", "buttonDownLeft", "buttonLeft",  "buttonUpLeft"};
  static constexpr const char* ArrowName(Arrow arrow) { return kArrowNames[static_cast<int>(arrow)]; }
};

}  // namespace astrovane::mount
