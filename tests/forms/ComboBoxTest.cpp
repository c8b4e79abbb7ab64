/*
 * Checks that a combo box keeps its own selection in step with the Qt list beneath it, and that it
 * reports selecting, opening and closing in a fixed order. The fixture's handlers write these
 * events to one log, which the tests compare after acting by code, keyboard or wheel. Tests clear
 * the log after their preparation when only the later events matter. The last test samples pixels
 * instead, to compare the colours of the enabled and disabled box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QTest>
#include <QWheelEvent>

#include "forms/ComboBox.h"
#include "tests/forms/ShownWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

using testing::CountPixels;
using testing::PixelAt;

// A combo box on a shown window that logs its three events in order.
class ComboBoxTest : public ::testing::Test {
 protected:
  // The handlers are attached while the list is still empty, so an event raised merely by adding
  // items would show up in the log.
  void SetUp() override {
    combo = new ComboBox(window.Widget());
    combo->setObjectName(QStringLiteral("comboBoxTest"));
    combo->setGeometry(10, 10, 200, 30);
    combo->SelectedIndexChanged.Add([this](ComboBox& sender, const EventArgs&) {
      EXPECT_EQ(&sender, combo);
      log.push_back("selected " + std::to_string(sender.SelectedIndex()));
    });
    combo->DropDown.Add([this](ComboBox&, const EventArgs&) { log.push_back("open"); });
    combo->DropDownClosed.Add([this](ComboBox&, const EventArgs&) { log.push_back("closed"); });
  }

  void Fill() { combo->Items().AddRange({QVariant("1x"), QVariant("2x"), QVariant("8x"), QVariant("64x")}); }

  // The open list sits in a popup window of its own, so that window is asked and not the combo
  // box's.
  bool PopupVisible() { return combo->view()->window()->isVisible(); }

  testing::ShownWindow window;
  ComboBox* combo = nullptr;
  std::vector<std::string> log;
};

// A plain QComboBox selects its first item as soon as an empty list receives one; here the index
// has to stay at -1 in both the control and the Qt base.
TEST_F(ComboBoxTest, StartsAndStaysUnselectedWhileItemsAreAdded) {
  Fill();
  EXPECT_EQ(combo->SelectedIndex(), -1);
  EXPECT_FALSE(combo->SelectedItem().isValid());
  EXPECT_EQ(combo->SelectedText(), QString());
  EXPECT_EQ(combo->currentIndex(), -1);  // the Qt list agrees
  EXPECT_EQ(combo->count(), 4);
  EXPECT_TRUE(log.empty());
}

// An index outside the items counts as -1, and an event is raised only if the result differs from
// the current index. So 9 after 2 logs "selected -1", while -7 after that logs nothing.
TEST_F(ComboBoxTest, SelectionByCodeRaisesOncePerChange) {
  Fill();
  combo->SetSelectedIndex(3);
  combo->SetSelectedIndex(3);  // no change, no event
  EXPECT_EQ(combo->SelectedText(), QStringLiteral("64x"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("64x"));

  combo->SetSelectedItem(QVariant("2x"));
  EXPECT_EQ(combo->SelectedIndex(), 1);
  combo->SetSelectedItem(QVariant("not there"));  // no equal item: nothing selected
  EXPECT_EQ(combo->SelectedIndex(), -1);
  combo->SetSelectedIndex(2);
  combo->SetSelectedIndex(9);  // outside the items: nothing selected
  combo->SetSelectedIndex(-7);  // already nothing: no event
  const std::vector<std::string> expected = {"selected 3", "selected 1", "selected -1", "selected 2", "selected -1"};
  EXPECT_EQ(log, expected);
}

// The selection follows the item, not the position. "8x" goes from 2 to 3, back to 2, then to 0
// and 1 as the list becomes 64x, 8x, 1x, 2x, and none of these shifts raises SelectedIndexChanged.
// Only losing the item does.
TEST_F(ComboBoxTest, ItemChangesKeepOrDropTheSelectedItem) {
  Fill();
  combo->SetSelectedIndex(2);  // "8x"
  log.clear();

  combo->Items().Insert(0, QVariant("0x"));  // the same item stays selected, one place further
  EXPECT_EQ(combo->SelectedIndex(), 3);
  EXPECT_EQ(combo->SelectedText(), QStringLiteral("8x"));
  combo->Items().RemoveAt(0);
  EXPECT_EQ(combo->SelectedIndex(), 2);
  combo->Items().Move(2, 0);
  EXPECT_EQ(combo->SelectedIndex(), 0);
  EXPECT_EQ(combo->SelectedText(), QStringLiteral("8x"));
  combo->Items().Move(3, 0);  // another item moves in front
  EXPECT_EQ(combo->SelectedIndex(), 1);
  EXPECT_EQ(combo->SelectedText(), QStringLiteral("8x"));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(combo->currentText(), QStringLiteral("8x"));

  combo->Items().RemoveAt(1);  // the selected item goes: nothing selected, one event
  EXPECT_EQ(combo->SelectedIndex(), -1);
  EXPECT_EQ(combo->currentIndex(), -1);  // Qt would have moved to a neighbour
  EXPECT_EQ(log, (std::vector<std::string>{"selected -1"}));

  combo->SetSelectedIndex(0);
  combo->Items().Set(0, QVariant("replaced"));  // the selected item is replaced: deselected
  EXPECT_EQ(combo->SelectedIndex(), -1);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("replaced"));
}

TEST_F(ComboBoxTest, ClearingRaisesOnlyWhenSomethingWasSelected) {
  Fill();
  combo->Items().Clear();
  EXPECT_TRUE(log.empty());

  Fill();
  combo->SetSelectedIndex(1);
  combo->Items().Clear();
  EXPECT_EQ(combo->SelectedIndex(), -1);
  EXPECT_EQ(combo->count(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"selected 1", "selected -1"}));

  // A refill after the clear starts unselected again.
  Fill();
  EXPECT_EQ(combo->SelectedIndex(), -1);
  EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(ComboBoxTest, OpeningAndClosingTheListRaiseTheirEventsEachTime) {
  Fill();
  window.Show();
  combo->showPopup();
  ASSERT_TRUE(PopupVisible());
  EXPECT_TRUE(combo->DroppedDown());
  combo->hidePopup();
  combo->hidePopup();  // closed already: nothing more
  EXPECT_FALSE(PopupVisible());
  combo->showPopup();
  // The key goes to the list, which handles the keyboard while it is open. Escape closes it
  // without choosing, so the index is still -1 at the end.
  QTest::keyClick(combo->view(), Qt::Key_Escape);
  EXPECT_FALSE(PopupVisible());
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closed", "open", "closed"}));
  EXPECT_EQ(combo->SelectedIndex(), -1);
}

TEST_F(ComboBoxTest, TheUsersChoiceInTheListIsReported) {
  Fill();
  window.Show();
  combo->SetSelectedIndex(0);
  log.clear();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Space);  // opens the list
  ASSERT_TRUE(PopupVisible());
  // Down only moves the highlight from row 0 to row 1; Return makes the choice. The log therefore
  // has no selection before "closed", and the new index is reported after the list has gone.
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Return);
  EXPECT_FALSE(PopupVisible());
  EXPECT_EQ(combo->SelectedIndex(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closed", "selected 1"}));

  // Arrow keys on the closed box choose too.
  log.clear();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->SelectedIndex(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"selected 2"}));
}

TEST_F(ComboBoxTest, DropDownHandlersCanFillTheListBeforeItOpens) {
  window.Show();
  // Without items Qt shows no list: the drop-down opens and ends at once.
  combo->showPopup();
  EXPECT_FALSE(PopupVisible());
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closed"}));

  log.clear();
  // DropDown has to be raised before Qt looks at the number of items, or this opening would end at
  // once like the one above. The IsEmpty test keeps a further opening from adding the four items
  // again.
  combo->DropDown.Add([this](ComboBox&, const EventArgs&) {
    if (combo->Items().IsEmpty()) Fill();
  });
  combo->showPopup();
  EXPECT_TRUE(PopupVisible());
  EXPECT_EQ(combo->count(), 4);
  combo->hidePopup();
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closed"}));
}

TEST_F(ComboBoxTest, DisablingWhileOpenClosesTheList) {
  Fill();
  window.Show();
  combo->showPopup();
  combo->setEnabled(false);
  testing::ProcessPendingEvents();
  EXPECT_FALSE(PopupVisible());
  // Closing through the disabled state has to raise DropDownClosed as well, so that each "open" is
  // matched by one "closed".
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closed"}));
}

TEST_F(ComboBoxTest, TheWheelChangesNothingUnlessTheBoxHasTheFocus) {
  Fill();
  window.Show();
  combo->SetSelectedIndex(1);
  log.clear();
  auto wheel = [this] {
    // An angle of -120 is one wheel notch towards the user, which moves the selection one item
    // down, from 1 to 2. The event is sent straight to the box, so the real mouse position plays
    // no part.
    QWheelEvent event(QPointF(20, 15), combo->mapToGlobal(QPointF(20, 15)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &event);
  };
  combo->clearFocus();
  window.Widget()->setFocus();
  wheel();
  EXPECT_EQ(combo->SelectedIndex(), 1);
  combo->setFocus();
  wheel();
  EXPECT_EQ(combo->SelectedIndex(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"selected 2"}));
}

TEST_F(ComboBoxTest, LooksByState) {
  combo->Items().AddRange({QVariant(QString(8, QChar(0x2588)))});  // full blocks: solid text pixels
  // Adding an item selects nothing, so without this line the box would have no text to draw.
  combo->SetSelectedIndex(0);
  window.Show();
  struct State {
    const char* what;
    bool enabled;
    QRgb back;
    QRgb frame;
    QRgb text;
  };
  const State states[] = {
      {"enabled", true, 0xFF000000, 0xFFB0B0B0, 0xFFFF0000},
      {"disabled", false, 0xFF383838, 0xFF606060, 0xFFA0A0A0},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    combo->setEnabled(state.enabled);
    const QImage image = testing::Grab(*combo);
    EXPECT_EQ(PixelAt(image, 0, 0), state.frame);
    EXPECT_EQ(PixelAt(image, 199, 29), state.frame);
    EXPECT_EQ(PixelAt(image, 3, 15), state.back);  // inside the frame, left of the text
    EXPECT_GT(CountPixels(image, state.text), 100);  // the text and the arrow
  }

  // A background with alpha 0 leaves the box clear; the frame stays.
  combo->setEnabled(true);
  combo->SetBackColor(Color::FromArgb(0x00000000));
  const QImage clear = testing::Grab(*combo);
  EXPECT_EQ(PixelAt(clear, 3, 15), testing::kHostColor);
  // This is the frame colour of the enabled state; the loop left the box disabled, and without
  // enabling it again the frame would be 0xFF606060.
  EXPECT_EQ(PixelAt(clear, 0, 0), 0xFFB0B0B0);
  EXPECT_EQ(combo->BackColor(), Color::FromArgb(0x00000000));
  EXPECT_EQ(combo->ForeColor(), Color::Red());
}

}  // namespace
}  // namespace astrovane::forms
