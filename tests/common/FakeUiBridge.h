#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ui/UiBridge.h"

namespace astrovane::ui {

// A stand-in for the UI in tests: its own "UI thread" runs posted work in order, and message boxes are
// recorded and answered by a policy instead of a user.
class FakeUiBridge : public UiBridge {
 public:
  FakeUiBridge();
  ~FakeUiBridge() override;

  PostResult Post(std::function<void()> work) override;
  bool IsUiThread() const override;
  int ShowMessageBoxOnUiThread(const MessageBoxRequest& request) override;

  // Every box closes at once with this result (the default: OK).
  void AnswerWith(int result);
  // Boxes stay open (the UI thread blocks in them, as in a modal box) until CloseOpenBox or Stop.
  void KeepOpen();
  void CloseOpenBox(int result);
  // The UI goes away: open boxes close with kAnswerNone, queued work is dropped unrun, Post reports
  // Disposed from now on.
  void Stop();
  // Post fails with this message (an empty message posts normally again).
  void FailPostsWith(std::string message);

  std::vector<MessageBoxRequest> Shown() const;
  // Waits (at most timeout) until at least count boxes have been shown.
  bool WaitForShown(std::size_t count, std::chrono::milliseconds timeout) const;
  bool BoxOpen() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  std::vector<MessageBoxRequest> shown_;
  bool stopped_ = false;
  bool keepOpen_ = false;
  int answer_ = kAnswerOk;
  bool boxOpen_ = false;
  std::optional<int> closeResult_;
  std::string postFailure_;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace astrovane::ui
