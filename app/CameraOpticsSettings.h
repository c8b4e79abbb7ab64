#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/WindowSupport.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/TextBox.h"

namespace astrovane::app {

// "Camera & Optics": the camera's pixel size and binning and the telescope's aperture, focal ratio and
// extender/reducer factor; shows the effective focal length and the image scale and stores everything
// in the mount store when it closes (the Alpaca telescope reports the stored focal length and
// aperture). Opened modeless from the Mount tab (ShowOrActivate; its shut-down calls CloseWindow).
// IsWindowOpen is the Mount tab's CameraOpticsWindowOpen.
class CameraOpticsSettings : public SingleWindowForm<CameraOpticsSettings> {
 public:
  CameraOpticsSettings();

  static constexpr const char* kWindowKind = "CameraOpticsSettings";
  static constexpr const char* kPositionKeyX = "CameraOpticsSettingsX";
  static constexpr const char* kPositionKeyY = "CameraOpticsSettingsY";
  static constexpr int kRefreshMs = 100;

  // A number the window may use: invariant text (sign, decimal point, exponent, thousands separators),
  // finite and above 0. Anything else gives none.
  static std::optional<double> ParseUsable(const std::string& text);
  // A stored binning: exactly one character "1" to "4"; gives the index 0..3.
  static std::optional<int> ParseBinning(const std::string& text);
  // Arcseconds per pixel.
  static double ComputeImageScale(int binningIndex, double pixelSizeUm, double focalLengthMm);
  // Four decimals.
  static QString FormatF4(double value);

  // The captions of the current language once it changed; from another thread it hands itself to the UI.
  void RefreshTexts();

  forms::Label* labelCameraPixelSize = nullptr;
  forms::TextBox* textBoxCameraPixelSize = nullptr;
  forms::Label* labelum = nullptr;
  forms::Label* labelCameraBinning = nullptr;
  forms::ComboBox* comboBoxCameraBinning = nullptr;
  forms::Label* labelDiameter = nullptr;
  forms::TextBox* textBoxDiameter = nullptr;
  forms::Label* labelmm1 = nullptr;
  forms::Label* labelFocalRatio = nullptr;
  forms::TextBox* textBoxFocalRatio = nullptr;
  forms::Label* labelExtenderReducer = nullptr;
  forms::TextBox* textBoxExtenderReducer = nullptr;
  forms::Label* labelx = nullptr;
  forms::Label* labelFocalLength = nullptr;
  forms::TextBox* textBoxFocalLength = nullptr;
  forms::Label* labelmm = nullptr;
  forms::Label* labelArcsecPerPixel = nullptr;
  forms::TextBox* textBoxArcsecPerPixel = nullptr;

  // The values outlive a window; each new window reloads them from the settings. UI thread only.
  static inline double PixelSize = 0.0;
  static inline int BinningIndex = 0;
  static inline double Diameter = 0.0;
  static inline double FocalRatio = 0.0;
  static inline double ExtenderReducer = 1.0;
  static inline double FocalLength = 0.0;
  static inline double ImageScale = 0.0;

  static inline std::atomic<int> LastAppliedLanguage{99};

 private:
  enum class OpticsValue { Diameter, FocalRatio, ExtenderReducer };

  void InitializeComponent();
  void LoadValues();
  double LoadNumber(const char* key, forms::TextBox& box, double fallback, const char* fallbackText,
                    const char* fallbackSetting, std::optional<OpticsValue> optics);
  void ApplyLanguage(int language);

  void textBoxCameraPixelSize_TextChanged();
  void textBoxOptics_TextChanged(OpticsValue which, forms::TextBox& box);
  void textBoxFocalLength_TextChanged();
  void comboBoxCameraBinning_SelectedIndexChanged();
  void UpdateImageScale();
  // The focal length the three optics values give when one of them takes a new value.
  static double FocalLengthWith(OpticsValue which, double value);
  static void SetOpticsValue(OpticsValue which, double value);

  void CameraOpticsSettings_Load();
  void CameraOpticsSettings_FormClosed();
  static void SaveSettings();

  // The design table's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;
};

}  // namespace astrovane::app
