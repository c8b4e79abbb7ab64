#pragma once
#include <functional>
#include <optional>
#include <string>

#include <QTimer>

#include "forms/Form.h"

// What the modeless windows of every window library share: the one record of which window of a kind
// is open, bringing an open window back, showing a new one that is freed once closed, and the refresh
// timer that re-arms itself after each tick.
namespace astrovane::forms {

// Takes a shown window out of the states in restoreFrom (the others stay), shows it and brings it to the
// front. Nothing when it has no host window.
void BringBack(Form& window, Qt::WindowStates restoreFrom);
// Puts the form back to its normal state (its own property as well, so a later ApplyToHost keeps it),
// shows it in its window and brings it to the front.
void BringToFront(Form& form);

// Shows the form in its own window, modeless and without owner; once it has closed, onClosed runs and the
// form is released (ReleaseLater: freed when no handler can be using it any more).
void ShowModeless(Form& form, std::function<void()> onClosed = {});

// Which window of a kind is open: kept here and nowhere else. A kind is a name (a window class's
// designer name); at most one window of a kind is open at a time. A window counts as open from the
// moment it is kept (its constructor, or the opener) until its FormClosed, or until it is destroyed.
namespace OpenWindows {

using Factory = std::function<Form*()>;

// The open window of the kind, else null.
Form* Find(const std::string& kind);
inline bool IsOpen(const std::string& kind) { return Find(kind) != nullptr; }
// Keeps form as the kind's open window until it closes (a window kept before under the kind is no
// longer counted). Keeping the same form again changes nothing.
void Keep(const std::string& kind, Form& form);
// The kind's open window brought to the front (to the normal state; or, with restoreFrom, only out of
// those states), else a new window from make, kept and shown modeless. Null when make gives none.
Form* ShowOrActivate(const std::string& kind, const Factory& make,
                     std::optional<Qt::WindowStates> restoreFrom = std::nullopt);
// Closes the kind's open window, if any.
void Close(const std::string& kind);

// How another window library makes a window of a kind that a window here opens by name (the Mount tab
// opens two windows of the application); tests put stand-ins here. An empty factory removes it.
void SetFactory(const std::string& kind, Factory factory);
// The factory set for the kind, else empty.
Factory FactoryOf(const std::string& kind);

}  // namespace OpenWindows

// The open window of class W (kind W::kWindowKind), else null.
template <class W>
W* OpenWindowOf() {
  return dynamic_cast<W*>(OpenWindows::Find(W::kWindowKind));
}

// The open window of class W brought to the front, else a new one shown.
template <class W>
W& ShowOrActivate(std::optional<Qt::WindowStates> restoreFrom = std::nullopt) {
  return *static_cast<W*>(OpenWindows::ShowOrActivate(W::kWindowKind, [] { return new W(); }, restoreFrom));
}

// A one-shot timer: tick runs intervalMs after each start (on context's thread, and never once context
// is gone), and the timer starts again after the tick while again() holds. Ticks never overlap.
void StartRefreshTimer(QTimer& timer, const QObject& context, int intervalMs, std::function<void()> tick,
                       std::function<bool()> again);

}  // namespace astrovane::forms
