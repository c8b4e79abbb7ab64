// The gallery's fit check finds a text its control cuts, for every kind of control it measures, and
// passes the same text in a control wide enough for it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QVariant>
#include <QWidget>

#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/MaskedTextBox.h"
#include "forms/TextBox.h"
#include "forms/DesignerLayout.h"
#include "forms/RadioButton.h"
#include "forms/TabControl.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/gallery/FitCheck.h"

namespace astrovane::gallery {
namespace {

// Exercises FindCutTexts on small windows whose control widths are computed from the measured
// width of their text, so that a few units decide between cut and fitting. Cases supplies a maker
// for each kind of control, adding the width that kind needs around its text, and the first test
// runs them all. The other tests cover edit boxes measured at plausible values, gaps after
// captions, shortened texts, hidden controls and labels of two lines. Windows are shown and
// pending events processed before the check, so it sees settled layouts.
const QString kText = QStringLiteral("Close Shutter West");

double TextWidth(const QFont& font) { return QFontMetricsF(font).horizontalAdvance(kText); }

// One kind of control under test: kind only labels failure messages, while reported must match
// CutText::control exactly.
struct KindCase {
  std::string kind;
  QString reported;  // how the check names the control
  // Puts a control holding kText on the window, with `extra` units around the text's own width.
  std::function<void(QWidget& window, int extra)> make;
};

// Rounds up before adding extra, so 0 still holds the whole text. A text of 120.3 units gets 121
// with extra 0, and 118 with extra -3, which is 2.3 short.
int Wide(const QFont& font, int extra) { return static_cast<int>(std::ceil(TextWidth(font))) + extra; }

// The controls are created with the window as parent, so Qt deletes them with it and the makers
// keep no pointer.
std::vector<KindCase> Cases() {
  using namespace forms;
  return {
      {"button", "button",
       [](QWidget& window, int extra) {
         auto* button = new Button(&window);
         button->setObjectName("button");
         button->SetText(kText);
         // Border and padding: 1 + 8 on each side.
         button->setGeometry(0, 0, Wide(button->font(), extra) + 18, 30);
       }},
      {"label", "label",
       [](QWidget& window, int extra) {
         auto* label = new Label(&window);
         label->setObjectName("label");
         label->SetText(kText);
         label->setGeometry(0, 40, Wide(label->font(), extra), 21);
       }},
      {"check box", "checkBox",
       [](QWidget& window, int extra) {
         auto* box = new CheckBox(&window);
         box->setObjectName("checkBox");
         box->setText(kText);
         // The 22 units are the part of the width that the text cannot use; the radio button below
         // needs the same.
         box->setGeometry(0, 70, Wide(box->font(), extra) + 22, 25);
       }},
      {"radio button", "radioButton",
       [](QWidget& window, int extra) {
         auto* radio = new RadioButton(&window);
         radio->setObjectName("radioButton");
         radio->setText(kText);
         radio->setGeometry(0, 100, Wide(radio->font(), extra) + 22, 27);
       }},
      {"group title", "groupBox",
       [](QWidget& window, int extra) {
         auto* group = new GroupBox(&window);
         group->setObjectName("groupBox");
         group->SetHeader(kText);
         // Measured in HeaderFont, the title's own font, and not in the group box's font().
         group->setGeometry(0, 130, Wide(group->HeaderFont(), extra) + 17, 50);
       }},
      {"combo item", "comboBox item 1",
       [](QWidget& window, int extra) {
         auto* combo = new ComboBox(&window);
         combo->setObjectName("comboBox");
         // The short item comes first, so the expected "item 1" shows both that items count from
         // zero and that the check looks past the first.
         combo->Items().AddRange({QVariant(QStringLiteral("Open")), QVariant(kText)});
         // Frame, padding, the arrow and its gap take 23 units of the width.
         combo->setGeometry(0, 190, Wide(combo->font(), extra) + 23, 29);
       }},
      {"tab header", "tabControl header",
       [](QWidget& window, int extra) {
         auto* tabs = new TabControl(&window);
         tabs->setObjectName("tabControl");
         const int header = Wide(TabHeader::HeaderFont(14, true), extra) + 18;
         // Both headers get this one width, sized for kText, and the control is two headers wide
         // so that its own edge cuts neither. The shorter "Main" fits at each width tried, which
         // leaves a single report.
         tabs->SetItemSize(header, 30);
         tabs->setGeometry(0, 230, 2 * header, 80);
         tabs->TabPages().Add(std::make_shared<TabPage>(QStringLiteral("Main")));
         tabs->TabPages().Add(std::make_shared<TabPage>(kText));
       }},
      {"list column", "listView column",
       [](QWidget& window, int extra) {
         auto* list = new ListView(&window);
         list->setObjectName("listView");
         // The margin lies on both sides of the text. The list is made 2 units wider than the
         // column, so the column's width decides whether the text is cut.
         const int column = Wide(list->font(), extra) + 2 * ListView::CellMargin;
         list->Columns().push_back(ColumnHeader{kText, column});
         list->setGeometry(0, 320, column + 2, 60);
         // Called by hand because the column is pushed in directly and no item is added after it;
         // the cell case below ends its filling with Items().Add instead.
         list->Rebuild();
       }},
      {"list cell", "listView cell",
       [](QWidget& window, int extra) {
         auto* list = new ListView(&window);
         list->setObjectName("listView");
         const int column = Wide(list->font(), extra) + 2 * ListView::CellMargin;
         // A one-letter heading fits the column, so the only text that can be cut is the cell's.
         list->Columns().push_back(ColumnHeader{QStringLiteral("A"), column});
         list->Items().Add(ListViewItem(kText));
         list->setGeometry(0, 390, column + 2, 60);
       }},
  };
}

TEST(FitCheckTest, ListsACutTextOfEveryKindAndPassesOneThatFits) {
  for (const KindCase& c : Cases()) {
    // -3 must be reported, while 0 and 4 must pass; the exact fit at 0 guards against false
    // reports.
    for (int extra : {-3, 0, 4}) {
      QWidget window;
      window.resize(400, 460);
      c.make(window, extra);
      window.show();
      testing::ProcessPendingEvents();
      const std::vector<CutText> cut = FindCutTexts(window);
      if (extra >= 0) {
        EXPECT_TRUE(cut.empty()) << c.kind << " with " << extra << " to spare: "
                                 << (cut.empty() ? "" : cut.front().control.toStdString());
        continue;
      }
      // An ASSERT, not an EXPECT, since the lines below read cut[0] and must not run on an empty
      // vector.
      ASSERT_EQ(cut.size(), 1u) << c.kind;
      EXPECT_EQ(cut[0].control, c.reported) << c.kind;
      EXPECT_EQ(cut[0].text, kText) << c.kind;
      EXPECT_GT(cut[0].needed, cut[0].available) << c.kind;
      // Rounding up before taking 3 away leaves a shortfall of more than 2 and at most 3 units,
      // which the tolerance of 1 allows for.
      EXPECT_NEAR(cut[0].needed - cut[0].available, 3.0, 1.0) << c.kind;
    }
  }
}

// A box the user edits is measured at a long plausible value, not at its sample text; a read-only box
// at its own text.
TEST(FitCheckTest, TextBoxesAtLongPlausibleValues) {
  // Copied from a temporary box, so the widths are computed in the font that the boxes under test
  // start with.
  const QFont font = forms::TextBox().font();
  const QFontMetricsF metrics(font);
  // Qt's line edit: the text margins and 2 units on each side.
  const auto boxFor = [&](const QString& text) { return static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 10; };
  struct Case {
    std::string what;
    QString text;
    QString mask;
    // Passed to SetHoldsUserText. It separates a box for a name, measured at LongName() unless its
    // own text is longer, from other edit boxes.
    bool name;
    bool readOnly;
    QString measured;  // what the box must hold
  };
  // "1" in a name box is measured at the 12 characters of LongName(), but "Observatory North" has
  // 17 and counts as it stands. The two LongPlausibleText rows take their expectation from the
  // function the check should agree with, so the end of the test examines that function's result
  // separately.
  const std::vector<Case> cases = {
      {"a name", "1", "", true, false, LongName()},
      {"a long name", "Observatory North", "", true, false, "Observatory North"},
      {"a number", "11", "", false, false, LongPlausibleText("11", "", false, font)},
      {"a masked angle", "+00°00’", "#00°00’", false, false, LongPlausibleText("", "#00°00’", false, font)},
      {"another text", "COM3", "", false, false, "COM3"},
      {"a read-only text", "ab", "", false, true, "ab"},
  };
  EXPECT_EQ(LongName().size(), 12);
  for (const Case& c : cases) {
    for (int extra : {-3, 0}) {
      QWidget window;
      window.resize(400, 100);
      forms::TextBox* box = c.mask.isEmpty() ? new forms::TextBox(&window) : new forms::MaskedTextBox(&window);
      box->setObjectName("textBox");
      if (auto* masked = dynamic_cast<forms::MaskedTextBox*>(box)) {
        // The mask goes in before the text, so that SetText writes into a box that is already
        // masked.
        masked->SetMask(c.mask);
        masked->SetMaskMode(1);
      }
      box->SetText(c.text);
      box->SetHoldsUserText(c.name);
      box->SetReadOnly(c.readOnly);
      box->setGeometry(0, 0, boxFor(c.measured) + extra, 29);
      window.show();
      testing::ProcessPendingEvents();
      const std::vector<CutText> cut = FindCutTexts(window);
      if (extra >= 0) {
        EXPECT_TRUE(cut.empty()) << c.what;
        continue;
      }
      ASSERT_EQ(cut.size(), 1u) << c.what;
      EXPECT_EQ(cut[0].text, c.measured) << c.what;
    }
  }
  // Widest digits and the wider sign, literals kept.
  const QString angle = LongPlausibleText("", "#00°00’", false, font);
  // The mask's seven places are a sign, two digits, the degree sign, two digits and the minute
  // mark, so the degree sign has index 3 and the digits 1, 2, 4 and 5.
  EXPECT_EQ(angle.size(), 7);
  EXPECT_EQ(angle.mid(3, 1), "°");
  for (int i : {1, 2, 4, 5}) {
    // Compares widths instead of naming a digit, because which digit is widest depends on the
    // font.
    for (QChar digit : QStringLiteral("0123456789"))
      EXPECT_GE(metrics.horizontalAdvance(angle[i]), metrics.horizontalAdvance(digit));
  }
}

// A shown caption whose text ends less than the gap before the control after it is listed; a caption
// that shortens the user's text is listed as shortened, never as cut.
TEST(FitCheckTest, CaptionGapsAndShortenedUserTexts) {
  // Two units below the required gap must be listed; exactly the required gap must pass.
  for (int gap : {forms::kCaptionGap - 2, forms::kCaptionGap}) {
    QWidget window;
    window.resize(400, 100);
    auto* caption = new forms::Label(&window);
    caption->setObjectName("labelCaption");
    caption->SetText(QStringLiteral("Altitude West"));
    const int end = static_cast<int>(std::ceil(QFontMetricsF(caption->font()).horizontalAdvance(caption->GetText())));
    // 20 units wider than the text, so the caption itself is not cut and only the gap can be
    // reported.
    caption->setGeometry(10, 10, end + 20, 21);
    auto* value = new forms::Label(&window);
    value->setObjectName("labelValue");
    value->SetText(QStringLiteral("+45°00’"));
    // The gap counts from the end of the caption's text, at 10 + end, and not from the label's
    // right edge.
    value->setGeometry(10 + end + gap, 10, 60, 21);
    window.show();
    testing::ProcessPendingEvents();
    const std::vector<CutText> cut = FindCutTexts(window);
    if (gap >= forms::kCaptionGap) {
      EXPECT_TRUE(cut.empty());
      continue;
    }
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].control, "labelCaption (gap to labelValue)");
    EXPECT_FALSE(cut[0].shortened);
  }

  QWidget window;
  window.resize(400, 100);
  auto* caption = new forms::Label(&window);
  caption->setObjectName("labelName");
  // Makes the label shorten its text to fit, which is what turns the entry for this narrow label
  // from cut into shortened.
  caption->SetElidesText(true);
  caption->SetText(QStringLiteral("Status Northeast-01"));
  caption->setGeometry(0, 0, 60, 21);
  window.show();
  testing::ProcessPendingEvents();
  const std::vector<CutText> cut = FindCutTexts(window);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_TRUE(cut[0].shortened);
  EXPECT_EQ(cut[0].control, "labelName");
}

TEST(FitCheckTest, HiddenControlsAndEveryLineCount) {
  QWidget window;
  window.resize(300, 200);
  auto* hidden = new forms::Button(&window);
  hidden->setObjectName("hiddenButton");
  hidden->SetText(QStringLiteral("Apply to Mount"));
  hidden->setGeometry(0, 0, 40, 30);
  // An explicit hide() survives window.show() in Qt, so the button is still hidden when checked
  // and must be listed all the same.
  hidden->hide();
  auto* lines = new forms::Label(&window);
  lines->setObjectName("twoLines");
  // The long line is the second one, so a check that measured only the first would miss it.
  lines->SetText(QStringLiteral("Short\nA much longer second line"));
  lines->setGeometry(0, 40, 60, 60);
  window.show();
  testing::ProcessPendingEvents();
  std::vector<QString> names;
  for (const CutText& cut : FindCutTexts(window)) names.push_back(cut.control);
  // Comparing whole vectors also fixes the order, which is that of creation, and rules out further
  // entries.
  EXPECT_EQ(names, (std::vector<QString>{"hiddenButton", "twoLines"}));
}

}  // namespace
}  // namespace astrovane::gallery
