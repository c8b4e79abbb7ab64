/*
 * Starts the application on the offscreen platform before the first test, and gives tests bounded
 * ways to run the event loop and to grab a widget's picture.
 */
#include "tests/forms/UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "forms/Form.h"

namespace astrovane::testing {
namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Has to come before the application is created, because Qt picks its platform then.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    forms::Form::EnsureApplicationInitialized();
  }
};

// GoogleTest takes ownership of the environment and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
  QDeadlineTimer deadline(cap.count());
  while (!done()) {
    // One last look, as the condition may have come true just as the time ran out.
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    if (!done()) QThread::msleep(1);
  }
  return true;
}

void ProcessPendingEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

QImage Grab(QWidget& widget) {
  widget.ensurePolished();
  return widget.grab().toImage();
}

}  // namespace astrovane::testing
