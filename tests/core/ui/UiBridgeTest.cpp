/*
 * Checks how messages and questions reach the UI and how their answers come back, using a fake
 * bridge instead of real windows. The fixture installs a new fake for each test, which scripts it
 * to answer, hold a box open, refuse posts or stop. Results are read from the call's return value
 * or the question object, and two warnings are looked up in the log file. The last test runs with
 * no bridge installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include "core/Log.h"
#include "tests/common/FakeUiBridge.h"
#include "tests/common/FileText.h"

namespace astrovane::ui {
namespace {

using namespace std::chrono_literals;

std::string LogText() { return testing::ReadFileText(Fundamentals::GetLogFilePath()); }

class UiBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_shared<FakeUiBridge>();
    InstallUiBridge(fake_);
  }
  void TearDown() override {
    InstallUiBridge(nullptr);
    // One test has already stopped the fake by now, so Stop must bear a second call.
    fake_->Stop();
  }
  // Runs body on the fake's UI thread and returns its result.
  template <typename F>
  auto OnUiThread(F body) {
    // A packaged_task can only be moved; sharing it by pointer keeps the posted lambda copyable.
    auto task = std::make_shared<std::packaged_task<decltype(body())()>>(body);
    auto result = task->get_future();
    fake_->Post([task] { (*task)(); });
    EXPECT_EQ(result.wait_for(5s), std::future_status::ready);
    return result.get();
  }
  std::shared_ptr<FakeUiBridge> fake_;
};

TEST_F(UiBridgeTest, OffTheUiThreadAMessageIsPostedAndTheCallReturnsAtOnce) {
  // With the box held open, a returned kAnswerNone shows that the call did not wait for it to
  // close.
  fake_->KeepOpen();
  EXPECT_EQ(Fundamentals::ShowMessage("Error Message", "Park failed.", 10000), kAnswerNone);
  ASSERT_TRUE(fake_->WaitForShown(1, 5s));
  const auto shown = fake_->Shown();
  EXPECT_EQ(shown[0].caption, "Error Message");
  EXPECT_EQ(shown[0].text, "Park failed.");
  EXPECT_EQ(shown[0].countdownMs, 10000);
  EXPECT_FALSE(shown[0].question);
  fake_->CloseOpenBox(kAnswerOk);
}

TEST_F(UiBridgeTest, OnTheUiThreadAMessageReturnsHowTheBoxClosed) {
  fake_->AnswerWith(kAnswerCancel);
  EXPECT_EQ(OnUiThread([] { return Fundamentals::ShowMessage("c", "t"); }), kAnswerCancel);
  auto q = OnUiThread([] { return Fundamentals::AskQuestion("WARNING!", "Sun"); });
  // On the UI thread the box has closed before AskQuestion returns, so the answer is there without
  // waiting.
  ASSERT_TRUE(q->TryGet());
  EXPECT_EQ(*q->TryGet(), kAnswerCancel);
}

TEST_F(UiBridgeTest, AQuestionCarriesItsOwnAnswer) {
  for (int answer : {kAnswerOk, kAnswerCancel, kAnswerNone}) {
    fake_->AnswerWith(answer);
    auto q = Fundamentals::AskQuestion("WARNING!", "text");
    EXPECT_TRUE(q->Request().question);
    auto got = q->WaitFor(5s);
    // An empty result means the wait ran out, which differs from a box that closed with
    // kAnswerNone.
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, answer);
  }
}

TEST_F(UiBridgeTest, TheFirstAnswerCountsSoAShutDownCancelStands) {
  fake_->KeepOpen();
  auto q = Fundamentals::AskQuestion("WARNING!", "text");
  ASSERT_TRUE(fake_->WaitForShown(1, 5s));
  EXPECT_FALSE(q->WaitFor(1ms));
  EXPECT_TRUE(q->Answer(kAnswerCancel));  // the shut-down
  fake_->CloseOpenBox(kAnswerOk);          // the user, too late
  // Gives the late OK time to arrive; checking sooner could pass before it had tried to replace
  // the cancel.
  for (int i = 0; i < 500 && fake_->BoxOpen(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(*q->TryGet(), kAnswerCancel);
}

TEST_F(UiBridgeTest, AQuestionThatCannotBeShownIsCancelled) {
  fake_->FailPostsWith("queue full");
  auto failed = Fundamentals::AskQuestion("WARNING!", "text");
  ASSERT_TRUE(failed->TryGet());
  EXPECT_EQ(*failed->TryGet(), kAnswerCancel);
  EXPECT_NE(LogText().find("WARNING: ShowMessage dispatch failed: queue full"), std::string::npos);
  fake_->FailPostsWith("");

  // Queued behind an open box, then dropped unrun when the UI goes away.
  fake_->KeepOpen();
  Fundamentals::ShowMessage("first", "box");
  ASSERT_TRUE(fake_->WaitForShown(1, 5s));
  auto dropped = Fundamentals::AskQuestion("WARNING!", "text");
  fake_->Stop();
  // Dropping the queued work must itself settle the question, or its caller would wait in vain.
  auto got = dropped->WaitFor(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, kAnswerCancel);

  // The stopped fake is still installed here, unlike in the test without a bridge.
  auto afterStop = Fundamentals::AskQuestion("WARNING!", "text");
  EXPECT_EQ(*afterStop->TryGet(), kAnswerCancel);
  EXPECT_NE(LogText().find("WARNING: ShowMessage skipped because the UI was already disposed."), std::string::npos);
}

TEST(UiBridgeWithoutUi, MessagesAreSkippedAndQuestionsCancelled) {
  InstallUiBridge(nullptr);
  EXPECT_EQ(Fundamentals::ShowMessage("c", "t"), kAnswerNone);
  EXPECT_EQ(*Fundamentals::AskQuestion("c", "t")->TryGet(), kAnswerCancel);
}

}  // namespace
}  // namespace astrovane::ui
