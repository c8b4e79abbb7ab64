#pragma once
#include <atomic>
#include <vector>

#include "app/WindowSupport.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/RadioButton.h"

namespace astrovane::app {

// The preferences window: one choice, what releasing an arrow button of manual motion does, kept in
// mount::MountManualMotion::KeepMovingOnRelease (the Mount tab reads it at each release and sets it to
// false whenever its panel is made; it is never saved). The choice takes effect at once; there is no OK
// or Cancel. Opened modeless from the Mount tab (ShowOrActivate; its shut-down calls CloseWindow).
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
  void ApplyLanguage(int language);
  void radioButtonDoStop_CheckedChanged();
  void radioButtonDoNothing_CheckedChanged();
  void Preferences_Load();
  void Preferences_FormClosed();

  // The design table's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;
};

}  // namespace astrovane::app
