#include "forms/ModelessWindows.h"

#include "forms/FormHostWindow.h"

namespace astrovane::forms {

void BringBack(Form& window, Qt::WindowStates restoreFrom) {
  if (FormHostWindow* host = window.HostWindow()) {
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
    closed.deleteLater();
  });
  form.EnsureHostWindow();
  if (QWidget* host = form.HostWindow()) host->show();
}

void StartRefreshTimer(QTimer& timer, const QObject& context, int intervalMs, std::function<void()> tick,
                       std::function<bool()> again) {
  timer.setSingleShot(true);
  timer.setInterval(intervalMs);
  QObject::connect(&timer, &QTimer::timeout, &context,
                   [&timer, tick = std::move(tick), again = std::move(again)] {
                     tick();
                     if (again()) timer.start();
                   });
  timer.start();
}

}  // namespace astrovane::forms
