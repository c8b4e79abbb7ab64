#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include <QTimer>

#include "forms/Form.h"

namespace astrovane::forms {

// The frame of a modeless window of which one of its kind is open at a time: the window registry
// (forms/ModelessWindows.h) keeps it under its kind from construction until it closes, its position is
// kept under two settings keys, a refresh tick is re-armed after each tick while it is open, and the
// language its texts are written in is followed. Every single window stands on it: the Mount tab's
// windows (MountWindow), the program's single windows (SingleWindowForm) and the dome dialogs.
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
  // Restores the position when the window loads and saves it when it closes; a failure either way is
  // logged and dropped.
  void KeepPosition();

  // The language the window's texts are written in is kept in a static of the window's class
  // (forms/CaptionLanguage.h); tracking it starts as ForgetCaptionLanguage leaves it.
  void TrackCaptionLanguage(std::atomic<int>& captionLanguage);
  // Sets the tracked language to no language, so that the next refresh writes every text.
  void ForgetCaptionLanguage();
  // The program's language when it differs from the one the texts are in, then stored as the texts'
  // own; none when they are in it already or no language is tracked.
  std::optional<int> TakeLanguageChange();

 private:
  std::string kind_;
  std::string positionKeyX_;
  std::string positionKeyY_;
  QTimer refreshTimer_;
  std::atomic<int>* captionLanguage_ = nullptr;
};

}  // namespace astrovane::forms
