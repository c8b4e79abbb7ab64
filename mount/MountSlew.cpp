/*
 * Runs the window that picks a target and sends the mount there. A repeating tick rewrites the
 * captions after a language change, or else computes the catalogue object on display and stores
 * its place in targetPlace_. The slew button turns that place, or the typed coordinates, into two
 * command strings, queues them, asks the mount which pointings are possible and waits for the
 * answer in the shared mount status. When both are possible, the pointing group appears and a
 * second press finishes the slew with the same strings. Closing stores the selection for the next
 * window, stops the tick and closes the catalogue.
 */
#include "mount/MountSlew.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/MountStatus.h"
#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/ModelessWindows.h"
#include "forms/RadioButton.h"
#include "forms/TextBox.h"
#include "forms/WindowHelpers.h"
#include "forms/WindowLife.h"
#include "mount/MountWindowSupport.h"

namespace astrovane {

int MountSlew::RememberedCatalog = 0;
std::int32_t MountSlew::RememberedNumber = 0;
std::atomic<int> MountSlew::PointingCheckTimeoutMs{2000};

namespace {

using forms::Row;

// The pause runs from the end of one tick to the start of the next, because the timer is re-armed
// only after the work; a slow refresh delays the next one instead of piling up.
constexpr int kRefreshMs = 100;
// The mount answers the pointing check with 0 (out of reach), 1 (normal pointing only) or 2 (both).
constexpr int kPointingCheckPending = 9;
constexpr int kLimitMessageMs = 10000;

// Each group name is used both as the group's own name in the layout and as the parent name in its
// children's rows, so sharing one constant keeps the two in step.
constexpr const char* kStarCatalogGroup = "groupBoxStarCatalog";
constexpr const char* kCustomGroup = "groupBoxCustomCoordinates";
constexpr const char* kPointingGroup = "groupBoxPointing";
constexpr const char* kChooseTypeGroup = "groupBoxChooseType";
// Where the catalogue file's failures are logged.
constexpr const char* kCatalogFilePlace = "Slew window catalogue file";


QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string ErrorCaption(bool chinese) { return ErrorMessageCaption(chinese); }

// The slew button asks for the pointing state once the mount offered both.
constexpr forms::Caption kConfirmSlew{"Confirm Slew", "确认寻星"};
constexpr forms::Caption kConfirmPointingAndSlew{"Confirm Pointing & Slew", "确认指向，然后寻星"};

}  // namespace

// The window's design. Rows with a Chinese text are captions that follow the language; the value labels
// carry only their design text, which the display replaces, and so do the captions that follow the
// catalogue (magnitude, the third value) and the slew button's.
const forms::DesignerControl MountSlew::kLayout[] = {
    forms::TitleRow("Slew", "自动寻星"),
    Row<&MountSlew::groupBoxChooseType_>(kChooseTypeGroup, 20, 20, 230, 100, "Choose Type", "选择类型"),
    Row<&MountSlew::radioButtonStarCatalog_>("radioButtonStarCatalog", 10, 30, 112, 25, "Star Catalog", "星表", kChooseTypeGroup),
    Row<&MountSlew::radioButtonCustom_>("radioButtonCustom", 10, 60, 170, 25, "Custom Coordinates", "自定义坐标",
                            kChooseTypeGroup),
    Row<&MountSlew::groupBoxCustomCoordinates_>(kCustomGroup, 20, 140, 230, 100, "Custom Coordinates (as-is)", "自定义坐标 (无转换)"),
    Row<forms::Label>("labelTargetRA", 20, 28, 90, 21, "Target RA", "目标赤经", kCustomGroup),
    Row<&MountSlew::maskedTextBoxTargetRA_>("maskedTextBoxTargetRA", 120, 24, 91, 29, nullptr, nullptr, kCustomGroup),
    Row<forms::Label>("labelTargetDec", 20, 62, 90, 21, "Target Dec", "目标赤纬", kCustomGroup),
    Row<&MountSlew::maskedTextBoxTargetDec_>("maskedTextBoxTargetDec", 120, 58, 91, 29, nullptr, nullptr, kCustomGroup),
    Row<&MountSlew::groupBoxPointing_>(kPointingGroup, 20, 260, 230, 100, "Pointing State", "选择姿态"),
    Row<&MountSlew::radioButtonNormalPointing_>("radioButtonNormalPointing", 10, 30, 142, 25, "Normal Pointing", "正常姿态",
                            kPointingGroup),
    Row<&MountSlew::radioButtonCounterWeightUp_>("radioButtonCounterWeightUp", 10, 60, 216, 25, "Counterweight Up Pointing", "重锤朝上",
                            kPointingGroup),
    Row<&MountSlew::buttonSlew_>("buttonSlew", 30, 390, 200, 32, kConfirmSlew.english),
    Row<&MountSlew::groupBoxStarCatalog_>(kStarCatalogGroup, 270, 20, 380, 410, "Star Catalog", "星表"),
    Row<forms::Label>("labelCatalogName", 20, 40, 109, 21, "Catalog Name", "星表名称", kStarCatalogGroup),
    Row<&MountSlew::comboBoxCatalogName_>("comboBoxCatalogName", 150, 37, 210, 29, nullptr, nullptr, kStarCatalogGroup),
    Row<forms::Label>("labelCatalogNumber", 20, 90, 125, 21, "Catalog Number", "编号", kStarCatalogGroup),
    Row<&MountSlew::textBoxCatalogNumber_>("textBoxCatalogNumber", 150, 88, 82, 29, "1", nullptr, kStarCatalogGroup),
    Row<&MountSlew::buttonCatalogNumberPlus_>("buttonCatalogNumberPlus", 270, 80, 40, 40, "+", nullptr, kStarCatalogGroup),
    Row<&MountSlew::buttonCatalogNumberMinus_>("buttonCatalogNumberMinus", 320, 80, 40, 40, "-", nullptr, kStarCatalogGroup),
    Row<forms::Label>("labelObjectName", 20, 130, 101, 21, "Object Name", "星体名称", kStarCatalogGroup),
    Row<&MountSlew::labelObjectNameValue_>("labelObjectNameValue", 180, 130, 190, 21, "No Name", nullptr, kStarCatalogGroup),
    Row<&MountSlew::labelMagnitude_>("labelMagnitude", 20, 170, 155, 21, "Magnitude", nullptr, kStarCatalogGroup),
    Row<&MountSlew::labelMagnitudeValue_>("labelMagnitudeValue", 180, 170, 190, 21, "99.99", nullptr, kStarCatalogGroup),
    Row<forms::Label>("labelRightAscension", 20, 210, 155, 21, "Right Ascension", "赤经", kStarCatalogGroup),
    Row<&MountSlew::labelRightAscensionValue_>("labelRightAscensionValue", 180, 210, 190, 21, "00h00m00.0s", nullptr, kStarCatalogGroup),
    Row<forms::Label>("labelDeclination", 20, 250, 155, 21, "Declination", "赤纬", kStarCatalogGroup),
    Row<&MountSlew::labelDeclinationValue_>("labelDeclinationValue", 180, 250, 190, 21, "+00°00’00”", nullptr, kStarCatalogGroup),
    Row<forms::Label>("labelAltitude", 20, 290, 155, 21, "Altitude", "高度", kStarCatalogGroup),
    Row<&MountSlew::labelAltitudeValue_>("labelAltitudeValue", 180, 290, 190, 21, "+00°00’00”", nullptr, kStarCatalogGroup),
    Row<forms::Label>("labelAzimuth", 20, 330, 155, 21, "Azimuth", "方位", kStarCatalogGroup),
    Row<&MountSlew::labelAzimuthValue_>("labelAzimuthValue", 180, 330, 190, 21, "000°00’00”", nullptr, kStarCatalogGroup),
    Row<&MountSlew::labelMultiFunction_>("labelMultiFunction", 20, 370, 155, 21, "Distance", nullptr, kStarCatalogGroup),
    Row<&MountSlew::labelMultiFunctionValue_>("labelMultiFunctionValue", 180, 370, 190, 21, "000000.00 ly", nullptr, kStarCatalogGroup),
};

MountSlew::MountSlew(std::optional<std::string> catalogPath)
    : forms::SingleWindow(kWindowKind, "FormMountSlewX", "FormMountSlewY"), catalogPath_(std::move(catalogPath)) {
  // 1. Controls from the design, the list of catalogues, size and title.
  forms::DesignerLayoutBuilder layout(*this);
  // Build fills the control pointers, which are null until then, so it has to come before
  // everything below that uses them.
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();

  // The initial choices are made before WireHandlers connects the events, so checking a button
  // here does not run OnStarCatalogChecked and open the catalogue halfway through construction.
  radioButtonStarCatalog_->SetChecked(true);
  radioButtonNormalPointing_->SetChecked(true);
  groupBoxCustomCoordinates_->hide();
  // A hidden pointing group also means that no pointing choice is pending; SlewToTarget and
  // SetSlewButtonCaption both read it that way.
  groupBoxPointing_->hide();
  for (const char* name : catalog::CatalogNames) comboBoxCatalogName_->Items().Add(QVariant(QString::fromUtf8(name)));
  WireHandlers();
  SetClientSize(664, 451);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("MountSlew"));

  // 2. Theme; 3. refresh state.
  forms::ApplyFormTheme(*this);
  refreshEnabled_ = true;
  TrackCaptionLanguage(LanguageMarker);

  // 4. The coordinate boxes and the display's texts.
  maskedTextBoxTargetRA_->SetMask(QStringLiteral("00h00m00s"));
  maskedTextBoxTargetRA_->SetMaskMode(1);
  maskedTextBoxTargetRA_->SetText(QStringLiteral("00h00m00s"));
  maskedTextBoxTargetDec_->SetMask(QStringLiteral("#00°00’00”"));
  maskedTextBoxTargetDec_->SetMaskMode(1);
  maskedTextBoxTargetDec_->SetText(QStringLiteral("+00°00’00”"));
  texts_ = catalog::DisplayTexts{};

  // 5. What the last window had chosen.
  RestoreCatalogSelection();

  // 6., 7. The catalogue file.
  catalog_.CatalogLoaded = false;
  // OpenCatalog also returns true for a file that is cut short, since its objects up to the cut
  // can still be shown; that is why the success branch still has something to report.
  if (OpenCatalog()) {
    ReportIncompleteCatalogFile();
  } else {
    ReportCatalogFileFailure();
  }

  // 8. The refresh timer: one shot, re-armed after each tick.
  StartRefreshTick(
      kRefreshMs,
      [this] {
        // RefreshWindow catches its own display failures, so this outer handler sees only what
        // escapes from there, and keeps it from leaving the timer callback.
        try {
          RefreshWindow();
          Fundamentals::ClearFailure("Slew window refresh");
        } catch (...) {
          Fundamentals::LogFailure("Slew window refresh");
          // A failed tick changes nothing; the next one tries again.
        }
      },
      [this] { return refreshEnabled_; });
}

MountSlew::~MountSlew() = default;

MountSlew& MountSlew::Open() { return forms::ShowOrActivate<MountSlew>(Qt::WindowMinimized); }

void MountSlew::WireHandlers() {
  QObject::connect(buttonSlew_, &QPushButton::clicked, this, [this] { SlewToTarget(); });
  QObject::connect(buttonCatalogNumberPlus_, &QPushButton::clicked, this, [this] { CatalogNumberStep(true); });
  QObject::connect(buttonCatalogNumberMinus_, &QPushButton::clicked, this, [this] { CatalogNumberStep(false); });
  // The magnitude and third-value captions depend on the catalogue but are written only by
  // ApplyLanguage. Forgetting the caption language makes the next tick treat it as changed and
  // rewrite them for the new catalogue.
  comboBoxCatalogName_->SelectedIndexChanged.Add(
      [this](forms::ComboBox&, const forms::EventArgs&) { ForgetCaptionLanguage(); });
  // CheckedChanged is raised for the button being unchecked as well, so the handlers act only for
  // the one that has become checked.
  radioButtonStarCatalog_->CheckedChanged.Add([this](forms::RadioButton& button, const forms::EventArgs&) {
    if (button.IsChecked()) OnStarCatalogChecked();
  });
  radioButtonCustom_->CheckedChanged.Add([this](forms::RadioButton& button, const forms::EventArgs&) {
    if (button.IsChecked()) OnCustomChecked();
  });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { RestorePosition(); });
  // A cancelled close must leave the window working, so the clean-up is skipped then. A normal
  // close reaches CloseWindow from both events, and closed_ turns the second call into a no-op.
  AddFormClosing([this](forms::Form&, forms::FormClosingEventArgs& e) {
    if (!e.Cancel) CloseWindow();
  });
  // A form closed without its window (disposed) gets no FormClosing.
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { CloseWindow(); });
}

// Brings the remembered values into range before they reach the controls. The catalogue is settled
// first because the largest number depends on it: if that is 110, a remembered 500 becomes 110. On
// the program's first window, catalogue 0 and number 0 become catalogue 0 and number 1.
void MountSlew::RestoreCatalogSelection() {
  int catalog = RememberedCatalog;
  if (catalog < 0 || catalog >= catalog::kCatalogCount) catalog = 0;
  comboBoxCatalogName_->SetSelectedIndex(catalog);
  std::int32_t number = RememberedNumber;
  const std::int32_t largest = catalog::CatalogMaximumNumber(catalog);
  if (number < 1) number = 1;
  if (number > largest) number = largest;
  textBoxCatalogNumber_->SetText(QString::number(number));
}

// The number is judged against the catalogue just stored, not the raw combo box index, so the
// remembered pair belongs together even if that index had to be replaced.
void MountSlew::StoreCatalogSelection() {
  RememberedCatalog = catalog::RememberedCatalogOf(comboBoxCatalogName_->SelectedIndex());
  RememberedNumber = catalog::RememberedNumberOf(RememberedCatalog, textBoxCatalogNumber_->GetText().toStdString());
}

// Sets CatalogLoaded to match the outcome, and the rest of the window relies on that flag. False
// means the file could not be opened at all; a file cut short is logged but still returns true.
bool MountSlew::OpenCatalog() {
  try {
    if (catalogPath_) {
      catalog_.OpenPath(*catalogPath_);
    } else {
      catalog_.OpenCatalogFile();
    }
    catalog_.CatalogLoaded = true;
  } catch (const std::exception&) {
    catalog_.CatalogLoaded = false;
    Fundamentals::LogFailure(kCatalogFilePlace);
    return false;
  }
  if (catalog_.IsComplete()) {
    Fundamentals::ClearFailure(kCatalogFilePlace);
  } else {
    // No exception is in flight for a short file, so one is made here to give the log the path and
    // the two sizes.
    Fundamentals::LogFailure(kCatalogFilePlace, std::make_exception_ptr(std::runtime_error(
                                                    "'" + catalog_.Path() + "' holds " + std::to_string(catalog_.Size()) +
                                                    " of the " + std::to_string(catalog::kCompleteFileSize) +
                                                    " bytes of a complete catalogue file")));
  }
  return true;
}

// Hides the catalogue group and leaves CatalogLoaded false, so ticks compute no object and closing
// does not try to close the file. Selecting the star catalogue button again makes another attempt.
// The message comes last, after the window is in its final state.
void MountSlew::ReportCatalogFileFailure() {
  catalog_.CatalogLoaded = false;
  groupBoxStarCatalog_->hide();
  forms::ApplyFormTheme(*this);
  const bool chinese = IsChinese();
  Fundamentals::ShowMessage(ErrorCaption(chinese), ByLanguage(chinese, "Failed to load catalog file!", "无法载入星表文件！"));
}

void MountSlew::ReportIncompleteCatalogFile() {
  if (catalog_.IsComplete()) return;
  const bool chinese = IsChinese();
  Fundamentals::ShowMessage(ErrorCaption(chinese), ByLanguage(chinese, "Catalog file is incomplete!", "星表文件不完整！"));
}

// Does one of two jobs per tick: a language change takes the whole tick, and the object follows on
// the next. Without an open catalogue, or with an empty number box, the display stays as it is, so
// a user can clear the box and type a new number.
void MountSlew::RefreshWindow() {
  try {
    if (const auto language = TakeLanguageChange()) {
      ApplyLanguage(*language);
      return;
    }
    if (!catalog_.CatalogLoaded) return;
    const std::string text = textBoxCatalogNumber_->GetText().toStdString();
    if (text.empty()) return;
    const int catalog = comboBoxCatalogName_->SelectedIndex();
    const auto typed = catalog::ParseCatalogNumber(text);
    const auto number = catalog::RefreshCatalogNumber(catalog, text);
    if (!number) return;
    // Writes back only when the value really differs, so a valid entry is not rewritten under the
    // user's cursor on every tick. If 500 is typed and the usable number is 110, the box becomes
    // 110. This has to precede ShowCatalogObject, which reads the box again.
    if (typed && *typed != *number) textBoxCatalogNumber_->SetText(QString::number(*number));
    ShowCatalogObject();
    Fundamentals::ClearFailure("Slew window catalogue display");
  } catch (...) {
    Fundamentals::LogFailure("Slew window catalogue display");
    // Dropped: the display keeps what it showed.
  }
}

// Writes the design table's captions first, then those that depend on the catalogue as well as the
// language. It also updates texts_, which ShowCatalogObject uses to build the values, so captions
// and values change language together.
void MountSlew::ApplyLanguage(int language) {
  forms::WriteCaptions(captions_, language);
  const catalog::CatalogCaptions captions = catalog::CatalogCaptionsFor(comboBoxCatalogName_->SelectedIndex(), language);
  labelMagnitude_->SetText(Q(captions.Magnitude));
  labelMultiFunction_->SetText(Q(captions.MultiFunction));
  // Otherwise the previous catalogue's value would stand under the new caption until the next
  // object is shown.
  if (captions.ClearMultiFunctionValue) labelMultiFunctionValue_->SetText(QString());
  catalog::ApplyCaptions(captions, texts_);
  SetSlewButtonCaption();
}

void MountSlew::SetSlewButtonCaption() {
  // isHidden reports whether the group itself was hidden. isVisible would also be false while the
  // window is not on screen, and would then give the wrong caption.
  buttonSlew_->SetText((groupBoxPointing_->isHidden() ? kConfirmSlew : kConfirmPointingAndSlew).In(IsChinese() ? 1 : 0));
}

// Fills the value labels from one computed result and hands the same result to targetPlace_, so
// the place SlewToTarget sends matches the object on display. A field without a value leaves its
// label's text as it was.
void MountSlew::ShowCatalogObject() {
  const catalog::CatalogObjectDisplay display = catalog::ShowCatalogObject(
      catalog_, comboBoxCatalogName_->SelectedIndex(), textBoxCatalogNumber_->GetText().toStdString(), texts_,
      Fundamentals::CurrentAstronomyInputs(), astronomy_);
  auto put = [](forms::Label* label, const std::optional<std::string>& text) {
    if (text) label->SetText(Q(*text));
  };
  put(labelObjectNameValue_, display.Name);
  put(labelMagnitudeValue_, display.Magnitude);
  put(labelMultiFunctionValue_, display.MultiFunction);
  put(labelRightAscensionValue_, display.RightAscension);
  put(labelDeclinationValue_, display.Declination);
  put(labelAltitudeValue_, display.Altitude);
  put(labelAzimuthValue_, display.Azimuth);
  targetPlace_.Update(display);
}

// Changes only the text in the box; the next tick shows the new object. When no next number comes
// back, the box is left alone.
void MountSlew::CatalogNumberStep(bool up) {
  const std::string text = textBoxCatalogNumber_->GetText().toStdString();
  const auto next = up ? catalog::IncrementCatalogNumber(comboBoxCatalogName_->SelectedIndex(), text)
                       : catalog::DecrementCatalogNumber(text);
  if (next) textBoxCatalogNumber_->SetText(Q(*next));
}

void MountSlew::OnStarCatalogChecked() {
  // True when this call has to open the file, because an earlier attempt failed. It is kept in a
  // variable since OpenCatalog changes the flag, and the check for a short file at the end should
  // run only after a fresh opening.
  const bool opened = !catalog_.CatalogLoaded;
  if (opened && !OpenCatalog()) {
    ReportCatalogFileFailure();
    return;
  }
  groupBoxStarCatalog_->show();
  groupBoxCustomCoordinates_->hide();
  forms::ApplyFormTheme(*this);
  // Last: the message's loop may close the window.
  if (opened) ReportIncompleteCatalogFile();
}

// Only swaps the groups. The ticks go on updating the hidden catalogue group, so its values are
// current when the user switches back.
void MountSlew::OnCustomChecked() {
  groupBoxStarCatalog_->hide();
  groupBoxCustomCoordinates_->show();
  forms::ApplyFormTheme(*this);
}

// Parses both boxes before judging either, so one message can name both faults. The old commands
// are cleared first; a refused entry therefore cannot leave an earlier target's command behind.
// Any text the parser returns is written back to its box, even if the other coordinate is refused.
bool MountSlew::BuildCustomCommands() {
  rightAscensionCommand_.clear();
  declinationCommand_.clear();
  const catalog::CustomCoordinate ra =
      catalog::ParseCustomRightAscension(maskedTextBoxTargetRA_->GetText().toStdU16String());
  const catalog::CustomCoordinate dec =
      catalog::ParseCustomDeclination(maskedTextBoxTargetDec_->GetText().toStdU16String());
  if (ra.Text) maskedTextBoxTargetRA_->SetText(QString::fromStdU16String(*ra.Text));
  if (dec.Text) maskedTextBoxTargetDec_->SetText(QString::fromStdU16String(*dec.Text));
  if (ra.Command) rightAscensionCommand_ = *ra.Command;
  if (dec.Command) declinationCommand_ = *dec.Command;
  if (ra.Command && dec.Command) return true;
  const bool chinese = IsChinese();
  std::string message;
  if (!ra.Command && !dec.Command) {
    message = ByLanguage(chinese, "Invalid right ascension and declination coordinate!", "非法的赤经赤纬坐标！");
  } else if (!ra.Command) {
    message = ByLanguage(chinese, "Invalid right ascension coordinate!", "非法的赤经坐标！");
  } else {
    message = ByLanguage(chinese, "Invalid declination coordinate!", "非法的赤纬坐标！");
  }
  Fundamentals::ShowMessage(ErrorCaption(chinese), message);
  return false;
}

// Sends the two stored strings without computing them again, so a repeated call names exactly the
// same target. The caller must have filled both strings beforehand.
void MountSlew::QueueTargetCommands() {
  // The target's place is a parameter: these commands have no row in the table, and the mount answers "1".
  mount::QueueMountCommand(rightAscensionCommand_, mountcmd::kAcceptedReplyLength);
  mount::QueueMountCommand(declinationCommand_, mountcmd::kAcceptedReplyLength);
}

void MountSlew::SlewToTarget() {
  // The second press after the mount offered both pointing states: the first press's target, then the
  // chosen slew.
  if (!groupBoxPointing_->isHidden()) {
    // The stored strings are used instead of the current display, so changing the catalogue number
    // or the typed coordinates between the two presses does not change the target.
    QueueTargetCommands();
    mount::QueueMountCommand(mountcmd::SlewToTarget(radioButtonNormalPointing_->IsChecked()));
    // Hiding the group ends the pending choice. It comes before the caption call, which reads the
    // group's state, and makes the next press start with a new target.
    groupBoxPointing_->hide();
    SetSlewButtonCaption();
    return;
  }

  if (radioButtonCustom_->IsChecked()) {
    if (!BuildCustomCommands()) return;
  } else {
    // Only the place computed for the object on display is sent; without one (no refresh yet for this
    // catalogue and number, or "No Data") there is nothing to slew to.
    const int catalog = comboBoxCatalogName_->SelectedIndex();
    const auto number = catalog::ParseCatalogNumber(textBoxCatalogNumber_->GetText().toStdString());
    const auto target = number ? targetPlace_.TargetFor(catalog, *number) : std::nullopt;
    if (!target) return;
    rightAscensionCommand_ = mountcmd::SetTargetRightAscension(mountcmd::CentiArcseconds(target->RightAscension));
    declinationCommand_ = mountcmd::SetTargetDeclination(mountcmd::CentiArcseconds(target->Declination));
  }
  QueueTargetCommands();

  auto& status = SharedMountStatus();
  // The marker has to be stored before the query is queued. In the other order a fast reply could
  // be overwritten by the marker, and the loop below would wait out its limit and report failure.
  // Its value 9 lies outside the answers 0 to 2, so it cannot be mistaken for one.
  status.PointingQueryResult.store(kPointingCheckPending);
  mount::QueueMountCommand(mountcmd::CheckTargetPointing());
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(PointingCheckTimeoutMs.load());
  // Ends as soon as the marker has been replaced or the limit is reached, 2000 ms by default. The
  // steady clock keeps the limit right even if the system time is changed meanwhile.
  while (status.PointingQueryResult.load() == kPointingCheckPending &&
         std::chrono::steady_clock::now() - start < limit) {
    Fundamentals::WaitMilliseconds(1);
  }
  int answer = status.PointingQueryResult.load();
  // No answer in time counts as out of reach: a marker still at 9 becomes 0, the limit message is
  // shown and no slew is queued.
  if (answer == kPointingCheckPending) answer = 0;

  const bool chinese = IsChinese();
  // Created before the message box, so that it can tell afterwards whether the window still
  // exists; no member may be used after the switch without asking it.
  const forms::FormAlive alive(*this);
  switch (answer) {
    case 0:
      Fundamentals::ShowMessage(
          ErrorCaption(chinese),
          ByLanguage(chinese, "Slew failed. Target exceeds the limit!", "无法运动到指定位置, 目标已超出限位！"),
          kLimitMessageMs);
      break;
    case 1:
      // The target is sent a second time so that it directly precedes the slew command in this
      // window's sequence; true selects normal pointing, the only one possible here.
      QueueTargetCommands();
      mount::QueueMountCommand(mountcmd::SlewToTarget(true));
      break;
    case 2:
      // Queues no slew yet. Showing the group makes the next press take the branch at the top, and
      // the caption call below changes the button's text to match.
      groupBoxPointing_->show();
      break;
    default:
      break;
  }
  // The limit box may have been open while the window closed.
  if (alive) SetSlewButtonCaption();
}

// Runs its work once, whichever closing event arrives first. Clearing refreshEnabled_ at the start
// keeps a tick from being re-armed during the clean-up.
void MountSlew::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  refreshEnabled_ = false;
  try {
    StoreCatalogSelection();
    SavePosition();
    Fundamentals::ClearFailure("Slew window position save");
  } catch (...) {
    Fundamentals::LogFailure("Slew window position save");
  }
  // A separate try block, so that a failure while saving the selection or position still lets the
  // timer stop and the catalogue close.
  try {
    StopRefreshTick();
    // The tick is stopped first because its work reads the catalogue. After a failed opening there
    // is nothing to close.
    if (catalog_.CatalogLoaded) catalog_.Close();
    Fundamentals::ClearFailure("Slew window catalogue close");
  } catch (...) {
    Fundamentals::LogFailure("Slew window catalogue close");
  }
}

}  // namespace astrovane
