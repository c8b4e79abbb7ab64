#pragma once
#include <functional>

class QObject;

namespace astrovane::forms {

// Posting work to the UI thread (the thread that set the toolkit up), from any thread.
class UiDispatcher {
 public:
  enum class Priority { Default, Input };

  // Sets the dispatcher up on the calling thread, which becomes the UI thread; needs the application.
  static void Initialize();
  // Queues work for the UI thread and returns at once; false when there is no UI (never set up, or the
  // application has gone). Input priority runs after the work queued at default priority. With a
  // context, the work is dropped unrun when the context has been destroyed by the time it would run.
  // Work that never runs is destroyed unrun.
  static bool Post(std::function<void()> work, Priority priority = Priority::Default,
                   const QObject* context = nullptr);
  static bool IsUiThread();
  // Runs work on the UI thread and waits for it; on the UI thread it runs at once. False when there is
  // no UI (the work did not run).
  static bool Invoke(const std::function<void()>& work);
};

}  // namespace astrovane::forms
