#pragma once
#include <string>
#include <vector>

#include "accessories/AccessoryPanel.h"
#include "accessories/relay/FilterWheelRelay.h"
#include "forms/DesignerLayout.h"

namespace astrovane::forms {
class Button;
class Label;
}  // namespace astrovane::forms

namespace astrovane::accessories {

// The content of the main window's "Filter Wheel" page: the wheel's slot and motion, and one-slot moves
// forward and back. It owns the filter-wheel relay (the queue is registered and "ServerReady" set with
// the panel).
class FilterWheelPanel : public AccessoryPanel<FilterWheelRelay> {
 public:
  // startRelay false leaves the relay unstarted: the page then only shows values (the window gallery).
  explicit FilterWheelPanel(bool startRelay = true);
  ~FilterWheelPanel() override;

  // Queues a command of the panel's own on the relay (a move marks the wheel turning).
  void QueueFilterWheelCommand(const std::string& command, int replyLength);
  // Moves one slot forward (+1) or back (-1) within the wheel's slots.
  void NudgeFilterWheel(int direction);
  // Texts, values and button states; both may be called from any thread.
  void RefreshTexts() override;
  void UpdateFilterWheelStatus();

 private:
  void InitializeComponent();

  static const forms::DesignerControl kLayout[];
  // The layout's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;
  forms::Label* labelFilterWheelPositionValue_ = nullptr;
  forms::Label* labelStatusValue_ = nullptr;
  forms::Button* buttonNudgePlus_ = nullptr;
  forms::Button* buttonNudgeMinus_ = nullptr;
};

}  // namespace astrovane::accessories
