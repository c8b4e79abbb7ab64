/*
 * Checks what a ListView builds and paints from its columns and items: a header strip, a row
 * widget for each item, a label for each column in both, and the pixels of frame, rows and empty
 * space. Cells finds the labels of either part and Texts reads their full texts, so the tests can
 * compare lists of strings. An edit of a column shows nothing until something rebuilds the view,
 * whereas an item change rebuilds it unless BeginUpdate holds that back. Rows and cells must be
 * fetched anew after a rebuild, which replaces them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QLabel>
#include <QPointer>

#include "forms/ListView.h"
#include "tests/forms/ShownWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

using testing::PixelAt;

// The cell labels of a row or of the header strip, left to right.
std::vector<QLabel*> Cells(QWidget* parent) {
  // findChildren gives no order by place and searches every depth, so the labels are sorted by
  // their x in the parent's coordinates; x() alone would be relative to whatever widget holds each
  // label.
  std::vector<QLabel*> cells;
  for (QLabel* cell : parent->findChildren<QLabel*>(QStringLiteral("cell"))) cells.push_back(cell);
  std::sort(cells.begin(), cells.end(),
            [parent](QLabel* a, QLabel* b) { return a->mapTo(parent, QPoint()).x() < b->mapTo(parent, QPoint()).x(); });
  return cells;
}

// Reads the accessible name because it keeps the whole text, while text() may have been cut to end
// in an ellipsis.
QStringList Texts(const std::vector<QLabel*>& cells) {
  QStringList texts;
  for (QLabel* cell : cells) texts << cell->accessibleName();
  return texts;
}

// Gives each test a fresh list without columns or items in a window not yet shown. A test sets up
// its data and then calls window.Show() itself.
class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's widget is the parent and so owns the list; the tests never delete it.
    list = new ListView(window.Widget());
    list->setGeometry(10, 10, 500, 200);
  }

  void AddColumns() {
    // Assigning through the reference does not rebuild anything, so this has to come before the
    // step that does.
    list->Columns() = {{QStringLiteral("Device"), 100}, {QStringLiteral("Sent"), 80}, {QStringLiteral("Received"), 80}};
  }

  // The text belongs to the first column and subItems[0] to the second, so three columns are
  // filled by a text and two sub-items.
  static ListViewItem Item(const QString& text, std::vector<QString> subItems) {
    ListViewItem item(text);
    item.SubItems = std::move(subItems);
    return item;
  }

  testing::ShownWindow window;
  ListView* list = nullptr;
};

// Without columns an item still gets a row of full height, but the row has no cells and its text
// appears nowhere.
TEST_F(ListViewTest, WithoutColumnsTheHeaderIsAnEmptyWhiteStripAndRowsAreEmpty) {
  list->Items().Add(ListViewItem(QStringLiteral("Mount")));
  list->Items().Add(ListViewItem(QStringLiteral("Dome")));
  window.Show();
  EXPECT_EQ(list->HeaderStrip()->height(), ListView::HeaderHeight);
  EXPECT_TRUE(Cells(list->HeaderStrip()).empty());
  const auto rows = list->Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (QWidget* row : rows) {
    EXPECT_EQ(row->height(), ListView::RowHeight);
    EXPECT_TRUE(Cells(row).empty());
  }
  // Points in the picture are relative to the list, not to the window in which it sits at (10,
  // 10).
  const QImage image = testing::Grab(*list);
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFFA0A0A0);      // the frame
  EXPECT_EQ(PixelAt(image, 250, 12), 0xFFFFFFFF);   // the header strip
  EXPECT_EQ(PixelAt(image, 250, 40), 0xFF000000);   // a row
  EXPECT_EQ(PixelAt(image, 250, 150), 0xFF000000);  // below the rows
}

TEST_F(ListViewTest, CellsFollowTheColumnsWidthsAndTheItemsTexts) {
  AddColumns();
  // Set before any item is added, so the rows are built with these widths from the start.
  list->Columns()[1].Width = 0;
  list->Columns()[2].Width = -5;
  list->Items().Add(Item(QStringLiteral("Mount"), {}));
  list->Items().Add(Item(QStringLiteral("Dome"), {QStringLiteral("12"), QStringLiteral("9"), QStringLiteral("extra")}));
  window.Show();

  const auto header = Cells(list->HeaderStrip());
  ASSERT_EQ(header.size(), 3u);
  EXPECT_EQ(Texts(header), (QStringList{"Device", "Sent", "Received"}));
  const auto rows = list->Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Too few sub-items: empty trailing cells; too many: the extra one is not shown.
  EXPECT_EQ(Texts(Cells(rows[0])), (QStringList{"Mount", "", ""}));
  EXPECT_EQ(Texts(Cells(rows[1])), (QStringList{"Dome", "12", "9"}));
  // Widths of 0 and -5 are drawn one unit wide, in the header and in every row alike.
  for (QWidget* part : {list->HeaderStrip(), rows[0], rows[1]}) {
    const auto cells = Cells(part);
    EXPECT_EQ(cells[0]->mapTo(part, QPoint()).x(), 0);
    EXPECT_EQ(cells[1]->mapTo(part, QPoint()).x(), 100);
    // The first column covers 0 to 99 and the second, raised from 0 to one unit, only 100, so the
    // third starts at 101. With no width at all the second would share its x with the third, and
    // Cells could not order the two.
    EXPECT_EQ(cells[2]->mapTo(part, QPoint()).x(), 101);
    EXPECT_EQ(cells[1]->width(), 1);
  }
  // Four spaces join the parts, and without sub-items nothing trails the text.
  EXPECT_EQ(Item(QStringLiteral("A"), {QStringLiteral("1"), QStringLiteral("2")}).ToString(), QStringLiteral("A    1    2"));
  EXPECT_EQ(Item(QStringLiteral("A"), {}).ToString(), QStringLiteral("A"));
}

TEST_F(ListViewTest, LongTextsAreCutWithAnEllipsis) {
  list->Columns() = {{QStringLiteral("A very long column title that cannot fit"), 60}};
  list->Items().Add(ListViewItem(QStringLiteral("A very long cell text that cannot fit")));
  window.Show();
  const auto header = Cells(list->HeaderStrip());
  ASSERT_EQ(header.size(), 1u);
  // U+2026 is the single ellipsis character, not three dots. Only the visible text is cut; the
  // accessible name checked next stays whole.
  EXPECT_TRUE(header[0]->text().endsWith(QChar(0x2026))) << header[0]->text().toStdString();
  EXPECT_EQ(header[0]->accessibleName(), QStringLiteral("A very long column title that cannot fit"));
  EXPECT_TRUE(Cells(list->Rows()[0])[0]->text().endsWith(QChar(0x2026)));
}

TEST_F(ListViewTest, ColumnChangesShowOnlyAtTheNextRebuild) {
  AddColumns();
  list->Items().Add(ListViewItem(QStringLiteral("Mount")));
  window.Show();
  list->Columns()[0].Text = QStringLiteral("设备");
  EXPECT_EQ(Cells(list->HeaderStrip())[0]->accessibleName(), QStringLiteral("Device"));

  struct Trigger {
    const char* what;
    std::function<void()> run;
  };
  // EndUpdate runs here without a BeginUpdate before it and must rebuild all the same.
  const std::vector<Trigger> triggers = {
      {"Rebuild", [&] { list->Rebuild(); }},
      {"EndUpdate", [&] { list->EndUpdate(); }},
      {"an item change", [&] { list->Items().Add(ListViewItem(QStringLiteral("Dome"))); }},
      {"a colour change", [&] { list->SetForeColor(Color::Red()); }},
  };
  for (const Trigger& trigger : triggers) {
    SCOPED_TRACE(trigger.what);
    // Each trigger's own name serves as the title, so a header left over from the previous round
    // cannot match.
    list->Columns()[0].Text = QString::fromUtf8(trigger.what);
    // Shows that the write alone changed nothing; otherwise the check after run() would prove
    // nothing about the trigger.
    EXPECT_NE(Cells(list->HeaderStrip())[0]->accessibleName(), QString::fromUtf8(trigger.what));
    trigger.run();
    EXPECT_EQ(Cells(list->HeaderStrip())[0]->accessibleName(), QString::fromUtf8(trigger.what));
  }
}

TEST_F(ListViewTest, ARefillBetweenBeginAndEndUpdateRebuildsOnceAtTheEnd) {
  AddColumns();
  window.Show();
  list->BeginUpdate();
  list->Items().Clear();
  for (const char* name : {"Mount", "Dome", "Focuser"}) list->Items().Add(ListViewItem(QString::fromUtf8(name)));
  EXPECT_TRUE(list->Rows().empty());  // nothing rebuilt yet
  list->EndUpdate();
  EXPECT_FALSE(list->IsUpdating());
  const auto rows = list->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Texts(Cells(rows[2]))[0], QStringLiteral("Focuser"));
  // QPointer turns null when its widget is deleted, which lets the end of the test tell a replaced
  // row from a reused one.
  const QPointer<QWidget> firstRow = rows[0];

  // EndUpdate rebuilds even when nothing changed: new rows.
  list->BeginUpdate();
  list->EndUpdate();
  const auto again = list->Rows();
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(Texts(Cells(again[0]))[0], QStringLiteral("Mount"));
  EXPECT_TRUE(firstRow.isNull());
}

TEST_F(ListViewTest, LooksByState) {
  // U+2588 is a solid block, so a point inside the text meets plain text colour instead of a gap
  // or a blurred edge. The column ends at 120, which leaves x = 200 as bare background.
  list->Columns() = {{QString(3, QChar(0x2588)), 120}};
  list->Items().Add(ListViewItem(QString(3, QChar(0x2588))));
  window.Show();
  struct Look {
    const char* what;
    bool enabled;
    QRgb back;
    QRgb text;
  };
  // The columns are the row's background and text colour; the header is checked against fixed
  // colours in both rounds.
  const Look looks[] = {{"enabled", true, 0xFF000000, 0xFFFF0000}, {"disabled", false, 0xFF383838, 0xFFA0A0A0}};
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    list->setEnabled(look.enabled);
    list->Rebuild();  // the enabled state shows at the next rebuild
    testing::ProcessPendingEvents();
    const QImage image = testing::Grab(*list);
    // Header: white with black text, whatever the state.
    EXPECT_EQ(PixelAt(image, 200, 10), 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(image, 14, 12), 0xFF000000);
    EXPECT_EQ(PixelAt(image, 60, 24), 0xFFA0A0A0);  // the line under the header
    // Row: text and background by state.
    EXPECT_EQ(PixelAt(image, 200, 37), look.back);
    EXPECT_EQ(PixelAt(image, 14, 37), look.text);
  }

  list->setEnabled(true);
  // With an alpha of 0 the window's own colour shows through, both in the row and below it, while
  // the frame is still painted.
  list->SetBackColor(Color::FromArgb(0x00000000));
  const QImage clear = testing::Grab(*list);
  EXPECT_EQ(PixelAt(clear, 200, 37), testing::kHostColor);
  EXPECT_EQ(PixelAt(clear, 200, 150), testing::kHostColor);
  EXPECT_EQ(PixelAt(clear, 0, 0), 0xFFA0A0A0);
}

}  // namespace
}  // namespace astrovane::forms
