#pragma once
#include <memory>

#include <QTimer>

#include "accessories/relay/FilterWheelRelay.h"
#include "forms/Form.h"

namespace astrovane::forms {
class Button;
class Label;
}  // namespace astrovane::forms

namespace astrovane::accessories {

// The content of the main window's "Filter Wheel" page: the wheel's slot and motion, and one-slot moves
// forward and back. It owns the filter-wheel relay: made with the panel (the queue is registered and
// "ServerReady" set), started at once, closed when the panel closes.
class FilterWheelPanel : public forms::Form {
 public:
  // startRelay false leaves the relay unstarted: the page then only shows values (the window gallery).
  explicit FilterWheelPanel(bool startRelay = true);
  ~FilterWheelPanel() override;

  // Queues a command of the panel's own on the relay (a move marks the wheel turning).
  void QueueFilterWheelCommand(const std::string& command, int replyLength);
  // Moves one slot forward (+1) or back (-1) within the wheel's slots.
  void NudgeFilterWheel(int direction);
  // The wheel is gone: withdraw the page (posted to the UI thread from elsewhere).
  void ClosePanel();
  // Texts, values and button states; both may be called from any thread.
  void RefreshTexts();
  void UpdateFilterWheelStatus();

  FilterWheelRelay& Relay() { return *relay_; }

 private:
  void InitializeComponent();
  void OnTextTimerTick();
  void FilterWheelPanel_FormClosed();

  std::unique_ptr<FilterWheelRelay> relay_;
  QTimer textTimer_;

  forms::Label* labelFilterWheelPositionText_ = nullptr;
  forms::Label* labelFilterWheelPositionValue_ = nullptr;
  forms::Label* labelStatus_ = nullptr;
  forms::Label* labelStatusValue_ = nullptr;
  forms::Button* buttonNudgePlus_ = nullptr;
  forms::Button* buttonNudgeMinus_ = nullptr;
};

}  // namespace astrovane::accessories
