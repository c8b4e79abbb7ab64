/*
 * Sends the mount windows' commands to the relay, waits for replies to turn up in shared status
 * fields, and runs the common life of a window. A concrete window builds its layout in its
 * constructor and then calls StartRefresh; from there each tick takes up a language change and
 * rewrites the live texts. Closing saves the position, calls the window's own closing hook and
 * finally stops the tick.
 */
#include "mount/MountWindowSupport.h"

#include <chrono>

#include "core/FailureLog.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/relay/MountDomeRelay.h"
#include "core/ui/UiBridge.h"
#include "forms/WindowHelpers.h"

namespace astrovane::mount {

// One instance, made on first use, serves all callers; StartRefresh reads refreshMs just once, so
// a later change leaves a running tick alone.
MountQueryTimeouts& QueryTimeouts() {
  static MountQueryTimeouts timeouts;
  return timeouts;
}

void QueueMountCommand(const std::string& command, int replyLength) {
  if (CommandSinkForTesting) {
    CommandSinkForTesting(command, replyLength);
    return;
  }
  MountDomeRelay::QueueMountCommand(command, replyLength);
}

void QueueMountCommand(const std::string& command) { QueueMountCommand(command, mountcmd::FixedReplyLength(command)); }

bool QueryWithWait(const std::string& command, const std::function<bool()>& filled, int timeoutMs) {
  if (!command.empty()) QueueMountCommand(command);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The condition is tested before the clock, so even a timeout of 0 gets one look at the
    // fields.
    if (filled()) return true;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) return false;
    Fundamentals::WaitMilliseconds(1);
  }
}

int AskOkCancel(const std::string& caption, const std::string& text) {
  auto question = Fundamentals::AskQuestion(caption, text);
  return question ? question->TryGet().value_or(ui::kAnswerCancel) : ui::kAnswerCancel;
}

MountWindow::MountWindow(const char* name, std::atomic<int>& captionLanguage)
    : forms::SingleWindow(name, std::string("Form") + name + "X", std::string("Form") + name + "Y") {
  TrackCaptionLanguage(captionLanguage);
  setObjectName(QString::fromUtf8(name));
  SetShowIcon(true);
  AddFormClosed([this](forms::Form&, const forms::FormClosedEventArgs&) { WindowClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { RestorePosition(); });
}

MountWindow::~MountWindow() = default;

void MountWindow::StartRefresh() {
  ForgetCaptionLanguage();
  // The place is captured by value because the tick runs long after this function has returned.
  StartRefreshTick(QueryTimeouts().refreshMs.load(), [this, place = Kind() + " window refresh"] {
    try {
      RefreshWindow();
      Fundamentals::ClearFailure(place);
    } catch (...) {
      Fundamentals::LogFailure(place);
      // A failed tick changes nothing; the next one tries again.
    }
  });
}

void MountWindow::ApplyTheme() { forms::ApplyFormTheme(*this); }

void MountWindow::RefreshWindow() {
  // Captions go first: a control that shows a live text would otherwise keep its design caption
  // until the next tick.
  if (const auto language = TakeLanguageChange()) ApplyLanguage(*language);
  WriteLiveTexts();
}

void MountWindow::ApplyLanguage(int language) { forms::WriteCaptions(captions_, language); }

void MountWindow::WindowClosed() {
  // Each window logs under places of its own, so one window's success does not clear another's failure.
  const std::string positionPlace = Kind() + " window position save";
  // Separate try blocks let OnWindowClosed and StopRefreshTick run even when saving the position
  // fails.
  try {
    SavePosition();
    Fundamentals::ClearFailure(positionPlace);
  } catch (...) {
    Fundamentals::LogFailure(positionPlace);
  }
  const std::string closePlace = Kind() + " window close";
  try {
    OnWindowClosed();
    Fundamentals::ClearFailure(closePlace);
  } catch (...) {
    Fundamentals::LogFailure(closePlace);
  }
  StopRefreshTick();
}

}  // namespace astrovane::mount
