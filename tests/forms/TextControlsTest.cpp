/*
 * Checks the text, colours, caption shortening and key handling of the label, button, text box and
 * masked text box. The tests on looks place a control on a plain window, grab its picture and
 * compare single pixels, so the sampled columns are worked out from geometry and font metrics. The
 * masked box is driven by a table: a row sets up mask, text and caret, its steps are sent as Qt
 * events, and the text is compared after each step. The steps of a row build on one another, so
 * their order matters. The focus test needs a window that is really active.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include "forms/Button.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/TextBox.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/forms/ShownWindow.h"

namespace astrovane::forms {
namespace {

using testing::Near;

// A window of a known plain colour to grab controls on.
struct Canvas {
  static constexpr QRgb kBackground = 0xFF204060;
  // Controls are created as children of window, so Qt deletes them with the canvas and the tests
  // hold plain pointers.
  Canvas() {
    window.resize(300, 120);
    testing::FillPlain(window, kBackground);
  }
  QImage Grab() { return testing::Grab(window); }
  QWidget window;
};

// An odd number of blocks, so the middle falls inside one.
const QString kBlocks = QString::fromUtf8("\u2588\u2588\u2588");

// ---- Label

TEST(LabelTest, TextAndTextChanged) {
  Label label;
  int changes = 0;
  label.TextChanged.Add([&](Label& sender, const EventArgs&) {
    EXPECT_EQ(&sender, &label);
    ++changes;
  });
  EXPECT_EQ(label.GetText(), "");
  label.SetText("Connected");
  EXPECT_EQ(label.GetText(), "Connected");
  label.SetText("Connected");
  // Setting the text the label already has raises TextChanged again, so two equal assignments
  // count 2. Code that wants no event for an unchanged text must compare first.
  EXPECT_EQ(changes, 2);
  // Markup is text like any other.
  label.SetText("<b>12</b>");
  EXPECT_EQ(label.GetText(), "<b>12</b>");
  // A QLabel left to detect the format itself would read the tags as bold; plain text keeps them
  // as characters.
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

// A caption with the user's text, on a label or a button: whole while it fits, else cut after a whole
// character with an ellipsis and the whole text in the tool tip; it follows the control's width.
TEST(UserTextCaptionTest, WholeWhileItFitsThenAnEllipsis) {
  // Holds what differs between the two controls: how to make one in the eliding mode, how to read
  // the text it shows, and how many pixels that text may take.
  struct Kind {
    const char* name;
    std::function<QWidget*(QWidget&)> make;
    std::function<QString(QWidget&)> shown;
    std::function<int(QWidget&)> room;
  };
  const std::vector<Kind> kinds = {
      {"label",
       [](QWidget& parent) {
         auto* label = new Label(&parent);
         label->SetElidesText(true);
         return static_cast<QWidget*>(label);
       },
       [](QWidget& w) { return static_cast<Label&>(w).ShownText(); },
       [](QWidget& w) { return w.contentsRect().width(); }},
      {"button",
       [](QWidget& parent) {
         auto* button = new Button(&parent);
         button->SetElidesText(true);
         return static_cast<QWidget*>(button);
       },
       [](QWidget& w) { return static_cast<Button&>(w).ShownText(); },
       [](QWidget& w) { return static_cast<Button&>(w).TextArea().width(); }},
  };
  const QString text = QStringLiteral("Status Northeast-01");
  for (const Kind& kind : kinds) {
    testing::ShownWindow window;
    QWidget* control = kind.make(*window.Widget());
    // The maker returns a plain QWidget, so the casts find the real type; for each kind one of the
    // two matches.
    if (auto* label = dynamic_cast<Label*>(control)) label->SetText(text);
    if (auto* button = dynamic_cast<Button*>(control)) button->SetText(text);
    const double needed = QFontMetricsF(control->font()).horizontalAdvance(text);
    // What the control keeps for itself beside the text. If it is 100 wide and leaves 88 for text,
    // this is 12; added to a wanted text width it gives the control width to set.
    const int frame = control->width() - kind.room(*control);
    // The cast cuts the fraction, so 2 is added: a need of 130.6 gives 132 pixels of room, enough
    // for the whole text.
    control->setGeometry(0, 0, static_cast<int>(needed) + 2 + frame, 30);
    window.Show();
    EXPECT_EQ(kind.shown(*control), text) << kind.name;
    EXPECT_TRUE(control->toolTip().isEmpty()) << kind.name;

    control->resize(static_cast<int>(needed / 2) + frame, 30);
    const QString shown = kind.shown(*control);
    // Stops the test on failure, because the next check takes off one character and counts on its
    // being the ellipsis.
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << kind.name << " " << shown.toStdString();
    EXPECT_TRUE(text.startsWith(shown.chopped(1))) << kind.name;
    // The cut text must fit with its ellipsis; 0.01 allows for rounding in the fractional advance.
    EXPECT_LE(QFontMetricsF(control->font()).horizontalAdvance(shown), kind.room(*control) + 0.01) << kind.name;
    EXPECT_EQ(control->toolTip(), text) << kind.name;
    if (dynamic_cast<Label*>(control)) {
      EXPECT_EQ(control->accessibleName(), text);
    }

    // Widening has to work out the caption anew as well: the text is whole again and the tool tip
    // is gone.
    control->resize(static_cast<int>(needed) + 2 + frame, 30);
    EXPECT_EQ(kind.shown(*control), text) << kind.name;
    EXPECT_TRUE(control->toolTip().isEmpty()) << kind.name;
  }

  // Without the mode a label shows its text as it is, however narrow.
  Label plain;
  plain.SetText(text);
  plain.resize(20, 21);
  EXPECT_EQ(plain.ShownText(), text);
  EXPECT_TRUE(plain.toolTip().isEmpty());
}

TEST(LabelTest, InitialState) {
  Label label;
  EXPECT_EQ(label.ForeColor(), Color::Red());
  EXPECT_EQ(label.BackColor(), Color::Transparent());
  EXPECT_EQ(label.font().pixelSize(), 14);
  EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(label.margin(), 0);
}

TEST(LabelTest, LooksByState) {
  Canvas canvas;
  auto* label = new Label(&canvas.window);
  label->setGeometry(10, 10, 100, 30);
  label->SetText(kBlocks);
  // An opaque blue background is kept but never drawn.
  label->SetBackColor(Color::FromArgb(0xFF0000FF));
  EXPECT_EQ(label->BackColor(), Color::FromArgb(0xFF0000FF));
  label->SetForeColor(Color::FromArgb(0xFF00FF00));
  QImage image = canvas.Grab();
  // Half the width of three blocks falls in the middle one: with 14 pixels a block it is 10 + 42 /
  // 2 = 31. Row 25 is the label's middle, 10 + 30 / 2.
  const int textX = 10 + label->fontMetrics().horizontalAdvance(kBlocks) / 2;
  EXPECT_TRUE(Near(image.pixel(textX, 25), qRgb(0, 255, 0)));
  // Column 105 is still inside the label, which spans 10 to 109, but lies to the right of the
  // text.
  EXPECT_TRUE(Near(image.pixel(105, 25), Canvas::kBackground));

  label->setEnabled(false);
  image = canvas.Grab();
  EXPECT_TRUE(Near(image.pixel(textX, 25), qRgb(0xA0, 0xA0, 0xA0)));
  EXPECT_TRUE(Near(image.pixel(105, 25), Canvas::kBackground));
}

// ---- TextBox

TEST(TextBoxTest, InitialStateAndText) {
  TextBox box;
  EXPECT_EQ(box.GetText(), "");
  EXPECT_EQ(box.ForeColor(), Color::Red());
  EXPECT_EQ(box.BackColor(), Color::Black());
  EXPECT_EQ(box.font().pixelSize(), 14);
  EXPECT_TRUE(box.alignment() & Qt::AlignVCenter);
  int changes = 0;
  box.TextChanged.Add([&](TextBox&, const EventArgs&) { ++changes; });
  box.SetText("11111");
  EXPECT_EQ(box.GetText(), "11111");
  // The caret stands at the end after SetText, so the key appends its digit; one assignment and
  // one key make the two changes.
  QTest::keyClick(&box, Qt::Key_2);
  EXPECT_EQ(box.GetText(), "111112");
  EXPECT_EQ(changes, 2);
}

TEST(TextBoxTest, LooksByState) {
  Canvas canvas;
  auto* box = new TextBox(&canvas.window);
  box->setGeometry(10, 10, 200, 30);
  box->SetText(kBlocks);
  // With the caret at 0 the box shows its text from the start, which the sampled columns count on.
  box->setCursorPosition(0);
  QImage image = canvas.Grab();
  // The text starts 5 pixels in, 1 for the frame and 4 of padding; half its width more leads into
  // the middle block.
  const int textX = 10 + 5 + box->fontMetrics().horizontalAdvance(kBlocks) / 2;
  // Enabled: red on black, frame #FFB0B0B0.
  EXPECT_TRUE(Near(image.pixel(textX, 25), qRgb(255, 0, 0)));
  EXPECT_TRUE(Near(image.pixel(200, 25), qRgb(0, 0, 0)));
  // Frame pixels: the left column 10, the top row 10 and the right column 10 + 200 - 1 = 209.
  EXPECT_TRUE(Near(image.pixel(10, 25), qRgb(0xB0, 0xB0, 0xB0)));
  EXPECT_TRUE(Near(image.pixel(100, 10), qRgb(0xB0, 0xB0, 0xB0)));
  EXPECT_TRUE(Near(image.pixel(209, 25), qRgb(0xB0, 0xB0, 0xB0)));
  // The text starts after the frame and a padding of 4.
  EXPECT_TRUE(Near(image.pixel(10 + 1 + 2, 25), qRgb(0, 0, 0)));
  // Column 17 is two pixels into the first block, while column 13 above still lies in the padding.
  EXPECT_TRUE(Near(image.pixel(10 + 1 + 4 + 2, 25), qRgb(255, 0, 0)));
  // Disabled: #FFA0A0A0 on #FF383838 with frame #FF606060.
  box->setEnabled(false);
  image = canvas.Grab();
  EXPECT_TRUE(Near(image.pixel(textX, 25), qRgb(0xA0, 0xA0, 0xA0)));
  EXPECT_TRUE(Near(image.pixel(200, 25), qRgb(0x38, 0x38, 0x38)));
  EXPECT_TRUE(Near(image.pixel(10, 25), qRgb(0x60, 0x60, 0x60)));
  EXPECT_TRUE(Near(image.pixel(100, 39), qRgb(0x60, 0x60, 0x60)));
  // A background colour with alpha 0 shows what is behind.
  box->setEnabled(true);
  box->SetBackColor(Color::FromArgb(0x00000000));
  image = canvas.Grab();
  EXPECT_TRUE(Near(image.pixel(200, 25), Canvas::kBackground));
}

// A long name scrolled to its end while it is edited shows from its start once the focus moves on,
// exactly as a box showing the name from its start.
TEST(TextBoxTest, ALongTextShowsFromItsStartOnceTheBoxIsLeft) {
  testing::ShownWindow shown(400, 120);
  const QString name = QStringLiteral("Observatory dome on the north ridge");
  // The three boxes have the same size so that their pictures can be compared. This one is made
  // just before the next because Qt's default Tab order follows creation.
  auto* left = new TextBox(shown.Widget());
  left->setGeometry(10, 10, 110, 29);
  auto* next = new TextBox(shown.Widget());
  next->setGeometry(10, 60, 110, 29);
  auto* untouched = new TextBox(shown.Widget());
  untouched->setGeometry(200, 10, 110, 29);
  untouched->SetText(name);
  untouched->setCursorPosition(0);
  shown.Show();
  // A widget has the keyboard focus only in an active window, so without this wait the focus steps
  // below would mean nothing.
  shown.Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shown.Widget()));
  const auto grab = [](QWidget* box) { return box->grab().toImage().convertToFormat(QImage::Format_ARGB32); };

  left->setFocus(Qt::MouseFocusReason);
  left->SetText(name);
  QTest::keyClick(left, Qt::Key_End);
  ASSERT_NE(grab(left), grab(untouched));  // scrolled to its end while it has the focus
  QTest::keyClick(left, Qt::Key_Tab);
  ASSERT_TRUE(next->hasFocus());
  testing::ProcessPendingEvents();
  EXPECT_EQ(grab(left), grab(untouched));
  EXPECT_EQ(left->GetText(), name);
}

// ---- MaskedTextBox

// One user action on the box and what the box shows after it.
struct Step {
  // The kind decides what is read: Type and Commit use text, Key uses key and modifiers. The
  // expected text and caret go with each of them.
  enum Kind { Type, Commit, Key } kind;
  QString text;  // Type: one key that produces this text; Commit: an input method's committed text
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString expected;
  int caret = -1;  // -1: not checked
};

Step TypeText(const QString& text, const QString& expected, int caret = -1) {
  return Step{Step::Type, text, Qt::Key_unknown, Qt::NoModifier, expected, caret};
}
Step Commit(const QString& text, const QString& expected, int caret = -1) {
  return Step{Step::Commit, text, Qt::Key_unknown, Qt::NoModifier, expected, caret};
}
// The modifiers come after the caret here, whereas in Step they stand before the expected text.
Step Press(Qt::Key key, const QString& expected, int caret = -1, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return Step{Step::Key, QString(), key, modifiers, expected, caret};
}
Step Back(const QString& expected, int caret = -1) { return Press(Qt::Key_Backspace, expected, caret); }
Step Delete(const QString& expected, int caret = -1) { return Press(Qt::Key_Delete, expected, caret); }

struct MaskCase {
  const char* name;
  QString mask;
  QString text;
  int selectionStart;  // the caret when selectionLength is 0
  int selectionLength;
  std::vector<Step> steps;
  // A new box has mask mode 0, so rows turn the mask on with 1 unless they say otherwise.
  int maskMode = 1;
  bool readOnly = false;
};

// Sends the step straight to the box and returns once it is handled, so no focused window is
// needed and the result can be read at once.
void Apply(MaskedTextBox& box, const Step& step) {
  switch (step.kind) {
    // A single ASCII character also gives the key code, so a becomes the code of A. Text of
    // several characters, such as 1a2, goes as one press with an unknown key.
    case Step::Type: {
      // A key that yields text, as a keyboard layout would deliver it.
      const Qt::Key key = step.text.size() == 1 && step.text[0].unicode() < 0x80
                              ? static_cast<Qt::Key>(step.text[0].toUpper().unicode())
                              : Qt::Key_unknown;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, step.text);
      QApplication::sendEvent(&box, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, step.text);
      QApplication::sendEvent(&box, &release);
      break;
    }
    case Step::Commit: {
      QInputMethodEvent event;
      event.setCommitString(step.text);
      QApplication::sendEvent(&box, &event);
      break;
    }
    case Step::Key:
      QTest::keyClick(&box, step.key, step.modifiers);
      break;
  }
}

// The sign position is index 0, the digits are at 1, 2, 4, 5, 7 and 8, and the literals at 3, 6
// and 9.
const QString kDms = QString::fromUtf8("#00\u00B000\u201900\u201D");  // "#00°00’00”"

// Typing overwrites the next fitting position from the caret on and moves the caret to the
// position after it: in 00:00, 1 gives 10:00 with caret 1, then 2 gives 12:00 with caret 3, past
// the colon. Back works towards the start: from caret 3 in 12:00 it clears index 1 and stops
// there. Clearing puts in the blank, 0 for a digit.
TEST(MaskedTextBoxTest, KeySequences) {
  // When the length differs from the mask, the next fitting character starts from the blank
  // template. Deleting the colon of 12:34 leaves 1234, four characters for a mask of five, so 5
  // typed at caret 2 lands at index 3 of 00:00 and gives 00:50. Where no position takes a typed
  // key, ordinary insertion does: 3 at the end of a full 12 gives 123.
  const MaskCase cases[] = {
      {"typing digits one by one steps over the literal",
       "00:00", "", 0, 0,
       {TypeText("1", "10:00", 1), TypeText("2", "12:00", 3), TypeText("3", "12:30", 4), TypeText("4", "12:34", 5)}},
      {"Back clears the position before the caret, stepping over literals",
       "00:00", "12:34", 5, 0,
       {Back("12:30", 4), Back("12:00", 3), Back("10:00", 1), Back("00:00", 0)}},
      {"Back at the start is Qt's (nothing to erase)",
       "00:00", "12:34", 0, 0, {Back("12:34", 0)}},
      {"Delete skips the literal at the caret, and again stays put",
       "00:00", "12:34", 2, 0, {Delete("12:04", 3), Delete("12:04", 3)}},
      {"Delete at the end is Qt's (nothing to delete)",
       "00:00", "12:34", 5, 0, {Delete("12:34", 5)}},
      {"a digit skips the sign position",
       kDms, "", 0, 0, {TypeText("5", QString::fromUtf8("+50\u00B000\u201900\u201D"), 2)}},
      {"a minus sign goes to the sign position",
       kDms, "", 0, 0,
       {TypeText("-", QString::fromUtf8("-00\u00B000\u201900\u201D"), 1),
        TypeText("1", QString::fromUtf8("-10\u00B000\u201900\u201D"), 2)}},
      {"the angle mask is ten UTF-16 units long, so a fitting text is kept",
       kDms, QString::fromUtf8("+12\u00B034\u201956\u201D"), 0, 0,
       {TypeText("-", QString::fromUtf8("-12\u00B034\u201956\u201D"), 1),
        Delete(QString::fromUtf8("-02\u00B034\u201956\u201D"), 1)}},
      {"the whole text selected and Back blanks it",
       "00:00", "12:34", 0, 5, {Back("00:00", 0)}},
      {"a selection is blanked by Delete too, the caret at its start",
       "00:00", "12:34", 1, 3, {Delete("10:04", 1)}},
      {"typing over a selection overtypes from its start",
       "00:00", "12:34", 1, 3, {TypeText("9", "19:34", 3)}},
      {"only the literal selected: Qt deletes it, the next digit starts from the template",
       "00:00", "12:34", 2, 1, {Delete("1234", 2), TypeText("5", "00:50", 4)}},
      {"a letter is no digit: Qt inserts it",
       "00:00", "", 0, 0, {TypeText("a", "a", 1), TypeText("1", "01:00", 3)}},
      // The caret goes where the search for a position ended: nowhere, so the start.
      {"one input of 1, a, 2: the a ends it and the 2 is dropped",
       "00:00", "", 0, 0, {TypeText("1a2", "10:00", 0)}},
      {"the same through the input method",
       "00:00", "", 0, 0, {Commit("1a2", "10:00", 0), Commit(QString::fromUtf8("\uFF13"), QString::fromUtf8("\uFF130:00"), 1)}},
      {"a full-width digit is taken and kept as it is",
       "00:00", "", 0, 0, {TypeText(QString::fromUtf8("\uFF11"), QString::fromUtf8("\uFF110:00"), 1)}},
      {"a digit beyond ASCII below U+0100 is not taken",
       "00", "", 0, 0, {TypeText(QString::fromUtf8("\u00B2"), QString::fromUtf8("\u00B2"), 1)}},
      {"control characters are skipped",
       "00:00", "", 0, 0, {Commit(QString::fromUtf8("\u007F\u00857"), "70:00", 1)}},
      {"a full box takes the next digit the ordinary way, longer than the mask",
       "00", "12", 2, 0, {TypeText("3", "123", 3), Press(Qt::Key_Home, "123", 0), TypeText("4", "40", 1)}},
      {"a sign position takes no digit and a digit position no sign",
       "#00", "", 0, 0, {TypeText("7", "+70", 2), Press(Qt::Key_Home, "+70", 0), TypeText("+", "+70", 1), TypeText("-", "+-70", 2)}},
      {"Ctrl combinations stay shortcuts",
       "00:00", "12:34", 5, 0, {Press(Qt::Key_A, "12:34", 5, Qt::ControlModifier), Back("00:00", 0)}},
      {"mask mode 0 is a plain text box",
       "00:00", "", 0, 0, {TypeText("5", "5", 1), TypeText("6", "56", 2), Back("5", 1)}, 0},
      {"read-only: typing and erasing change nothing",
       "00:00", "12:34", 5, 0, {TypeText("9", "12:34"), Back("12:34"), Delete("12:34")}, 1, true},
      {"no mask: the text's own 0 and # are the positions",
       "", "a0b#", 0, 0, {TypeText("7", "a7b#", 3), TypeText("-", "a7b-", 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaskedTextBox box;
    box.SetMask(c.mask);
    box.SetMaskMode(c.maskMode);
    box.SetText(c.text);
    box.setReadOnly(c.readOnly);
    // Done after the text is set, since setting the text moves the caret and drops a selection.
    if (c.selectionLength > 0) {
      box.setSelection(c.selectionStart, c.selectionLength);
    } else {
      box.setCursorPosition(c.selectionStart);
    }
    int index = 0;
    for (const auto& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++index));
      Apply(box, step);
      EXPECT_EQ(box.GetText().toStdString(), step.expected.toStdString());
      if (step.caret >= 0) {
        EXPECT_EQ(box.cursorPosition(), step.caret);
      }
    }
  }
}

// A result of -1 means that there is no position in that direction. An index out of range is drawn
// to the near end if the search leads into the mask: -4 starts forward from 0 and 99 starts back
// from 4, whereas 5 forward and -1 backward find nothing.
TEST(MaskedTextBoxTest, PositionsAndBlanks) {
  using M = MaskedTextBox;
  EXPECT_EQ(M::NextEditablePosition("00:00", 2), 3);
  EXPECT_EQ(M::NextEditablePosition("00:00", -4), 0);
  EXPECT_EQ(M::NextEditablePosition("00:00", 5), -1);
  EXPECT_EQ(M::NextEditablePosition("00:", 2), -1);
  EXPECT_EQ(M::PreviousEditablePosition("00:00", 2), 1);
  EXPECT_EQ(M::PreviousEditablePosition("00:00", 99), 4);
  EXPECT_EQ(M::PreviousEditablePosition("00:00", -1), -1);
  EXPECT_EQ(M::PreviousEditablePosition(":00", 0), -1);
  EXPECT_EQ(M::NextEditablePosition("", 0), -1);
  EXPECT_EQ(M::PreviousEditablePosition("", 0), -1);
  // The blank of a sign position is + and that of a digit is 0; a literal is its own blank, so the
  // template keeps the literals in place.
  EXPECT_EQ(M::BlankFor('#'), QChar('+'));
  EXPECT_EQ(M::BlankFor('0'), QChar('0'));
  EXPECT_EQ(M::BlankFor(QChar(0x00B0)), QChar(0x00B0));
  EXPECT_EQ(M::BlankTemplate(QString::fromUtf8("#000\u00B000\u201900.00\u201D")),
            QString::fromUtf8("+000\u00B000\u201900.00\u201D"));
  EXPECT_EQ(M::BlankTemplate("0000-00-00"), "0000-00-00");
  // The length counts UTF-16 units, as QString does; in UTF-8 the same mask takes 15 bytes.
  EXPECT_EQ(kDms.size(), 10);
}

// Without a mask the text comes back as it is. With #00, 12 has two characters for three positions
// and gives +00, while -12 fits and is kept.
TEST(MaskedTextBoxTest, MaskedTextOfAWrongLengthIsTheTemplate) {
  MaskedTextBox box;
  EXPECT_EQ(box.GetMaskedText(), "");
  box.SetText("12");
  EXPECT_EQ(box.GetMaskedText(), "12");
  box.SetMask("#00");
  EXPECT_EQ(box.GetMaskedText(), "+00");
  box.SetText("-12");
  EXPECT_EQ(box.GetMaskedText(), "-12");
  // Nothing to type or erase: false, and the text is left alone.
  EXPECT_FALSE(box.TypeMasked(""));
  box.SetMask("");
  box.SetText("");
  // Mask and text are both empty here, so there is no position for the digit.
  EXPECT_FALSE(box.TypeMasked("1"));
  EXPECT_FALSE(box.EraseMasked(true));
  EXPECT_EQ(box.GetText(), "");
}

// A new masked box is in mode 0 and edits like a plain one, so setting a mask alone is not enough:
// the mode has to be set too.
TEST(MaskedTextBoxTest, LooksLikeATextBox) {
  MaskedTextBox box;
  EXPECT_EQ(box.BackColor(), Color::Black());
  EXPECT_EQ(box.Mask(), "");
  EXPECT_EQ(box.MaskMode(), 0);
  box.setEnabled(false);
  EXPECT_EQ(box.FrameColor().rgba(), 0xFF606060u);
}

}  // namespace
}  // namespace astrovane::forms
