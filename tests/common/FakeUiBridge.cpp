/*
 * Runs posted work one item at a time on a private thread that plays the UI thread. One mutex
 * guards the queue, box state and policy, and one condition variable announces new work, shown
 * boxes, closing and stopping. A kept-open box blocks that thread, so queued work waits until
 * another thread calls CloseOpenBox or Stop.
 */
#include "tests/common/FakeUiBridge.h"

namespace astrovane::ui {

FakeUiBridge::FakeUiBridge() {
  // Run takes this lock first, so no work can start before threadId_ is set.
  std::unique_lock lock(mutex_);
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
}

FakeUiBridge::~FakeUiBridge() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void FakeUiBridge::Run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopped_ || !work_.empty(); });
      if (stopped_) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    try {
      // Runs without the lock, because work may show a box or post again; an escaping exception
      // would end the process.
      work();
    } catch (...) {
    }
  }
}

UiBridge::PostResult FakeUiBridge::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (stopped_) return {PostStatus::Disposed, ""};
  if (!postFailure_.empty()) return {PostStatus::Failed, postFailure_};
  work_.push_back(std::move(work));
  cv_.notify_all();
  return {};
}

bool FakeUiBridge::IsUiThread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == threadId_;
}

int FakeUiBridge::ShowMessageBoxOnUiThread(const MessageBoxRequest& request) {
  std::unique_lock lock(mutex_);
  shown_.push_back(request);
  cv_.notify_all();
  if (!keepOpen_) return answer_;
  boxOpen_ = true;
  // Discards a result left by an earlier CloseOpenBox, so it must be called after the box opens.
  closeResult_.reset();
  cv_.notify_all();
  cv_.wait(lock, [this] { return stopped_ || closeResult_.has_value(); });
  boxOpen_ = false;
  cv_.notify_all();
  return closeResult_.value_or(kAnswerNone);
}

void FakeUiBridge::AnswerWith(int result) {
  std::lock_guard lock(mutex_);
  keepOpen_ = false;
  answer_ = result;
}

void FakeUiBridge::KeepOpen() {
  std::lock_guard lock(mutex_);
  keepOpen_ = true;
}

void FakeUiBridge::CloseOpenBox(int result) {
  std::lock_guard lock(mutex_);
  closeResult_ = result;
  cv_.notify_all();
}

void FakeUiBridge::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Swapped out under the lock, so Run can no longer pick these items up.
    dropped.swap(work_);
    cv_.notify_all();
  }
  // Destroyed outside the lock: dropped work may answer its question on the way out.
}

void FakeUiBridge::FailPostsWith(std::string message) {
  std::lock_guard lock(mutex_);
  postFailure_ = std::move(message);
}

std::vector<MessageBoxRequest> FakeUiBridge::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

bool FakeUiBridge::WaitForShown(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
}

bool FakeUiBridge::BoxOpen() const {
  std::lock_guard lock(mutex_);
  return boxOpen_;
}

}  // namespace astrovane::ui
