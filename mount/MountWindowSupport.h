#pragma once
#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/ModelessWindows.h"
#include "forms/SingleWindow.h"

// What the mount windows opened from the Mount tab share: the query with wait on the shared mount
// status, the texts of the current language, and the frame of a window (layout, refresh tick, position
// memory, closing).
namespace astrovane::mount {

// How long a query waits for the relay to fill its field; tests shorten them.
struct MountQueryTimeouts {
  std::atomic<int> queryMs{2000};
  std::atomic<int> pointingModelMs{5000};
  std::atomic<int> refreshMs{100};  // the windows' refresh tick
};
MountQueryTimeouts& QueryTimeouts();

// Queues a command of a window for the relay (no reply comes back), with the reply length of its row
// in the command table (mountcmd::FixedReplyLength; throws for a command without one).
void QueueMountCommand(const std::string& command);
// The same for a command with parameters, which has no row in the table: the caller gives the length.
void QueueMountCommand(const std::string& command, int replyLength);
// A stand-in for the relay (the gallery answers the windows' queries with it); empty in the program.
inline std::function<void(const std::string& command, int replyLength)> CommandSinkForTesting;

// The query with wait: the caller has put its sentinels into the fields; this queues the query (none
// when empty: the caller queued its own) with the reply length of its row in the command table and
// waits in 1 ms steps until filled() holds or timeoutMs have passed. True when filled in time. It
// blocks the calling (UI) thread, as the windows' reads do.
bool QueryWithWait(const std::string& command, const std::function<bool()>& filled, int timeoutMs);

// Asks with OK and Cancel on the UI thread and returns the answer (Cancel when no box could be shown).
int AskOkCancel(const std::string& caption, const std::string& text);


// The frame of a mount window: a single window (its kind is its name, its position kept under
// "Form<name>X"/"Form<name>Y") built from its design table and themed, whose refresh tick writes the
// captions when the language changed and then the live texts. The position is restored on Load and
// saved when it closes; captionLanguage is the static of the concrete class (the frame follows it).
class MountWindow : public forms::SingleWindow {
 public:
  MountWindow(const char* name, std::atomic<int>& captionLanguage);
  ~MountWindow() override;

  // Runs one refresh tick now (the gallery's pictures are taken before the first tick).
  void RefreshNow() { RefreshWindow(); }

 protected:
  // The first step of the concrete class's constructor: builds its design table, each row's control
  // into the window's field that the row names.
  template <typename W>
  void BuildLayout(std::span<const forms::DesignerControl> layout, W& window) {
    forms::DesignerLayoutBuilder builder(*this);
    builder.Build(layout, window);
    captions_ = builder.BoundRows();
  }
  // Starts the refresh timer; the constructor of the concrete class calls it when its own start-up work
  // is done.
  void StartRefresh();
  // One tick: the captions when the language changed, then the live texts.
  virtual void RefreshWindow();
  // The captions of a language (1 Chinese, any other English): those of the design table; a window
  // whose captions also follow a state writes those after them.
  virtual void ApplyLanguage(int language);
  virtual void WriteLiveTexts() {}
  // After the frame's own closing work (open flag, position, timer).
  virtual void OnWindowClosed() {}
  // The window's theme step and its colour pass.
  void ApplyTheme();

 private:
  void WindowClosed();

  // The design table's rows with their controls, for the captions.
  std::vector<forms::BoundRow> captions_;
};

}  // namespace astrovane::mount
