#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <QPointer>
#include <QTimer>

#include "core/ui/UiBridge.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/Label.h"

namespace astrovane::app {

// The program's message box: one line of text with a single OK (a message) or OK and Cancel (a
// question), closing itself after a countdown when the request asks for one. Everything it shows comes
// from the request it was made for: a countdown or a button choice of an earlier box never carries over.
class ShowHint : public forms::Form {
 public:
  explicit ShowHint(const ui::MessageBoxRequest& request);
  ~ShowHint() override;

  // How the box closed: kAnswerOk, kAnswerCancel, or kAnswerNone (title bar, countdown, not closed).
  int Result() const { return result_; }
  bool IsOpen() const { return isOpen_; }
  long long CountdownRemaining() const { return countdownRemaining_; }

  // The clock of the countdown, in milliseconds; tests drive it.
  static std::function<std::int64_t()>& CountdownClock();

  // The layout for the label's current text (run when the text changes and after each countdown tick).
  void FitToText();
  // Closes the box as unanswered (its question was answered elsewhere); nothing when it is closed.
  void Withdraw();

 private:
  void OnCountdownElapsed();
  void RefreshCountdown();
  void CloseWith(int result);
  // The buttons' captions of a language.
  void ApplyLanguage(int language);

  static const forms::DesignerControl kLayout[];

  std::vector<forms::BoundRow> captions_;
  forms::Label* hint_ = nullptr;
  forms::Button* buttonMiddleOK_ = nullptr;
  forms::Button* buttonOK_ = nullptr;
  forms::Button* buttonCancel_ = nullptr;
  QTimer countdownTimer_;
  int countdownMs_ = 0;
  std::int64_t countdownStart_ = 0;
  long long countdownRemaining_ = 0;
  // The language the countdown refresh last wrote the captions in; each box keeps its own, since a
  // box may open while another counts down.
  std::atomic<int> captionLanguage_{99};
  int result_ = ui::kAnswerNone;
  bool isOpen_ = false;
};

// The UI bridge of the windowed program: the layer's posting and thread test, with ShowHint as the box.
class AppUiBridge;

// Installs the bridge that shows ShowHint (after the window layer is set up).
void InstallMessageBox();

namespace current {
// The Main tab of the open main window: the message box's owner. UI thread only.
forms::Form* MainPanelForm();
void SetMainPanelForm(forms::Form* panel);
}  // namespace current

}  // namespace astrovane::app
