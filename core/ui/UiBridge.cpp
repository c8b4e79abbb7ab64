/*
 * Brings message boxes and questions to the UI thread through one installed bridge. On that thread
 * a box is shown directly; from elsewhere it is posted as work. A question is a shared object that
 * the asker polls or waits on while the UI answers it. Each way a post can fail ends in a Cancel
 * answer, so a waiting thread is not left hanging by a lost box.
 */
#include "core/ui/UiBridge.h"

#include "core/Log.h"

namespace astrovane::ui {
namespace {
std::mutex g_bridgeLock;
std::shared_ptr<UiBridge> g_bridge;
}  // namespace

bool Question::Answer(int result) {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    if (answer_) return false;
    answer_ = result;
    // Taken out under the lock but called after it is released, so the listener can use this
    // question without deadlocking, and it runs once.
    listener = std::move(onAnswered_);
    onAnswered_ = nullptr;
  }
  cv_.notify_all();
  if (listener) listener();
  return true;
}

void Question::OnAnswered(std::function<void()> listener) {
  {
    // Checking and storing under one lock means an answer arriving at the same moment either finds
    // the listener or is seen here.
    std::lock_guard lock(mutex_);
    if (!answer_) {
      onAnswered_ = std::move(listener);
      return;
    }
    onAnswered_ = nullptr;
  }
  if (listener) listener();
}

std::optional<int> Question::TryGet() const {
  std::lock_guard lock(mutex_);
  return answer_;
}

std::optional<int> Question::WaitFor(std::chrono::milliseconds slice) {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wake-ups and returns at once for an earlier answer; after a
  // timeout the result is empty.
  cv_.wait_for(lock, slice, [this] { return answer_.has_value(); });
  return answer_;
}

void InstallUiBridge(std::shared_ptr<UiBridge> bridge) {
  std::lock_guard lock(g_bridgeLock);
  g_bridge = std::move(bridge);
}

std::shared_ptr<UiBridge> CurrentUiBridge() {
  std::lock_guard lock(g_bridgeLock);
  return g_bridge;
}

}  // namespace astrovane::ui

namespace astrovane::Fundamentals {
namespace {

// Posts work to the UI thread; a failure is written to the log and reported as false.
bool PostToUi(const std::shared_ptr<ui::UiBridge>& bridge, std::function<void()> work) {
  ui::UiBridge::PostResult result;
  if (!bridge) {
    // A missing bridge takes the same path as a UI that has shut down.
    result.status = ui::UiBridge::PostStatus::Disposed;
  } else {
    result = bridge->Post(std::move(work));
  }
  switch (result.status) {
    case ui::UiBridge::PostStatus::Posted:
      return true;
    case ui::UiBridge::PostStatus::Disposed:
      WriteLog("WARNING: ShowMessage skipped because the UI was already disposed.");
      return false;
    case ui::UiBridge::PostStatus::Failed:
      WriteLog("WARNING: ShowMessage dispatch failed: " + result.message);
      return false;
  }
  return false;
}

// Answers Cancel when the posted box is dropped without being shown.
struct CancelUnlessAnswered {
  explicit CancelUnlessAnswered(std::shared_ptr<ui::Question> q) : question(std::move(q)) {}
  CancelUnlessAnswered(const CancelUnlessAnswered&) = delete;
  CancelUnlessAnswered& operator=(const CancelUnlessAnswered&) = delete;
  // Harmless after a real answer, since later answers are ignored.
  ~CancelUnlessAnswered() { question->Answer(ui::kAnswerCancel); }
  std::shared_ptr<ui::Question> question;
};

}  // namespace

int ShowMessage(const std::string& caption, const std::string& text, int countdownMs) {
  ui::MessageBoxRequest request{caption, text, countdownMs, false};
  auto bridge = ui::CurrentUiBridge();
  if (bridge && bridge->IsUiThread()) return bridge->ShowMessageBoxOnUiThread(request);
  // The bridge runs its own posted work, so it outlives it; a plain pointer keeps the work from owning it.
  ui::UiBridge* ui = bridge.get();
  PostToUi(bridge, [ui, request] { ui->ShowMessageBoxOnUiThread(request); });
  return ui::kAnswerNone;
}

std::shared_ptr<ui::Question> AskQuestion(const std::string& caption, const std::string& text) {
  auto question = std::make_shared<ui::Question>(ui::MessageBoxRequest{caption, text, 0, true});
  auto bridge = ui::CurrentUiBridge();
  if (bridge && bridge->IsUiThread()) {
    // If the question was answered elsewhere while the box was open, the box's own result is
    // ignored here.
    question->Answer(bridge->ShowQuestionOnUiThread(question));
    return question;
  }
  // Shared because std::function copies its closure: Cancel is given only when the last copy goes,
  // whether the work ran or was dropped.
  auto guard = std::make_shared<CancelUnlessAnswered>(question);
  ui::UiBridge* ui = bridge.get();
  if (!PostToUi(bridge, [ui, guard] {
        // A question answered meanwhile (the shut-down cancelled it) is not shown any more.
        if (guard->question->TryGet()) return;
        guard->question->Answer(ui->ShowQuestionOnUiThread(guard->question));
      })) {
    // Answers before returning; the guard's own Cancel then changes nothing.
    question->Answer(ui::kAnswerCancel);
  }
  return question;
}

}  // namespace astrovane::Fundamentals
