#pragma once
#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "mount/MountSettingsRules.h"
#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
class CheckBox;
class ComboBox;
class GroupBox;
class MaskedTextBox;
class RadioButton;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The mount settings window: reads the guiding rates, custom tracking rate, altitude limit, meridian
// treatment, maximum slew rate and RA guiding filter from the mount, and applies what the user set;
// it can also restore the mount's factory settings and change a dual-mode mount's mode.
class MountSettings : public MountWindow {
 public:
  MountSettings();

  // The Mount tab's settings button opens this kind, made by Make (shown modeless).
  static constexpr const char* kWindowKind = "MountSettings";
  static forms::Form* Make() { return new MountSettings(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};
  static inline int MeridianDegrees = 0;

  // The largest number of degrees past the meridian that a model accepts.
  static int ClampMeridianDegrees(int degrees, int modelCode);
  // Whether a model can switch between EQ and AA mode.
  static bool HasModeSwitch(int modelCode);

  // The settings that a read fills; a field whose read failed is applied only after the user changed it.
  enum Field { GuidingRate, CustomRate, AltitudeLimit, Meridian, MaximumRate, GuidingFilter, FieldCount };
  bool WasRead(Field field) const { return read_[field]; }

 protected:
  void ApplyLanguage(int language) override;

 private:
  // Reads every setting the model has; returns the names of the reads that failed (empty when none).
  std::string ReadSettings();
  void ReadGuidingRates(int timeoutMs);
  void ReadCustomTrackingRate(int timeoutMs);
  void ReadAltitudeLimit(int timeoutMs);
  void ReadMeridianTreatment(int timeoutMs);
  void ReadMaximumRate(int timeoutMs);
  void ReadGuidingFilter(int timeoutMs);
  std::string FailedReadNames(bool guidingRateAsked, bool guidingFilterAsked) const;
  void ReportFailedRead(const std::string& names);
  void ShowTrackingRateKind();
  // Applies the entries in the order of their sections; each gives whether its entry was taken.
  void buttonApply_Click();
  bool ApplyGuidingRates();
  bool ApplyMeridianLimit();
  void ApplyTrackingRate();
  bool ApplyCustomTrackingRate();
  // None when the window closed while it asked.
  std::optional<bool> ApplyAltitudeLimit();
  void ApplyMaximumRate();
  void ApplyGuidingFilter();
  void ReportInvalidEntries(const std::array<bool, kAppliedEntryCount>& valid);
  void buttonResetAll_Click();
  void buttonSwitchMode_Click();
  void ApplyFormTheme();
  void Touch(Field field);
  bool Applies(Field field) const { return read_[field] || touched_[field]; }

  static const forms::DesignerControl kLayout[];

  forms::GroupBox* groupBoxGuidingRate = nullptr;
  forms::GroupBox* groupBoxMeridianBehavior = nullptr;
  forms::GroupBox* groupBoxGuidingFilter = nullptr;
  forms::MaskedTextBox* maskedTextBoxGuidingRateRA = nullptr;
  forms::MaskedTextBox* maskedTextBoxGuidingRateDec = nullptr;
  forms::MaskedTextBox* maskedTextBoxCustomRate = nullptr;
  forms::MaskedTextBox* maskedTextBoxAltitudeLimit = nullptr;
  forms::MaskedTextBox* maskedTextBoxMeridian = nullptr;
  forms::CheckBox* checkBoxGuidingRateSame = nullptr;
  forms::CheckBox* checkBoxAllowGuiding = nullptr;
  forms::CheckBox* checkBoxSunWarningOnce = nullptr;
  forms::RadioButton* radioButtonTrackingRatePreset = nullptr;
  forms::RadioButton* radioButtonTrackingRateCustomOrHalf = nullptr;
  forms::RadioButton* radioButtonStop = nullptr;
  forms::RadioButton* radioButtonFlip = nullptr;
  forms::ComboBox* comboBoxMaxRate = nullptr;
  forms::Button* buttonApply = nullptr;
  forms::Button* buttonResetAll = nullptr;
  forms::Button* buttonSwitchMode = nullptr;

  std::array<bool, FieldCount> read_{};
  std::array<bool, FieldCount> touched_{};
  bool populating_ = false;
};

}  // namespace astrovane::mount
