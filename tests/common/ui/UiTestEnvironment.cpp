/*
 * Registers a test environment that creates the Qt application before the first test, and gives
 * tests ways to run the event loop and picture a widget.
 */
#include "tests/common/ui/UiTestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "forms/Form.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane::testing {
namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
      // Two screens side by side: the primary at scale 1, a second one at scale 1.5.
      const auto config = MakeTempFolder("qpa") / "screens.json";
      // Scale comes from logicalDpi over logicalBaseDpi: 144 / 96 = 1.5. The temporary stream
      // closes at the end of the statement, so the file is complete before Qt reads it.
      std::ofstream(config) << R"({"screens": [
          {"name": "Primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
          {"name": "Right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})";
      qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config.string()));
    }
    // Must follow the qputenv, as Qt picks its platform when the application is created.
    forms::Form::EnsureApplicationInitialized();
  }
};

// Registered before main runs; googletest owns the object and calls SetUp from RUN_ALL_TESTS,
// after main has made the temporary root.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
  QDeadlineTimer deadline(cap.count());
  while (!done()) {
    // Asked once more, in case the last round fulfilled it.
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    if (!done()) QThread::msleep(1);
  }
  return true;
}

void ProcessPendingEvents() {
  // Handling one event can post another, so a few rounds are run; longer chains need
  // ProcessEventsUntil.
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
