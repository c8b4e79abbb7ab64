/*
 * Shows a message or question as a modal box and hands the answer back as an int. AppUiBridge
 * makes a ShowHint on the stack for each request, runs it through Run and reads Result afterwards.
 * The buttons, the countdown and Withdraw end in CloseWith, which stores the answer before
 * closing. The box, its timer and the flag guarding a withdrawal belong to the UI thread, so an
 * answer from elsewhere is posted there first.
 */
#include "app/ShowHint.h"

#include <QFontMetricsF>

#include "app/ConnectionSettingsLogic.h"
#include "app/WindowTexts.h"
#include "core/ProgramState.h"
#include "forms/CaptionLanguage.h"
#include "forms/DesignerLayout.h"
#include "forms/QtUiBridge.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowHelpers.h"
#include "platform/Clock.h"

namespace astrovane::app {
namespace {

// Only the starting width: the constructor's FitToText call replaces it with one computed from the
// text.
constexpr int kDesignWidth = 804;
constexpr int kDesignHeight = 121;
constexpr int kButtonWidth = 90;

// The QPointer turns null when the panel is destroyed, so a stale owner is never handed out.
QPointer<forms::Form>& MainPanelSlot() {
  static QPointer<forms::Form> panel;
  return panel;
}

}  // namespace

using forms::Row;
using texts::kCancelCaption;
using texts::kOkCaption;

// The box's title and text are the request's; the single OK shows the countdown while one runs.
const forms::DesignerControl ShowHint::kLayout[] = {
    Row<&ShowHint::hint_>("Hint", 30, 30, 747, 21),
    Row<&ShowHint::buttonMiddleOK_>("buttonMiddleOK", 357, 80, kButtonWidth, 30, kOkCaption[0], kOkCaption[1]),
    Row<&ShowHint::buttonOK_>("buttonOK", 223, 80, kButtonWidth, 30, kOkCaption[0], kOkCaption[1]),
    Row<&ShowHint::buttonCancel_>("buttonCancel", 491, 80, kButtonWidth, 30, kCancelCaption[0], kCancelCaption[1]),
};

namespace current {
forms::Form* MainPanelForm() { return MainPanelSlot(); }
void SetMainPanelForm(forms::Form* panel) { MainPanelSlot() = panel; }
}  // namespace current

// Returns a reference so that the clock can be replaced. Start and ticks must read the same clock,
// so replace it before a box is made.
std::function<std::int64_t()>& ShowHint::CountdownClock() {
  // The program's steady clock, which tests drive.
  static std::function<std::int64_t()> clock = [] { return SteadyMilliseconds(); };
  return clock;
}

ShowHint::ShowHint(const ui::MessageBoxRequest& request) {
  forms::DesignerLayoutBuilder layout(*this);
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  hint_->setWordWrap(false);
  SetClientSize(kDesignWidth, kDesignHeight);
  SetFormBorderStyle(forms::FormBorderStyle::FixedSingle);
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  setObjectName(QStringLiteral("ShowHint"));
  SetShowIcon(true);
  SetStartPosition(forms::FormStartPosition::CenterScreen);
  SetTopMost(true);
  // Connected before the text is set below. That first fit still sees the buttons' initial
  // visibility, which is why FitToText is called again once the right buttons are shown.
  hint_->TextChanged.Add([this](forms::Label&, const forms::EventArgs&) { FitToText(); });
  QObject::connect(buttonMiddleOK_, &QAbstractButton::clicked, this, [this] { CloseWith(ui::kAnswerOk); });
  QObject::connect(buttonOK_, &QAbstractButton::clicked, this, [this] { CloseWith(ui::kAnswerOk); });
  QObject::connect(buttonCancel_, &QAbstractButton::clicked, this, [this] { CloseWith(ui::kAnswerCancel); });
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) {
    isOpen_ = false;
    countdownTimer_.stop();
  });
  forms::ApplyFormTheme(*this);

  isOpen_ = true;
  forms::ForgetCaptionLanguage(captionLanguage_);
  hint_->SetText(QString::fromStdString(request.text));
  SetText(QString::fromStdString(request.caption));
  ApplyLanguage(Fundamentals::LanguageIndex.load());
  buttonOK_->setVisible(request.question);
  buttonCancel_->setVisible(request.question);
  buttonMiddleOK_->setVisible(!request.question);
  SetAcceptButton(request.question ? buttonOK_ : buttonMiddleOK_);
  FitToText();
  SetWindowState(forms::FormWindowState::Normal);

  countdownMs_ = request.countdownMs;
  // Zero or a negative value means no countdown: the timer is never started and the box waits for
  // the user.
  if (countdownMs_ >= 1) {
    countdownStart_ = CountdownClock()();
    // Single shot: OnCountdownElapsed re-arms it after its work, so ticks cannot pile up behind a
    // slow one.
    countdownTimer_.setSingleShot(true);
    countdownTimer_.setInterval(100);
    QObject::connect(&countdownTimer_, &QTimer::timeout, this, [this] { OnCountdownElapsed(); });
    countdownTimer_.start();
  }
}

ShowHint::~ShowHint() { countdownTimer_.stop(); }

void ShowHint::ApplyLanguage(int language) { forms::WriteCaptions(captions_, language); }

// Sizes the box by the widest line of the text, since the label does not wrap, and moves the
// buttons to match. Only x positions change; each button keeps its y.
void ShowHint::FitToText() {
  if (!hint_ || !buttonMiddleOK_ || !buttonOK_ || !buttonCancel_) return;
  const QFontMetricsF metrics(hint_->font());
  double textWidth = 0.0;
  for (const QString& line : hint_->text().split(QLatin1Char('\n'))) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  // Visibility as set, even before the box is shown.
  const bool middle = !buttonMiddleOK_->isHidden();
  const bool pair = !buttonOK_->isHidden() && !buttonCancel_->isHidden();
  const HintLayout layout = ComputeHintLayout(textWidth, middle, pair, buttonMiddleOK_->width());
  // The box is not resizable, so its height stays the design height.
  SetClientSize(layout.width, kDesignHeight);
  hint_->setGeometry(30, 30, layout.labelWidth, 21);
  buttonOK_->move(layout.okX, buttonOK_->y());
  buttonCancel_->move(layout.cancelX, buttonCancel_->y());
  buttonMiddleOK_->move(layout.middleOkX, buttonMiddleOK_->y());
}

// Time left comes from the clock, not from counting ticks, so late ticks do not stretch the
// countdown. With 250 ms and ticks at 100, 200 and 300, it gives 150, 50 and -50, and the third
// tick closes the box unanswered. Exactly 0 still waits for one more tick.
void ShowHint::OnCountdownElapsed() {
  const std::int64_t remaining = countdownMs_ - (CountdownClock()() - countdownStart_);
  countdownRemaining_ = remaining;
  if (remaining < 0) {
    CloseWith(ui::kAnswerNone);
    return;
  }
  RefreshCountdown();
  if (isOpen_) countdownTimer_.start();
}

void ShowHint::RefreshCountdown() {
  const int language = Fundamentals::LanguageIndex.load();
  // Captions go first: they include the plain OK text of the middle button, which would otherwise
  // overwrite the countdown text set next.
  if (forms::TakeLanguageChange(captionLanguage_, language)) ApplyLanguage(language);
  buttonMiddleOK_->SetText(QString::fromStdString(texts::CountdownOkText(countdownRemaining_, language)));
  FitToText();
}

void ShowHint::Withdraw() { CloseWith(ui::kAnswerNone); }

// Once the box has closed, later calls leave the stored answer alone. Closing by the title bar
// does not pass through here, so the result stays kAnswerNone.
void ShowHint::CloseWith(int result) {
  if (!isOpen_) return;
  result_ = result;
  // Whatever ends the box ends its countdown with it.
  countdownTimer_.stop();
  Close();
}

// ---------------------------------------------------------------- the bridge

class AppUiBridge : public forms::QtUiBridge {
 public:
  int ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) override {
    ShowHint box(request);
    return Run(box);
  }

  int ShowQuestionOnUiThread(const std::shared_ptr<ui::Question>& question) override {
    ShowHint box(question->Request());
    // A question answered elsewhere (a stop made the slew it asked about moot) takes its box away, so
    // nobody answers what no longer matters. Only the UI thread reads or clears the flag.
    auto showing = std::make_shared<bool>(true);
    // The handler may run on another thread, so it only posts. The posted call tests the shared
    // flag before it touches the raw box pointer.
    question->OnAnswered([showing, shown = &box] {
      forms::UiDispatcher::Post([showing, shown] {
        if (*showing) shown->Withdraw();
      });
    });
    // Declared after the box, so it is destroyed first, on a normal return or an exception. A
    // withdrawal still queued then finds the flag false and leaves the destroyed box alone.
    struct Unwatch {
      const std::shared_ptr<ui::Question>& question;
      std::shared_ptr<bool>& showing;
      ~Unwatch() {
        *showing = false;
        question->OnAnswered(nullptr);
      }
    } unwatch{question, showing};
    return Run(box);
  }

 private:
  static int Run(ShowHint& box) {
    // Modal to the main window while its Main tab is open.
    forms::Form* owner = current::MainPanelForm();
    if (owner && owner->IsDisposed()) owner = nullptr;
    // The panel only tells that the Main tab is open; the main form is the owner when there is
    // one, otherwise the panel itself. With no panel the box has no owner.
    if (owner && forms::Form::MainForm()) owner = forms::Form::MainForm();
    try {
      forms::Form::ShowDialog(box, owner);
    } catch (...) {
      if (!box.IsDisposed()) box.Dispose();
      throw;
    }
    // Read before Dispose, while the box is still intact.
    const int result = box.Result();
    if (!box.IsDisposed()) box.Dispose();
    return result;
  }
};

void InstallMessageBox() { ui::InstallUiBridge(std::make_shared<AppUiBridge>()); }

}  // namespace astrovane::app
