/*
 * Shows modeless forms and records which one is open for each kind. ShowOrActivate asks Find first
 * and brings a found window back; otherwise it makes one, records it with Keep and shows it with
 * ShowModeless. Keep comes before ShowModeless so that its closing handler is added ahead of the
 * one that releases the form. The records and factories live in function-local maps without
 * locking.
 */
#include "forms/ModelessWindows.h"

#include <map>

#include <QPointer>

#include "forms/FormHostWindow.h"
#include "forms/WindowLife.h"

namespace astrovane::forms {

void BringBack(Form& window, Qt::WindowStates restoreFrom) {
  if (FormHostWindow* host = window.HostWindow()) {
    // Only the named states are cleared: a window both minimized and maximized, restored from
    // minimized, comes back maximized.
    if (restoreFrom) host->setWindowState(host->windowState() & ~restoreFrom);
    host->show();
    host->raise();
    host->activateWindow();
  }
}

void BringToFront(Form& form) {
  form.SetWindowState(FormWindowState::Normal);
  form.ApplyToHost();
  form.EnsureHostWindow();
  // ApplyToHost gave the host the normal state already.
  BringBack(form, {});
}

void ShowModeless(Form& form, std::function<void()> onClosed) {
  // Only windows shown this way free themselves: the gallery and the tests own the ones they make.
  form.AddFormClosed([onClosed = std::move(onClosed)](Form& closed, const FormClosedEventArgs&) {
    if (onClosed) onClosed();
    ReleaseLater(&closed);
  });
  form.EnsureHostWindow();
  if (QWidget* host = form.HostWindow()) host->show();
}

namespace OpenWindows {
namespace {

struct Entry {
  // Turns null when the form is destroyed without closing, so Find never returns a dangling
  // pointer.
  QPointer<Form> window;
  EventToken closedToken{};
};

// UI thread only, like the windows themselves.
std::map<std::string, Entry>& Kept() {
  static std::map<std::string, Entry> kept;
  return kept;
}

std::map<std::string, Factory>& Factories() {
  static std::map<std::string, Factory> factories;
  return factories;
}

}  // namespace

// Drops a stale entry as it meets one, so a null result also means the kind has no record left.
Form* Find(const std::string& kind) {
  auto& kept = Kept();
  const auto found = kept.find(kind);
  if (found == kept.end()) return nullptr;
  Form* window = found->second.window.data();
  if (!window || window->IsClosed()) {
    kept.erase(found);
    return nullptr;
  }
  return window;
}

void Keep(const std::string& kind, Form& form) {
  Entry& entry = Kept()[kind];
  if (entry.window.data() == &form) return;
  // Without this, each replaced window would keep a handler that no longer has a purpose.
  if (entry.window) entry.window->FormClosed.Remove(entry.closedToken);
  entry.window = &form;
  // Closing ends the window's count at once, before any other closing work, so a restarted tab or
  // a late refresh finds the kind free.
  entry.closedToken = form.AddFormClosed([kind, window = &form](Form&, const FormClosedEventArgs&) {
    auto& kept = Kept();
    const auto found = kept.find(kind);
    // The kind may have passed to another window since; only this window's own entry is erased.
    if (found != kept.end() && found->second.window.data() == window) kept.erase(found);
  });
}

Form* ShowOrActivate(const std::string& kind, const Factory& make, std::optional<Qt::WindowStates> restoreFrom) {
  if (Form* open = Find(kind)) {
    if (restoreFrom) {
      BringBack(*open, *restoreFrom);
    } else {
      BringToFront(*open);
    }
    return open;
  }
  Form* window = make ? make() : nullptr;
  if (!window) return nullptr;
  // Does nothing when the form's constructor has already kept itself under this kind.
  Keep(kind, *window);
  ShowModeless(*window);
  return window;
}

void Close(const std::string& kind) {
  if (Form* open = Find(kind)) open->Close();
}

void SetFactory(const std::string& kind, Factory factory) {
  if (factory) {
    Factories()[kind] = std::move(factory);
  } else {
    Factories().erase(kind);
  }
}

Factory FactoryOf(const std::string& kind) {
  const auto found = Factories().find(kind);
  return found == Factories().end() ? Factory{} : found->second;
}

}  // namespace OpenWindows

void StartRefreshTimer(QTimer& timer, const QObject& context, int intervalMs, std::function<void()> tick,
                       std::function<bool()> again) {
  timer.setSingleShot(true);
  timer.setInterval(intervalMs);
  // Call this once per timer, since each call adds another connection. The timer must survive
  // tick, which runs before it is started again. The interval counts from the end of a tick: 1000
  // ms with a 200 ms tick means starts about 1200 ms apart.
  QObject::connect(&timer, &QTimer::timeout, &context,
                   [&timer, tick = std::move(tick), again = std::move(again)] {
                     tick();
                     if (again()) timer.start();
                   });
  timer.start();
}

}  // namespace astrovane::forms
