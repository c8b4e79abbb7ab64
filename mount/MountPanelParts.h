#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <QString>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/relay/MountDomeRelay.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/TextBox.h"
#include "forms/WindowHelpers.h"
#include "platform/Clock.h"

// What the parts of the Mount tab share: the texts of the relay, the language now, the command queue,
// the program clock, the guard times and the tab's colours. Only the tab's part files (and the manual
// motion they share) include this.
namespace astrovane::mount::panel {

// How long the refresh leaves a control alone after the user touched it.
constexpr std::int64_t kFollowGuardMs = 2011;
constexpr std::int64_t kNeverMs = std::numeric_limits<std::int64_t>::max();

inline QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Queues a command for the relay with the reply length of its row in the command table (throws for a
// command without one).
inline void Queue(const std::string& command) {
  MountDomeRelay::QueueMountCommand(command, mountcmd::FixedReplyLength(command));
}
// The same for a command with parameters, which has no row in the table: the caller gives the length.
inline void Queue(const std::string& command, int replyLength) {
  MountDomeRelay::QueueMountCommand(command, replyLength);
}

inline std::int64_t Now() { return CurrentJulianMilliseconds(); }

// The relay's display text of a slot, when it has one.
inline std::optional<QString> DisplayText(MountText slot) {
  const auto text = SharedMountStatus().DisplayStrings.Get(slot);
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

inline void SetTextIfChanged(forms::TextBox& box, const QString& text) {
  if (box.GetText() != text) box.SetText(text);
}

inline void SetButtonText(forms::Button& button, const QString& text) {
  if (button.GetText() != text) {
    button.SetText(text);
    button.UpdateContent();
  }
}

// The centering rate and hemisphere lists show the mount's value, except while the user has one open
// and for a guard time after it closed, so the refresh does not overwrite a choice being made.
inline void StopFollowingMount(bool& follow, std::int64_t& dropDownTime) {
  follow = false;
  dropDownTime = kNeverMs;
}
inline void FollowMountAfterGuard(bool& follow, std::int64_t dropDownTime, std::int64_t now) {
  if (!follow && now - dropDownTime >= kFollowGuardMs) follow = true;
}

// The tab's colours on every control of the tab (again at each refresh pass).
inline void ApplyColorsToControls(QWidget& tab) {
  for (QObject* child : tab.children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) Fundamentals::ApplyColors(widget);
  }
}

// The tab's theme and colours (again when a window opens from it).
inline void ApplyTabTheme(forms::Form& tab) {
  forms::ApplyFormTheme(tab);
  ApplyColorsToControls(tab);
}

}  // namespace astrovane::mount::panel
