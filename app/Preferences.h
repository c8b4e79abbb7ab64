#pragma once
#include <atomic>
#include <functional>

#include <QString>

#include "app/WindowSupport.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/RadioButton.h"

namespace astrovane::app {

// What releasing an arrow button of manual motion does: false stops the mount, true keeps it moving.
// The Mount tab reads it at each release and sets it to false whenever its panel is made; it is never
// saved.
inline std::atomic<bool> KeepMovingOnRelease{false};

// Where a choice made in the window goes: by default the flag above. A Mount tab that keeps a flag of
// its own is handed the choice instead (the program sets the sink at start-up), so the running program
// has one flag. An empty sink restores the default.
using ArrowReleaseChoiceSink = std::function<void(bool keepMoving)>;
void SetArrowReleaseChoiceSink(ArrowReleaseChoiceSink sink);

// The release of an arrow button by the choice above: queues the stop ":Q#" (reply length 1) for the
// mount relay, or nothing while the mount is to keep moving. The Mount tab's release handler calls it.
void QueueArrowRelease();

// The preferences window: one choice, what releasing an arrow button does. It takes effect at once; there
// is no OK or Cancel. Opened modeless from the Mount tab (ShowOrActivate; its shut-down calls CloseWindow).
// IsWindowOpen is the Mount tab's PreferencesWindowOpen.
class Preferences : public SingleWindowForm<Preferences> {
 public:
  Preferences();

  static constexpr const char* kWindowKind = "Preferences";
  static constexpr const char* kPositionKeyX = "FormPreferencesX";
  static constexpr const char* kPositionKeyY = "FormPreferencesY";
  static constexpr int kRefreshMs = 100;

  // The captions of the current language once it changed; from another thread it hands itself to the UI.
  void UpdateCaptions();

  forms::GroupBox* groupBoxArrowButtons = nullptr;
  forms::RadioButton* radioButtonDoStop = nullptr;
  forms::RadioButton* radioButtonDoNothing = nullptr;

  static inline std::atomic<int> CaptionLanguage{99};

 private:
  void InitializeComponent();
  void radioButtonDoStop_CheckedChanged();
  void radioButtonDoNothing_CheckedChanged();
  void Preferences_Load();
  void Preferences_FormClosed();
};

}  // namespace astrovane::app
