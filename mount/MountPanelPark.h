#pragma once
#include <cstdint>
#include <span>

#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class Button;
class GroupBox;
class Label;
}  // namespace astrovane::forms

namespace astrovane::mount {

class MountPanelWindowMenu;

// The Mount tab's park group: the park button (unparks a parked mount, else opens the park window) and
// the delayed-park countdown, which parks the mount when it ends.
class MountPanelPark {
 public:
  explicit MountPanelPark(MountPanelWindowMenu& windows) : windows_(windows) {}

  static std::span<const forms::DesignerControl> Rows();

  void Setup(QWidget& tab);
  void ShowModel();
  void ApplyLanguage();
  // Keeps the countdown label centred in its group.
  void CenterCountdownLabel();
  // The park caption, the park window once seen, and the countdown.
  void Refresh(std::int64_t now);

 private:
  static const forms::DesignerControl kRows[];

  void UpdateParkCountdown(std::int64_t now);
  void buttonPark_Click();
  void buttonCancelCountdown_Click();

  MountPanelWindowMenu& windows_;
  forms::GroupBox* groupBoxPark = nullptr;
  forms::Label* labelParkCountdown = nullptr;
  forms::Label* labelParkingTimer = nullptr;
  forms::Button* buttonPark = nullptr;
  forms::Button* buttonCancelCountdown = nullptr;
};

}  // namespace astrovane::mount
