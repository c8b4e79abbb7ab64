#pragma once
#include <span>

#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class Button;
class Form;
class GroupBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

class MountPanelWindowMenu;

// The Mount tab's Mount Motion group: Sync to Target, after the user confirms, makes the mount take
// the stored target (or a solar-system body within 0.1 degree of it) as where it points; the Slew and
// Zero Position buttons open their windows through the window menu.
class MountPanelSync {
 public:
  MountPanelSync(forms::Form& tab, MountPanelWindowMenu& windows) : tab_(tab), windows_(windows) {}

  static std::span<const forms::DesignerControl> Rows();

  void Setup();
  // The confirmation speaks the language of the captions last written.
  void ApplyLanguage(bool chinese);

 private:
  static const forms::DesignerControl kRows[];

  void buttonMountSync_Click();

  forms::Form& tab_;
  MountPanelWindowMenu& windows_;
  bool captionsChinese_ = false;
  forms::GroupBox* groupBoxMountMotion = nullptr;
  forms::Button* buttonMenuSlew = nullptr;
  forms::Button* buttonZeroPosition = nullptr;
  forms::Button* buttonMountSync = nullptr;
};

}  // namespace astrovane::mount
