#pragma once
#include <functional>
#include <string>

#include <QTimer>

#include "forms/Form.h"

namespace astrovane::forms {

// The frame of a modeless window of which one of its kind is open at a time: the window registry
// (forms/ModelessWindows.h) keeps it under its kind from construction until it closes, its position is
// kept under two settings keys, and a refresh tick is re-armed after each tick while it is open. The
// Mount tab's windows (MountWindow) and the program's single windows (SingleWindowForm) stand on it.
class SingleWindow : public Form {
 public:
  const std::string& Kind() const { return kind_; }

 protected:
  SingleWindow(std::string kind, std::string positionKeyX, std::string positionKeyY);
  ~SingleWindow() override;

  // The tick runs every intervalMs, the next one after the last has run, until the window closes (or
  // while again() holds, when given).
  void StartRefreshTick(int intervalMs, std::function<void()> tick, std::function<bool()> again = {});
  void StopRefreshTick() { refreshTimer_.stop(); }
  void RestorePosition();
  void SavePosition();

 private:
  std::string kind_;
  std::string positionKeyX_;
  std::string positionKeyY_;
  QTimer refreshTimer_;
};

}  // namespace astrovane::forms
