/*
 * Carries work from any thread to the UI thread as Qt events and lets a caller wait for the
 * result. Initialize parents a receiver to the application and records the thread; Post wraps work
 * in an event for that receiver, whose event handler runs it. Invoke builds on Post with a shared
 * completion record. The receiver pointer is the sign that a UI exists, so both posting and the
 * thread test check it under one lock.
 */
#include "forms/UiDispatcher.h"

#include <atomic>
#include <exception>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace astrovane::forms {
namespace {

const QEvent::Type kWorkEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent : public QEvent {
 public:
  WorkEvent(std::function<void()> work, const QObject* context)
      : QEvent(kWorkEvent), work_(std::move(work)),
        context_(const_cast<QObject*>(context)), hasContext_(context != nullptr) {}

  void Run() {
    // A null pointer alone could mean that no context was given or that it has been destroyed; the
    // flag tells the two apart, so work without a context still runs.
    if (hasContext_ && context_.isNull()) return;
    if (work_) work_();
  }

 private:
  std::function<void()> work_;
  QPointer<QObject> context_;
  bool hasContext_;
};

class Receiver;
std::mutex g_lock;
Receiver* g_receiver = nullptr;  // guarded by g_lock
std::atomic<std::thread::id> g_uiThread{};

// Lives on the UI thread as a child of the application and runs the posted work; when the
// application goes, it goes too, and Qt deletes the events still queued for it.
class Receiver : public QObject {
 public:
  explicit Receiver(QObject* parent) : QObject(parent) {}
  ~Receiver() override {
    std::lock_guard lock(g_lock);
    if (g_receiver == this) g_receiver = nullptr;
  }

  bool event(QEvent* event) override {
    if (event->type() != kWorkEvent) return QObject::event(event);
    static_cast<WorkEvent*>(event)->Run();
    return true;
  }
};

}  // namespace

void UiDispatcher::Initialize() {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  std::lock_guard lock(g_lock);
  // A repeated call keeps the first receiver and its recorded thread.
  if (g_receiver) return;
  g_receiver = new Receiver(app);
  g_uiThread = std::this_thread::get_id();
}

bool UiDispatcher::Post(std::function<void()> work, Priority priority, const QObject* context) {
  std::lock_guard lock(g_lock);
  if (!g_receiver) return false;
  // Posting happens under the lock that the receiver's destructor also takes, so the receiver
  // cannot go between the check and the post.
  QCoreApplication::postEvent(g_receiver, new WorkEvent(std::move(work), context),
                              priority == Priority::Input ? Qt::LowEventPriority : Qt::NormalEventPriority);
  return true;
}

bool UiDispatcher::IsUiThread() {
  {
    std::lock_guard lock(g_lock);
    if (!g_receiver) return false;
  }
  return g_uiThread.load() == std::this_thread::get_id();
}

bool UiDispatcher::Invoke(const std::function<void()>& work) {
  if (IsUiThread()) {
    work();
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
    std::exception_ptr error;
  };
  // Signals the waiting caller when the posted work has run, or when it is destroyed unrun.
  struct Signal {
    std::shared_ptr<Done> done;
    ~Signal() {
      if (!done) return;
      {
        std::lock_guard lock(done->mutex);
        done->finished = true;
      }
      done->cv.notify_all();
    }
  };
  auto done = std::make_shared<Done>();
  auto signal = std::make_shared<Signal>();
  signal->done = done;
  // A pointer to the caller's function is enough, because the caller stays blocked until the event
  // has run or been destroyed.
  const std::function<void()>* target = &work;
  if (!Post([signal, target]() mutable {
        auto keep = std::move(signal);
        std::exception_ptr error;
        try {
          (*target)();
        } catch (...) {
          error = std::current_exception();
        }
        // Declared after keep, so it unlocks first; keep's destructor then locks the same mutex to
        // report completion, and the reverse order would deadlock.
        std::lock_guard lock(keep->done->mutex);
        keep->done->ran = true;
        keep->done->error = error;
      })) {
    return false;
  }
  // Drops the caller's own reference. Otherwise an event destroyed unrun would not be the last
  // owner, finished would stay false and the wait would never end.
  signal.reset();
  std::unique_lock lock(done->mutex);
  done->cv.wait(lock, [&] { return done->finished; });
  if (done->error) std::rethrow_exception(done->error);
  return done->ran;
}

}  // namespace astrovane::forms
