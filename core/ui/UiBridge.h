#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The small interface through which the core reaches the user interface. The UI installs it at
// start-up; tests install a fake. Nothing here includes the UI toolkit.
namespace astrovane::ui {

// How a message box was closed.
inline constexpr int kAnswerOk = 0;
inline constexpr int kAnswerCancel = 1;
inline constexpr int kAnswerNone = -1;  // closed another way

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  int countdownMs = 0;    // above 0: the box closes itself after that many milliseconds
  bool question = false;  // OK and Cancel (the result preset of -1); otherwise a single OK
};

// A question together with its own answer, so a thread waiting for it never reads another box's result.
// The first answer counts; later ones (the box closing after a shut-down answered Cancel) are ignored.
class Question {
 public:
  explicit Question(MessageBoxRequest request) : request_(std::move(request)) {}

  const MessageBoxRequest& Request() const { return request_; }
  // True when this call gave the answer.
  bool Answer(int result);
  std::optional<int> TryGet() const;
  // Waits at most slice for the answer.
  std::optional<int> WaitFor(std::chrono::milliseconds slice);
  // Runs once the question has its answer, from wherever it came (at once when it has one already), on
  // the answering thread: a box still showing a question answered elsewhere closes itself this way.
  // An empty function removes it.
  void OnAnswered(std::function<void()> listener);

 private:
  const MessageBoxRequest request_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<int> answer_;
  std::function<void()> onAnswered_;
};

class UiBridge {
 public:
  enum class PostStatus { Posted, Disposed, Failed };
  struct PostResult {
    PostStatus status = PostStatus::Posted;
    std::string message;  // for Failed
  };

  virtual ~UiBridge() = default;
  // Queues work for the UI thread and returns at once. Work the UI never runs is destroyed unrun.
  virtual PostResult Post(std::function<void()> work) = 0;
  virtual bool IsUiThread() const = 0;
  // On the UI thread: shows the program's message box, modal to the main window, and returns how it
  // closed (kAnswerOk, kAnswerCancel or kAnswerNone).
  virtual int ShowMessageBoxOnUiThread(const MessageBoxRequest& request) = 0;
  // On the UI thread: shows a question's box until it is answered there or elsewhere, and returns how the
  // box closed (kAnswerNone when it closed because of an answer from elsewhere).
  virtual int ShowQuestionOnUiThread(const std::shared_ptr<Question>& question) {
    return ShowMessageBoxOnUiThread(question->Request());
  }
};

// The installed bridge (none in the headless Alpaca mode and before the UI starts).
void InstallUiBridge(std::shared_ptr<UiBridge> bridge);
std::shared_ptr<UiBridge> CurrentUiBridge();

}  // namespace astrovane::ui

namespace astrovane::Fundamentals {

// Shows the program's message box. Called on the UI thread it is modal and gives the box's result;
// from another thread it only posts the box and gives kAnswerNone without waiting, so no worker blocks
// on a user. countdownMs above 0 makes a box that closes itself.
int ShowMessage(const std::string& caption, const std::string& text, int countdownMs = 0);

// Asks a question with OK and Cancel. Returns at once (on the UI thread: after the answer) with the
// question, whose answer arrives when the box closes. When the box cannot be shown (no UI, posting
// failed, or the UI dropped the work) the answer is Cancel.
std::shared_ptr<ui::Question> AskQuestion(const std::string& caption, const std::string& text);

}  // namespace astrovane::Fundamentals
