#pragma once
#include <atomic>
#include <optional>

#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
class Label;
class MaskedTextBox;
class RadioButton;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The park window: reads the park position stored in the mount, lets the user pick a preset, the
// current position or typed coordinates, stores it, and parks now or after a countdown that the Mount
// tab carries out.
class MountPark : public MountWindow {
 public:
  MountPark();

  // The Mount tab's park button opens this kind, made by Make (shown modeless).
  static constexpr const char* kWindowKind = "MountPark";
  static forms::Form* Make() { return new MountPark(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};
  static inline bool DelayedPark = false;
  static inline int CountdownHours = 0;
  static inline int CountdownMinutes = 0;
  static inline int CountdownSeconds = 0;

  // A countdown text "hhhmmmsss" as the window accepts it: nine characters, three numbers, minutes and
  // seconds below 60; the total in seconds, else nothing.
  static std::optional<int> ParseCountdown(const QString& text);
  // An angle as the boxes show it: degrees (two or three digits), minutes, seconds.
  static QString FormatAngle(double degrees, bool threeDigitDegrees);

  // Validates the chosen position and queues ":SPA" and ":SPH"; false after a message.
  bool ValidateAndSaveParkPosition();

 protected:
  void ApplyLanguage(int language) override;
  void OnWindowClosed() override;

 private:
  void ReadParkPosition();
  void SelectChoice(forms::RadioButton& choice);
  void OnChoiceChanged(forms::RadioButton& sender);
  void maskedTextBoxCountdown_TextChanged();
  void buttonSave_Click();
  void buttonConfirm_Click();
  void UpdateConfirmCaption();
  void ShowError(const char* english, const char* chinese);

  static const forms::DesignerControl kLayout[];

  forms::Button* buttonConfirm = nullptr;
  forms::Button* buttonSave = nullptr;
  forms::Label* labelAltitude = nullptr;
  forms::Label* labelAzimuth = nullptr;
  forms::MaskedTextBox* maskedTextBoxAltitude = nullptr;
  forms::MaskedTextBox* maskedTextBoxAzimuth = nullptr;
  forms::MaskedTextBox* maskedTextBoxCountdown = nullptr;
  forms::RadioButton* radioButtonHorizon1 = nullptr;
  forms::RadioButton* radioButtonHorizon2 = nullptr;
  forms::RadioButton* radioButtonZenith1 = nullptr;
  forms::RadioButton* radioButtonZenith2 = nullptr;
  forms::RadioButton* radioButtonCurrentPosition = nullptr;
  forms::RadioButton* radioButtonUserDefined = nullptr;
};

}  // namespace astrovane::mount
