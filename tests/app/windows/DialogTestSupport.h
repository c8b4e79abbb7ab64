#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QTest>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/ui/UiBridge.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/QtUiBridge.h"
#include "forms/UiDispatcher.h"

namespace astrovane::testing {

// The Qt UI bridge with the message box replaced by a record: each box is noted as "caption|text" and
// closes with OK at once, so a handler that reports an error returns to the test.
class RecordingUiBridge : public ui::UiBridge {
 public:
  PostResult Post(std::function<void()> work) override { return qt_.Post(std::move(work)); }
  bool IsUiThread() const override { return qt_.IsUiThread(); }
  int ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(request.caption + "|" + request.text);
    return ui::kAnswerOk;
  }
  std::vector<std::string> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  forms::QtUiBridge qt_;
  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
};

// Each dialog test: open stores, English, the program's colours, message boxes recorded.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fundamentals::OpenStores();
    Fundamentals::Durations().confirmMs = 50;
    Fundamentals::LanguageIndex = 0;
    Fundamentals::ColorScheme = true;
    bridge_ = std::make_shared<RecordingUiBridge>();
    ui::InstallUiBridge(bridge_);
  }
  void TearDown() override {
    ui::InstallUiBridge(std::make_shared<forms::QtUiBridge>());
    Fundamentals::LanguageIndex = 0;
  }

  std::vector<std::string> Messages() const { return bridge_->Shown(); }

  // Shows the form in its own window, as an opener shows a modeless window, and waits until it is up.
  static void Show(forms::Form& form) {
    form.EnsureHostWindow();
    form.HostWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.HostWindow()));
  }

  std::shared_ptr<RecordingUiBridge> bridge_;
};

}  // namespace astrovane::testing
