/*
 * Edits the camera and telescope values and computes the effective focal length and the image
 * scale from them. A new window loads the stored numbers into static values and into the boxes,
 * and attaches the change handlers after that. An edit passes from its box through ParseUsable
 * into the static value; a change of the optics then rewrites the focal length box, whose own
 * handler updates the image scale. Unusable text leaves the last good value in force. Closing
 * stores the static values, and a refresh rewrites the captions when the language changes.
 */
#include "app/CameraOpticsSettings.h"
#include "app/WindowSupport.h"

#include <cmath>

#include <fmt/format.h>

#include "core/FailureLog.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"
#include "platform/Numbers.h"

namespace astrovane::app {
namespace {

using forms::Row;
using Window = CameraOpticsSettings;

// Two columns: the camera and the telescope on the left, the factor and the results on the right.
const forms::DesignerControl kLayout[] = {
    forms::TitleRow("Camera & Optics", "相机和望远镜参数"),
    Row<&Window::labelCameraPixelSize>("labelCameraPixelSize", 12, 24, 212, 21, "Raw Pixel Size of the Camera", "相机原始像素尺寸"),
    Row<&Window::textBoxCameraPixelSize>("textBoxCameraPixelSize", 226, 20, 90, 29),
    Row<&Window::labelum>("labelum", 322, 24, 40, 21, "μm", "微米"),
    Row<&Window::labelCameraBinning>("labelCameraBinning", 12, 69, 212, 21, "Camera Binning", "像素合并"),
    Row<&Window::comboBoxCameraBinning>("comboBoxCameraBinning", 226, 65, 90, 29),
    Row<&Window::labelDiameter>("labelDiameter", 12, 114, 212, 21, "Aperture Diameter", "望远镜口径"),
    Row<&Window::textBoxDiameter>("textBoxDiameter", 226, 110, 90, 29),
    Row<&Window::labelmm1>("labelmm1", 322, 114, 40, 21, "mm", "毫米"),
    Row<&Window::labelFocalRatio>("labelFocalRatio", 12, 159, 212, 21, "Focal Ratio", "焦比"),
    Row<&Window::textBoxFocalRatio>("textBoxFocalRatio", 226, 155, 90, 29),
    Row<&Window::labelExtenderReducer>("labelExtenderReducer", 370, 24, 180, 21, "Extender / Reducer", "巴罗/减焦镜"),
    Row<&Window::textBoxExtenderReducer>("textBoxExtenderReducer", 552, 20, 92, 29),
    Row<&Window::labelx>("labelx", 649, 24, 30, 21, "x", "x"),
    Row<&Window::labelFocalLength>("labelFocalLength", 370, 69, 180, 21, "Effective Focal Length", "望远镜有效焦距"),
    Row<&Window::textBoxFocalLength>("textBoxFocalLength", 552, 65, 92, 29),
    Row<&Window::labelmm>("labelmm", 649, 69, 34, 21, "mm", "毫米"),
    Row<&Window::labelArcsecPerPixel>("labelArcsecPerPixel", 370, 114, 180, 21, "Arcsec / Pixel", "角秒/像素"),
    Row<&Window::textBoxArcsecPerPixel>("textBoxArcsecPerPixel", 552, 110, 92, 29),
};

// 180 divided by pi.
constexpr double kDegreesPerRadian = 57.29577951308232;

QString Shortest(double value) { return QString::fromStdString(num::FormatDouble(value)); }

}  // namespace

// The controls must exist before LoadValues writes to them, and the refresh is started last, when
// captions and values are in place.
CameraOpticsSettings::CameraOpticsSettings() {
  InitializeComponent();
  MarkOpen(LastAppliedLanguage);
  LoadValues();
  StartRefresh(&CameraOpticsSettings::RefreshTexts);
}

void CameraOpticsSettings::InitializeComponent() {
  // Each row names a member pointer, so Build creates the control and also sets the matching
  // pointer of this window. BoundRows is read after Build and keeps rows and controls together for
  // later caption changes.
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  // The position in this list is the binning index: "1x1" is 0 and "4x4" is 3. ParseBinning,
  // ComputeImageScale and SaveSettings rely on that offset of one.
  comboBoxCameraBinning->Items().AddRange({forms::AstrovaneItemCollection::ItemText("1x1"),
                                           forms::AstrovaneItemCollection::ItemText("2x2"),
                                           forms::AstrovaneItemCollection::ItemText("3x3"),
                                           forms::AstrovaneItemCollection::ItemText("4x4")});
  // Both boxes show results, so the user cannot type into them.
  textBoxFocalLength->SetReadOnly(true);
  textBoxArcsecPerPixel->SetReadOnly(true);
  SetClientSize(684, 211);
  setObjectName(QStringLiteral("CameraOpticsSettings"));
  SetShowIcon(true);
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { CameraOpticsSettings_FormClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { CameraOpticsSettings_Load(); });
}

std::optional<double> CameraOpticsSettings::ParseUsable(const std::string& text) {
  // Infinity, NaN and overflowing exponents are refused like any other unusable entry.
  auto value = num::ParseFiniteDouble(text);
  // Zero is refused too. The "0" that LoadNumber stores as a fallback is therefore unusable at the
  // next load and leads to the same fallback again.
  if (!value || !(*value > 0.0)) return std::nullopt;
  return value;
}

std::optional<int> CameraOpticsSettings::ParseBinning(const std::string& text) {
  // The length is tested first, so text[0] is not read from an empty string. "3" gives index 2,
  // while "10" and "0" give none.
  if (text.size() != 1 || text[0] < '1' || text[0] > '4') return std::nullopt;
  return text[0] - '1';
}

double CameraOpticsSettings::ComputeImageScale(int binningIndex, double pixelSizeUm, double focalLengthMm) {
  // The focal length is turned from millimetres into micrometres to match the pixel size, and the
  // angle from radians into arcseconds. Index 1 (2x2) with 3.76 μm pixels at 1000 mm gives
  // atan(7.52 / 1000000), about 1.5511 arcseconds. The focal length must be above 0.
  return std::atan((binningIndex + 1) * pixelSizeUm / (focalLengthMm * 1000.0)) * kDegreesPerRadian * 3600.0;
}

QString CameraOpticsSettings::FormatF4(double value) { return QString::fromStdString(fmt::format("{:.4f}", value)); }

// Takes the two other values from the static members and changes nothing, so a caller can test a
// candidate before storing it. A diameter of 200 mm at focal ratio 5 with a 0.8 reducer gives 800
// mm.
double CameraOpticsSettings::FocalLengthWith(OpticsValue which, double value) {
  const double diameter = which == OpticsValue::Diameter ? value : Diameter;
  const double ratio = which == OpticsValue::FocalRatio ? value : FocalRatio;
  const double factor = which == OpticsValue::ExtenderReducer ? value : ExtenderReducer;
  return diameter * ratio * factor;
}

// Leaves FocalLength as it was; the caller has to bring it up to date.
void CameraOpticsSettings::SetOpticsValue(OpticsValue which, double value) {
  switch (which) {
    case OpticsValue::Diameter:
      Diameter = value;
      break;
    case OpticsValue::FocalRatio:
      FocalRatio = value;
      break;
    case OpticsValue::ExtenderReducer:
      ExtenderReducer = value;
      break;
  }
}

// Reads one stored number, shows it in its box and returns it. An unusable one is replaced by the
// fallback in the box, in the settings and in the static value alike. The box and the setting have
// separate fallback texts because they can differ: the pixel size shows "0.0" but stores "0".
// Without an optics argument the static value is left to the caller, as for the pixel size.
double CameraOpticsSettings::LoadNumber(const char* key, forms::TextBox& box, double fallback,
                                        const char* fallbackText, const char* fallbackSetting,
                                        std::optional<OpticsValue> optics) {
  auto value = ParseUsable(Fundamentals::GetSetting(key));
  // A stored set of values whose focal length overflows would put an infinite focal length in the
  // settings the Alpaca telescope reports: the value that overflows counts as unusable.
  if (value && optics && !std::isfinite(FocalLengthWith(*optics, *value))) value.reset();
  if (value) {
    box.SetText(Shortest(*value));
    if (optics) SetOpticsValue(*optics, *value);
    return *value;
  }
  box.SetText(QString::fromUtf8(fallbackText));
  Fundamentals::SetSetting(key, fallbackSetting);
  if (optics) SetOpticsValue(*optics, fallback);
  return fallback;
}

void CameraOpticsSettings::LoadValues() {
  // The static values may still hold those of an earlier window. They are reset before loading so
  // that the overflow test in LoadNumber does not multiply by leftovers.
  Diameter = 0.0;
  FocalRatio = 0.0;
  ExtenderReducer = 1.0;
  PixelSize = LoadNumber("CameraPrimaryPixelSize", *textBoxCameraPixelSize, 0.0, "0.0", "0", std::nullopt);
  // The setting holds the binning factor 1 to 4, the static value the index 0 to 3; the fallback
  // "1" thus matches index 0.
  if (auto binning = ParseBinning(Fundamentals::GetSetting("CameraPrimaryPixelBinning"))) {
    BinningIndex = *binning;
  } else {
    BinningIndex = 0;
    Fundamentals::SetSetting("CameraPrimaryPixelBinning", "1");
  }
  comboBoxCameraBinning->SetSelectedIndex(BinningIndex);
  // The returned values can be ignored here because LoadNumber has already stored them through
  // SetOpticsValue.
  LoadNumber("OTAPrimaryDiameter", *textBoxDiameter, 0.0, "0", "0", OpticsValue::Diameter);
  LoadNumber("OTAPrimaryFocalRatio", *textBoxFocalRatio, 0.0, "0", "0", OpticsValue::FocalRatio);
  LoadNumber("OTAPrimaryExtenderReducer", *textBoxExtenderReducer, 1.0, "1.00", "1.00", OpticsValue::ExtenderReducer);
  // Finite, since each stored value was tested against the ones loaded before it.
  FocalLength = Diameter * FocalRatio * ExtenderReducer;

  // From here on the handlers follow the boxes; the computed boxes are filled as a first edit would.
  textBoxCameraPixelSize->TextChanged.Add(
      [this](forms::TextBox&, const forms::EventArgs&) { textBoxCameraPixelSize_TextChanged(); });
  comboBoxCameraBinning->SelectedIndexChanged.Add(
      [this](forms::ComboBox&, const forms::EventArgs&) { comboBoxCameraBinning_SelectedIndexChanged(); });
  textBoxDiameter->TextChanged.Add([this](forms::TextBox& box, const forms::EventArgs&) {
    textBoxOptics_TextChanged(OpticsValue::Diameter, box);
  });
  textBoxFocalRatio->TextChanged.Add([this](forms::TextBox& box, const forms::EventArgs&) {
    textBoxOptics_TextChanged(OpticsValue::FocalRatio, box);
  });
  textBoxExtenderReducer->TextChanged.Add([this](forms::TextBox& box, const forms::EventArgs&) {
    textBoxOptics_TextChanged(OpticsValue::ExtenderReducer, box);
  });
  textBoxFocalLength->TextChanged.Add(
      [this](forms::TextBox&, const forms::EventArgs&) { textBoxFocalLength_TextChanged(); });
  // The handler above is already attached, so a change of this text can update the image scale
  // too; the direct call below does not depend on that. At a focal length of 0 there is no scale
  // to compute, and the box is left alone.
  textBoxFocalLength->SetText(FormatF4(FocalLength));
  if (FocalLength > 0.0) UpdateImageScale();
}

void CameraOpticsSettings::textBoxCameraPixelSize_TextChanged() {
  auto value = ParseUsable(textBoxCameraPixelSize->GetText().toStdString());
  // Half-typed or empty text ends here without touching the box, so the user can go on typing
  // while the last good size stays in use.
  if (!value) return;
  PixelSize = *value;
  if (FocalLength > 0.0) UpdateImageScale();
}

void CameraOpticsSettings::textBoxOptics_TextChanged(OpticsValue which, forms::TextBox& box) {
  auto value = ParseUsable(box.GetText().toStdString());
  if (!value) return;
  const double focalLength = FocalLengthWith(which, *value);
  // An entry that would make the focal length overflow is refused like any unusable entry.
  if (!std::isfinite(focalLength)) return;
  // Stored only after both checks, so the three optics values and FocalLength stay consistent and
  // finite. Setting the text then triggers the focal length handler, which recalculates the image
  // scale.
  SetOpticsValue(which, *value);
  FocalLength = focalLength;
  textBoxFocalLength->SetText(FormatF4(FocalLength));
}

void CameraOpticsSettings::textBoxFocalLength_TextChanged() {
  if (FocalLength > 0.0) UpdateImageScale();
}

void CameraOpticsSettings::comboBoxCameraBinning_SelectedIndexChanged() {
  const int index = comboBoxCameraBinning->SelectedIndex();
  // An index outside 0 to 3, such as that of an empty selection, keeps the previous binning.
  if (index >= 0 && index <= 3) BinningIndex = index;
  if (FocalLength > 0.0) UpdateImageScale();
}

// Callers check that FocalLength is above 0 first, because the formula divides by it. A pixel size
// still at 0 gives a scale of 0.0000.
void CameraOpticsSettings::UpdateImageScale() {
  ImageScale = ComputeImageScale(BinningIndex, PixelSize, FocalLength);
  textBoxArcsecPerPixel->SetText(FormatF4(ImageScale));
}

void CameraOpticsSettings::RefreshTexts() {
  // Off the UI thread the call queues itself there and ends, so the code below touches the
  // controls on the UI thread.
  if (PostedToUiThread(this, &CameraOpticsSettings::RefreshTexts)) return;
  // No value means the captions are already in the current language, which makes a refresh without
  // a change cheap.
  const auto language = TakeLanguageChange();
  if (!language) return;
  try {
    ApplyLanguage(*language);
    // Reached only when the captions were written without an exception, which ends a failure
    // logged by an earlier attempt.
    Fundamentals::ClearFailure("Camera and optics texts");
  } catch (...) {
    // Texts that failed are written again at the next tick.
    ForgetCaptionLanguage();
    Fundamentals::LogFailure("Camera and optics texts");
  }
}

// Goes through the rows kept by InitializeComponent, which include the window title's row from the
// layout table.
void CameraOpticsSettings::ApplyLanguage(int language) { forms::WriteCaptions(captions_, language); }

void CameraOpticsSettings::CameraOpticsSettings_Load() { RestorePosition(); }

void CameraOpticsSettings::SaveSettings() {
  // From the values the window computed with, not from the boxes, which may hold unusable text.
  Fundamentals::SetSetting("CameraPrimaryPixelSize", num::FormatDouble(PixelSize));
  // Back from index to factor, so index 2 is stored as "3", the form ParseBinning reads.
  Fundamentals::SetSetting("CameraPrimaryPixelBinning", num::FormatInt(BinningIndex + 1));
  Fundamentals::SetSetting("OTAPrimaryDiameter", num::FormatDouble(Diameter));
  Fundamentals::SetSetting("OTAPrimaryFocalRatio", num::FormatDouble(FocalRatio));
  Fundamentals::SetSetting("OTAPrimaryExtenderReducer", num::FormatDouble(ExtenderReducer));
  // Written for readers of the settings; this window does not load it but recalculates it from the
  // three values above.
  Fundamentals::SetSetting("OTAPrimaryFocalLength", num::FormatDouble(FocalLength));
}

// SaveSettings is static and uses static values alone, so it can be passed as a plain function and
// needs no control of the closing window.
void CameraOpticsSettings::CameraOpticsSettings_FormClosed() { WindowClosed(&SaveSettings); }

}  // namespace astrovane::app
