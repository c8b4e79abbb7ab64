#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/ui/UiBridge.h"
#include "forms/QtUiBridge.h"

namespace astrovane::testing {

// The program's UI bridge on the Qt thread, with message boxes recorded and answered by the test
// instead of a user (or shown for real, for the cases where an open box is what the test is about).
class TestUiBridge : public ui::UiBridge {
 public:
  PostResult Post(std::function<void()> work) override { return qt_.Post(std::move(work)); }
  bool IsUiThread() const override { return qt_.IsUiThread(); }
  int ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(request);
    }
    // A real box runs its own event loop, so the record is not locked while it is open.
    if (showReal_) return qt_.ShowMessageBoxOnUiThread(request);
    return answer_.load();
  }
  void AnswerWith(int answer) { answer_ = answer; }
  void ShowRealBoxes(bool on) { showReal_ = on; }
  std::vector<ui::MessageBoxRequest> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& box : Shown()) out.push_back(box.text);
    return out;
  }
  // Each box as "caption|text".
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& box : Shown()) out.push_back(box.caption + "|" + box.text);
    return out;
  }
  void ClearShown() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }

 private:
  forms::QtUiBridge qt_;
  mutable std::mutex mutex_;
  std::vector<ui::MessageBoxRequest> shown_;
  std::atomic<int> answer_{ui::kAnswerOk};
  std::atomic<bool> showReal_{false};
};

}  // namespace astrovane::testing
