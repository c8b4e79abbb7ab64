#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "core/ui/UiBridge.h"
#include "forms/App.h"
#include "forms/AstrovaneControlStyle.h"
#include "forms/Form.h"
#include "forms/WindowLife.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

// Clicks the button of the open message box that has the given role, from inside its loop.
void ClickInOpenBox(QMessageBox::StandardButton which) {
  Form::BeginInvoke([which] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ClickInOpenBox(which);  // not open yet: try again on the next turn
      return;
    }
    QTest::mouseClick(box->button(which), Qt::LeftButton);
  });
}

TEST(QtUiBridgeTest, MessageBoxesAnswerByTheButtonOrTheCountdown) {
  auto bridge = ui::CurrentUiBridge();
  ASSERT_NE(bridge, nullptr);
  ClickInOpenBox(QMessageBox::Cancel);
  EXPECT_EQ(bridge->ShowMessageBoxOnUiThread({"Warning", "Quit?", 0, true}), ui::kAnswerCancel);
  ClickInOpenBox(QMessageBox::Ok);
  EXPECT_EQ(bridge->ShowMessageBoxOnUiThread({"Warning", "Quit?", 0, true}), ui::kAnswerOk);
  ClickInOpenBox(QMessageBox::Ok);
  EXPECT_EQ(bridge->ShowMessageBoxOnUiThread({"Error Message", "Park failed.", 0, false}), ui::kAnswerOk);
  // Closes itself; nobody clicks.
  EXPECT_EQ(bridge->ShowMessageBoxOnUiThread({"Error Message", "Park failed.", 1, false}), ui::kAnswerNone);
}

TEST(QtUiBridgeTest, AQuestionFromAWorkerGetsItsOwnAnswer) {
  std::shared_ptr<ui::Question> question;
  std::thread worker([&question] { question = Fundamentals::AskQuestion("Warning", "Quit?"); });
  worker.join();
  ClickInOpenBox(QMessageBox::Ok);
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return question->TryGet().has_value(); }));
  EXPECT_EQ(question->TryGet(), ui::kAnswerOk);
}

// A question posted by a worker and open when the loops are ended answers "no answer" through its
// promise; one that arrives while they end is answered so without a box.
TEST(QtUiBridgeTest, EndedLoopsAnswerOpenAndLateQuestionsWithNoAnswer) {
  std::shared_ptr<ui::Question> open;
  std::thread worker([&open] { open = Fundamentals::AskQuestion("WARNING!", "The Sun is near."); });
  worker.join();
  Form::BeginInvoke([] {
    if (!QApplication::activeModalWidget()) return;  // checked below: the box must have been open
    EndNestedLoops();
  });
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return open->TryGet().has_value(); }));
  EXPECT_EQ(open->TryGet(), ui::kAnswerNone);
  EXPECT_TRUE(NestedLoopsEnding());

  std::shared_ptr<ui::Question> late;
  std::thread second([&late] { late = Fundamentals::AskQuestion("WARNING!", "The Sun is near."); });
  second.join();
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return late->TryGet().has_value(); }));
  EXPECT_EQ(late->TryGet(), ui::kAnswerNone);
  AllowNestedLoops();
}

TEST(AppTest, TheApplicationCarriesTheProgramLook) {
  auto* app = dynamic_cast<App*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr) << "the layer makes its own application object";
  EXPECT_EQ(QApplication::font().pixelSize(), 14);
  EXPECT_EQ(QApplication::font().families().value(0), AstrovaneControlStyle::DefaultFontFamily);
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
  EXPECT_EQ(App::CheckBoxUncheckedFill().color(), QColor(0, 0, 0));
  EXPECT_EQ(App::CheckBoxUncheckedBorder().color(), QColor(255, 255, 255));
}

}  // namespace
}  // namespace astrovane::forms
