#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/WindowSupport.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/Label.h"

namespace astrovane::app {

// The firmware dates of the connected mount (mainboard, RA board, Dec board, hand controller) and dome,
// taken once when the window opens; a timer keeps its captions in the current language. One window at
// a time: the Main tab's firmware button calls ShowOrActivate, its shut-down CloseWindow.
// IsWindowOpen is MainPanel's FirmwareWindowOpen.
class FirmwareInfo : public SingleWindowForm<FirmwareInfo> {
 public:
  FirmwareInfo();

  static constexpr const char* kWindowKind = "FirmwareInfo";
  static constexpr const char* kPositionKeyX = "FormFirmwareInfoX";
  static constexpr const char* kPositionKeyY = "FormFirmwareInfoY";
  static constexpr int kRefreshMs = 100;

  // The hand controller's version from its date text: none for "xxxxxx", a text that is no 32-bit
  // integer, or a value below 170000 once values above 600000 have lost 400000.
  static std::optional<int> HandControllerVersion(const std::string& date);
  // Six digits with leading zeros.
  static QString FormatVersion(int version);
  static QString NotAvailable(int language);

  void RefreshValues();
  // The captions of the current language once it changed; from another thread it hands itself to the UI.
  void RefreshTexts();

  forms::Label* labelMount = nullptr;
  forms::Label* labelMainboard = nullptr;
  forms::Label* labelMainVer = nullptr;
  forms::Label* labelRABoard = nullptr;
  forms::Label* labelRAVer = nullptr;
  forms::Label* labelDecBoard = nullptr;
  forms::Label* labelDecVer = nullptr;
  forms::Label* labelHandController = nullptr;
  forms::Label* labelHCVer = nullptr;
  forms::Label* labelDome = nullptr;
  forms::Label* labelDomeVer = nullptr;

  static inline std::atomic<int> LastAppliedLanguage{99};

 private:
  void InitializeComponent();
  // The captions of a language, and the "no value" text of every version not read.
  void ApplyLanguage(int language);

  // The design table's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;
  bool handControllerAvailable_ = false;
  int handControllerVersion_ = 0;
};

}  // namespace astrovane::app
