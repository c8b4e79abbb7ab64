#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTimer>

#include "astronomy/Astronomy.h"
#include "forms/Form.h"
#include "forms/SingleWindow.h"
#include "mount/catalog/CatalogDisplay.h"
#include "mount/catalog/CatalogFile.h"
#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Button;
class ComboBox;
class GroupBox;
class Label;
class MaskedTextBox;
class RadioButton;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane {

// The "Slew" window: points the mount at an object of one of the sky catalogues, or at coordinates
// typed as they are. Modeless, one at a time; the Mount tab opens it with MountSlew::Open.
class MountSlew : public forms::SingleWindow {
 public:
  // catalogPath: a fixed catalogue file instead of the folder search (the gallery's sample windows).
  explicit MountSlew(std::optional<std::string> catalogPath = std::nullopt);
  ~MountSlew() override;

  static constexpr const char* kWindowKind = "MountSlew";
  // The Mount tab's slew button: shows a new window when none is open, otherwise brings the open one
  // back from the task bar and to the front. The window is freed once closed.
  static MountSlew& Open();
  // Whether a window of the class is open (from construction until it has closed).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }

  // What the last closed window had chosen (catalogue index and number); kept for the program's run.
  static int RememberedCatalog;
  static std::int32_t RememberedNumber;
  // How long a goto waits for the mount's answer to the pointing check (tests lengthen it).
  static std::atomic<int> PointingCheckTimeoutMs;
  // The language the window's texts are written in (99: none yet).
  static inline std::atomic<int> LanguageMarker{99};

  // One refresh tick's work: the captions when the language changed, otherwise the object on display.
  void RefreshWindow();
  // The slew button.
  void SlewToTarget();

  bool CatalogLoaded() const { return catalog_.CatalogLoaded; }
  // The goto target of the object on display, if any.
  const catalog::TargetPlace& CurrentTargetPlace() const { return targetPlace_; }

 private:
  void WireHandlers();
  void RestoreCatalogSelection();
  void StoreCatalogSelection();
  // Opens the catalogue file; a file that cannot be opened, or one cut off before its end, is logged.
  bool OpenCatalog();
  void ReportCatalogFileFailure();
  // Tells the user when the open file is cut off: the objects past its end show "No Data".
  void ReportIncompleteCatalogFile();
  // The captions of a language: the design table's, then those of the catalogue and the pointing state.
  void ApplyLanguage(int language);
  void ShowCatalogObject();
  void SetSlewButtonCaption();
  void CatalogNumberStep(bool up);
  void OnStarCatalogChecked();
  void OnCustomChecked();
  // Builds the two target commands of custom mode; false (after the message) when a value is invalid.
  bool BuildCustomCommands();
  void QueueTargetCommands();
  void CloseWindow();

  static const forms::DesignerControl kLayout[];
  // The layout's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;

  forms::GroupBox* groupBoxChooseType_ = nullptr;
  forms::RadioButton* radioButtonStarCatalog_ = nullptr;
  forms::RadioButton* radioButtonCustom_ = nullptr;
  forms::GroupBox* groupBoxStarCatalog_ = nullptr;
  forms::ComboBox* comboBoxCatalogName_ = nullptr;
  forms::TextBox* textBoxCatalogNumber_ = nullptr;
  forms::Button* buttonCatalogNumberMinus_ = nullptr;
  forms::Button* buttonCatalogNumberPlus_ = nullptr;
  forms::Label* labelObjectNameValue_ = nullptr;
  forms::Label* labelMagnitude_ = nullptr;
  forms::Label* labelMagnitudeValue_ = nullptr;
  forms::Label* labelMultiFunction_ = nullptr;
  forms::Label* labelMultiFunctionValue_ = nullptr;
  forms::Label* labelRightAscensionValue_ = nullptr;
  forms::Label* labelDeclinationValue_ = nullptr;
  forms::Label* labelAltitudeValue_ = nullptr;
  forms::Label* labelAzimuthValue_ = nullptr;
  forms::GroupBox* groupBoxCustomCoordinates_ = nullptr;
  forms::MaskedTextBox* maskedTextBoxTargetRA_ = nullptr;
  forms::MaskedTextBox* maskedTextBoxTargetDec_ = nullptr;
  forms::GroupBox* groupBoxPointing_ = nullptr;
  forms::RadioButton* radioButtonNormalPointing_ = nullptr;
  forms::RadioButton* radioButtonCounterWeightUp_ = nullptr;
  forms::Button* buttonSlew_ = nullptr;

  std::optional<std::string> catalogPath_;
  catalog::CatalogFile catalog_;
  catalog::DisplayTexts texts_;
  catalog::TargetPlace targetPlace_;
  Fundamentals::AstronomyState astronomy_;
  std::string rightAscensionCommand_;
  std::string declinationCommand_;
  bool refreshEnabled_ = false;
  bool closed_ = false;

};

}  // namespace astrovane
