#include "app/WindowSupport.h"

#include "forms/FormHostWindow.h"

namespace astrovane::app {

void BringToFront(forms::Form& form) {
  form.SetWindowState(forms::FormWindowState::Normal);
  form.ApplyToHost();
  if (auto* host = form.HostWindow()) {
    host->raise();
    host->activateWindow();
  }
}

void ShowModeless(forms::Form& form) {
  form.AddFormClosed([&form](forms::Form&, const forms::FormClosedEventArgs&) { form.deleteLater(); });
  form.EnsureHostWindow();
  form.HostWindow()->show();
}

void StartRefreshTimer(QTimer& timer, int intervalMs, const std::atomic<bool>& open, std::function<void()> tick) {
  timer.setSingleShot(true);
  timer.setInterval(intervalMs);
  QObject::connect(&timer, &QTimer::timeout, &timer, [&timer, &open, tick = std::move(tick)] {
    tick();
    if (open.load()) timer.start();
  });
  timer.start();
}

QString Pick(const char* english, const char* chinese, int language) {
  return QString::fromUtf8(language == 1 ? chinese : english);
}

}  // namespace astrovane::app
