/*
 * Opens message boxes, mostly through Fundamentals::AskQuestion and ShowMessage, and checks their
 * layout, texts, answers, countdown and closing. A call on the test's own thread runs the box's
 * loop and returns only after the box has ended, so a test first arms WhenOpen, whose timer finds
 * the box from inside that loop and acts on it. A question from a worker thread returns at once,
 * and the test runs the events itself until the box is done. Language and countdown clock are
 * shared by the boxes, so the fixture restores both.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/ShowHint.h"
#include "app/WindowTexts.h"
#include "forms/DesignerLayout.h"
#include "core/ProgramState.h"
#include "forms/FormHostWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::app {
namespace {

// The message box that is open now, if any.
ShowHint* OpenBox() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // ShowHint carries no meta-object of its own: the kind is told by dynamic_cast.
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* box = dynamic_cast<ShowHint*>(child); box && box->IsOpen()) return box;
  }
  return nullptr;
}

forms::Button& ButtonOf(ShowHint& box, const char* name) { return forms::FindControl<forms::Button>(box, name); }

// Runs act on the box once it is open (from inside the box's own loop).
void WhenOpen(std::function<void(ShowHint&)> act) {
  // On the heap because it must outlive this call; it deletes itself after it has found a box.
  auto* timer = new QTimer();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (ShowHint* box = OpenBox()) {
      // Stopped before act runs: act may process events itself, and a timer still running would
      // then call it a second time.
      timer->stop();
      timer->deleteLater();
      act(*box);
    }
  });
  timer->start();
}

class ShowHintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fundamentals::LanguageIndex = 0;
    app::InstallMessageBox();
  }
  void TearDown() override {
    // A test's clock may refer to its local variables, so it must not stay installed after the
    // test.
    ShowHint::CountdownClock() = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    Fundamentals::LanguageIndex = 0;
    testing::ProcessPendingEvents();
  }
};

TEST_F(ShowHintTest, AQuestionOffersOkAndCancelAndCarriesItsOwnAnswer) {
  struct Case {
    const char* button;  // null: the title bar's close box
    int answer;
  };
  for (const Case c : {Case{"buttonOK", ui::kAnswerOk}, Case{"buttonCancel", ui::kAnswerCancel},
                       Case{nullptr, ui::kAnswerNone}}) {
    bool checked = false;
    WhenOpen([&](ShowHint& box) {
      EXPECT_EQ(box.GetClientSize().Width, 300);
      EXPECT_EQ(ButtonOf(box, "buttonOK").x(), 55);
      EXPECT_EQ(ButtonOf(box, "buttonCancel").x(), 155);
      EXPECT_FALSE(ButtonOf(box, "buttonMiddleOK").isVisibleTo(&box));
      EXPECT_EQ(box.Text(), "Confirm");
      checked = true;
      if (c.button) {
        QTest::mouseClick(&ButtonOf(box, c.button), Qt::LeftButton);
      } else {
        // Closing the box counts as an answer too: TryGet then holds kAnswerNone, whereas it is
        // empty while a question is still open.
        box.HostWindow()->close();
      }
    });
    const auto question = Fundamentals::AskQuestion("Confirm", "Go?");
    // The checks sit in a callback; without this flag the test could pass although they never ran.
    EXPECT_TRUE(checked);
    EXPECT_EQ(question->TryGet(), c.answer) << (c.button ? c.button : "close box");
  }
}

TEST_F(ShowHintTest, AMessageShowsOneOkInTheLanguageOfTheMoment) {
  for (int language : {0, 1}) {
    Fundamentals::LanguageIndex = language;
    bool checked = false;
    WhenOpen([&](ShowHint& box) {
      auto& ok = ButtonOf(box, "buttonMiddleOK");
      EXPECT_EQ(box.GetClientSize().Width, 220);
      // 65 is 220 / 2 - 45, the placing that the long text test computes for a wider box.
      EXPECT_EQ(ok.x(), 65);
      EXPECT_EQ(ok.GetText(), language == 1 ? QString("确定") : QString("OK"));
      EXPECT_FALSE(ButtonOf(box, "buttonCancel").isVisibleTo(&box));
      checked = true;
      QTest::mouseClick(&ok, Qt::LeftButton);
    });
    EXPECT_EQ(Fundamentals::ShowMessage("Info", "Hi"), ui::kAnswerOk);
    EXPECT_TRUE(checked);
  }
}

TEST_F(ShowHintTest, ALongTextWidensTheBox) {
  ShowHint box(ui::MessageBoxRequest{"Hint", std::string(200, 'W'), 0, false});
  EXPECT_GT(box.GetClientSize().Width, 800);
  auto& label = forms::FindControl<forms::Label>(box, "Hint");
  EXPECT_EQ(label.width(), box.GetClientSize().Width - 57);
  // nearbyint rounds halves to the even number by default: a width of 801 gives 355.5 and so 356,
  // and 803 gives 356.5 and also 356.
  EXPECT_EQ(ButtonOf(box, "buttonMiddleOK").x(), static_cast<int>(std::nearbyint(box.GetClientSize().Width / 2.0 - 45)));
}

TEST_F(ShowHintTest, TheCountdownShowsTheBegunSecondsAndBelongsToItsOwnBox) {
  std::atomic<std::int64_t> now{1'000'000};
  ShowHint::CountdownClock() = [&now] { return now.load(); };
  Fundamentals::LanguageIndex = 1;
  std::vector<QString> shown;
  WhenOpen([&](ShowHint& box) {
    auto& ok = ButtonOf(box, "buttonMiddleOK");
    // Each step of the clock is waited for on the button itself, never on elapsed time.
    for (std::int64_t elapsed : {0, 1, 999, 1000, 2999}) {
      now = 1'000'000 + elapsed;
      // The remaining time is rounded up to whole seconds: 3000, 2999 and 2001 ms show 3, 2000 ms
      // shows 2, and 1 ms shows 1.
      const QString expected = QString::fromStdString(texts::CountdownOkText(3000 - elapsed, 1));
      testing::ProcessEventsUntil([&] { return ok.GetText() == expected; });
      // The result of the wait is not looked at; a text that never came shows up as a wrong entry
      // when the list is compared.
      shown.push_back(ok.GetText());
    }
    // Just past the 3000 ms, so the box ends by itself; no button was pressed, hence kAnswerNone.
    now = 1'000'000 + 3001;
  });
  EXPECT_EQ(Fundamentals::ShowMessage("Hint", "Parking", 3000), ui::kAnswerNone);
  EXPECT_EQ(shown, (std::vector<QString>{"确定 (3)", "确定 (3)", "确定 (3)", "确定 (2)", "确定 (1)"}));

  // A later box without a countdown waits for its button: nothing of the earlier box carries over.
  bool stayedOpen = false;
  WhenOpen([&](ShowHint& box) {
    // A minute is far beyond the earlier 3000 ms, so a deadline left over would close this box
    // during the wait. The condition below is never true, which makes the wait last its full 300
    // ms.
    now = now + 60'000;
    testing::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    stayedOpen = box.IsOpen();
    EXPECT_EQ(ButtonOf(box, "buttonMiddleOK").GetText(), "确定");
    QTest::mouseClick(&ButtonOf(box, "buttonMiddleOK"), Qt::LeftButton);
  });
  Fundamentals::ShowMessage("Hint", "Next");
  EXPECT_TRUE(stayedOpen);
}

TEST_F(ShowHintTest, AQuestionFromAnotherThreadIsAnsweredThroughTheBox) {
  std::shared_ptr<ui::Question> question;
  std::thread worker([&] { question = Fundamentals::AskQuestion("Warning", "Slew near the Sun?"); });
  worker.join();  // AskQuestion off the UI thread returns at once
  ASSERT_TRUE(question);
  // The box needs the UI thread's loop, which has not run since the question was asked, so there
  // is no answer yet. That also leaves time to arm WhenOpen.
  EXPECT_FALSE(question->TryGet());
  QString caption;
  WhenOpen([&](ShowHint& box) {
    caption = box.Text();
    QTest::mouseClick(&ButtonOf(box, "buttonCancel"), Qt::LeftButton);
  });
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return question->TryGet().has_value(); }));
  EXPECT_EQ(question->TryGet(), ui::kAnswerCancel);
  EXPECT_EQ(caption, "Warning");
}

TEST_F(ShowHintTest, AQuestionAnsweredElsewhereTakesItsBoxAway) {
  std::shared_ptr<ui::Question> question;
  std::thread worker([&] { question = Fundamentals::AskQuestion("Warning", "Slew near the Sun?"); });
  worker.join();
  ASSERT_TRUE(question);
  bool opened = false;
  bool leftOpen = false;
  std::thread answerer;
  WhenOpen([&](ShowHint& box) {
    opened = true;
    // The relay answers from its own thread while the box is up.
    answerer = std::thread([&] { question->Answer(ui::kAnswerCancel); });
    // Only against hanging: a box that stays up is closed by the test, and that fails it.
    QTimer::singleShot(30000, &box, [&leftOpen, &box] {
      leftOpen = true;
      QTest::mouseClick(&ButtonOf(box, "buttonCancel"), Qt::LeftButton);
    });
  });
  // OpenBox is null before the box appears as well, so opened must be true first. The 60 seconds
  // exceed the 30 of the fallback click, which can thus still close a stuck box and report it.
  ASSERT_TRUE(testing::ProcessEventsUntil([&] { return opened && OpenBox() == nullptr; }, std::chrono::seconds(60)));
  answerer.join();
  // The fallback click gives the same kAnswerCancel as the thread, so only this flag tells which
  // of them ended the box.
  EXPECT_FALSE(leftOpen);
  EXPECT_EQ(question->TryGet(), ui::kAnswerCancel);
}

}  // namespace
}  // namespace astrovane::app
