/*
 * Offers the mount's zero-position actions as buttons that queue a command and close the window.
 * The constructor builds the layout, connects the buttons and starts a tick whose one task is to
 * rewrite the captions after a language change. A zero search also leaves its start time and a
 * pending flag in the shared mount status, where they outlast the window.
 */
#include "mount/MountZeroPosition.h"

#include "core/FailureLog.h"
#include "core/ProgramState.h"
#include "core/commands/MountCommands.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/ModelessWindows.h"
#include "forms/WindowHelpers.h"
#include "platform/Clock.h"

namespace astrovane {

using forms::Row;

namespace {
// Milliseconds between language checks; independent of QueryTimeouts().refreshMs, so shortening
// that one does not speed up this window.
constexpr int kRefreshMs = 100;
}  // namespace

const forms::DesignerControl MountZeroPosition::kLayout[] = {
    forms::TitleRow("Zero Position", "零位"),
    Row<&MountZeroPosition::buttonGoto_>("buttonGoto", 10, 20, 280, 32, "Goto Zero Position", "返回零位"),
    Row<&MountZeroPosition::buttonSetCurrent_>("buttonSetCurrent", 10, 70, 280, 32,
                                               "Set Current Position as Zero Position", "设置当前位置为零点"),
    Row<&MountZeroPosition::buttonSearchZero_>("buttonSearchZero", 10, 120, 280, 32, "Search Zero Position",
                                               "自动搜索零位"),
};

MountZeroPosition::MountZeroPosition()
    : forms::SingleWindow(kWindowKind, "FormMountZeroPositionX", "FormMountZeroPositionY") {
  forms::DesignerLayoutBuilder layout(*this);
  // Build fills the button pointers, which are null until then, so it has to precede the
  // connections and setVisible below.
  layout.Build(kLayout, *this);
  captions_ = layout.BoundRows();
  SetClientSize(304, 171);
  SetMaximizeBox(false);
  setObjectName(QStringLiteral("MountZeroPosition"));
  // The design title, until the first refresh writes the title of the language.
  SetText(QStringLiteral("ZeroPosition"));
  QObject::connect(buttonGoto_, &QPushButton::clicked, this, [this] { QueueAndClose(mountcmd::GotoZeroPosition()); });
  QObject::connect(buttonSetCurrent_, &QPushButton::clicked, this, [this] { QueueAndClose(mountcmd::SetZeroPosition()); });
  QObject::connect(buttonSearchZero_, &QPushButton::clicked, this, [this] {
    // Queued first: if this throws, no search is marked as pending. The start time then goes in
    // before the flag, so a thread that sees the flag set does not read the start of an earlier
    // search.
    mount::QueueMountCommand(mountcmd::SearchZeroPosition());
    SharedMountStatus().ZeroSearchStart.store(CurrentJulianMilliseconds());
    SharedMountStatus().ZeroSearchPending.store(true);
    Close();
  });
  FormClosed.Add([this](forms::Form&, const forms::FormClosedEventArgs&) { OnFormClosed(); });
  Load.Add([this](forms::Form&, const forms::EventArgs&) { RestorePosition(); });

  forms::ApplyFormTheme(*this);
  TrackCaptionLanguage(AppliedLanguage);
  // Decided once: a mount identified later does not change this window.
  buttonSearchZero_->setVisible(SharedMountStatus().CanSearchZero.load());

  StartRefreshTick(kRefreshMs, [this] { RefreshTexts(); });
}

MountZeroPosition::~MountZeroPosition() = default;

MountZeroPosition& MountZeroPosition::Open() {
  // The same states as this window's row in MountWindowOpeners.cpp; change both together.
  return forms::ShowOrActivate<MountZeroPosition>(Qt::WindowMinimized | Qt::WindowMaximized);
}

void MountZeroPosition::RefreshTexts() {
  try {
    const auto language = TakeLanguageChange();
    // Leaves before ClearFailure, so a logged failure stands until captions have really been
    // written.
    if (!language) return;
    forms::WriteCaptions(captions_, *language);
    Fundamentals::ClearFailure("Zero position window texts");
  } catch (...) {
    Fundamentals::LogFailure("Zero position window texts");
    // Texts stay as they were; the next language change tries again.
  }
}

void MountZeroPosition::QueueAndClose(const std::string& command) {
  // The window closes only after the command was queued; an exception here leaves it open.
  mount::QueueMountCommand(command);
  Close();
}

void MountZeroPosition::OnFormClosed() {
  try {
    SavePosition();
    StopRefreshTick();
    Fundamentals::ClearFailure("Zero position window close");
  } catch (...) {
    Fundamentals::LogFailure("Zero position window close");
  }
}

}  // namespace astrovane
