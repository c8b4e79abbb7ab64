#pragma once
#include <chrono>
#include <functional>

#include <QImage>
#include <QWidget>

// The one Qt application of the ui test program: made once before the first test (offscreen unless
// QT_QPA_PLATFORM already names an offscreen set-up), by the window layer itself.
namespace astrovane::testing {

// Runs the UI event loop until done() holds or cap passes; returns done(). The cap only guards
// against hanging: verdicts come from done(), never from time.
bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds cap = std::chrono::seconds(30));
// Runs the events queued now (posted work, layout, paint requests).
void ProcessPendingEvents();
// The widget as it would be drawn on screen (not shown on any screen).
QImage Grab(QWidget& widget);

}  // namespace astrovane::testing
