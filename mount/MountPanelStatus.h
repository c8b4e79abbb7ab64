#pragma once
#include <span>

#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class GroupBox;
class Label;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The Mount tab's status display: system status, model, GPS, tracking rate and the coordinates group,
// copied from the relay's display texts by each refresh.
class MountPanelStatus {
 public:
  static std::span<const forms::DesignerControl> Rows();

  // After the layout is built: the coordinates are read-only.
  void Setup();
  // The model caption and the pier side as the connected model has them.
  void ShowModel();
  void ApplyLanguage(bool chinese);
  // Brings the relay's coordinates up to date and shows every status text.
  void Refresh(int language);
  // The label that takes the focus from a list that has just closed.
  QWidget& FocusSink();

 private:
  static const forms::DesignerControl kRows[];

  forms::Label* labelSystemStatus = nullptr;
  forms::Label* labelMountModel = nullptr;
  forms::Label* labelMountModelValue = nullptr;
  forms::Label* labelGPS = nullptr;
  forms::Label* labelTrackingRate = nullptr;
  forms::GroupBox* groupBoxCoordinates = nullptr;
  forms::Label* labelPier = nullptr;
  forms::TextBox* textBoxRA = nullptr;
  forms::TextBox* textBoxDec = nullptr;
  forms::TextBox* textBoxAltitude = nullptr;
  forms::TextBox* textBoxAzimuth = nullptr;
  forms::TextBox* textBoxLST = nullptr;
  forms::TextBox* textBoxPier = nullptr;
};

}  // namespace astrovane::mount
