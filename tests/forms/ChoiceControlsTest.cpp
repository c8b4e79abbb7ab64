/*
 * Operates check boxes, radio buttons, group boxes and picture boxes by code and by simulated
 * input, then compares the events raised and the pixels drawn with fixed expectations. Event
 * handlers append to a vector, so both the order and the number of events count. Drawing tests
 * grab a control into an image and count or sample its pixels, red for enabled text and grey for
 * disabled. The colour pass is tested on a form that is never shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QTest>

#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/PictureBox.h"
#include "forms/RadioButton.h"
#include "forms/WindowHelpers.h"
#include "tests/forms/ShownWindow.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::forms {
namespace {

using testing::CountPixels;
using testing::PixelAt;

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGrey = 0xFFA0A0A0;

// A full block fills its character cell, so text made of it gives areas of solid colour that can
// be counted or sampled, where ordinary letters give many blended edge pixels.
QString Blocks(int n) { return QString(n, QChar(0x2588)); }

// The state changes before the click is reported, so each mouse click logs two entries. Traced:
// SetChecked(true) gives "checked" and its repeat nothing, the first click "unchecked" and
// "click", the second "checked" and "click", and SetChecked(false) "unchecked" without a click.
TEST(CheckBoxTest, CheckedChangedFollowsEveryChangeAndClickFollowsClicks) {
  testing::ShownWindow window;
  auto* box = new CheckBox(window.Widget());
  box->setGeometry(10, 10, 200, 24);
  box->setText(QStringLiteral("Tracking"));
  std::vector<std::string> log;
  box->CheckedChanged.Add([&](CheckBox& sender, const EventArgs&) {
    log.push_back(sender.IsChecked() ? "checked" : "unchecked");
  });
  box->Click.Add([&](CheckBox&, const EventArgs&) { log.push_back("click"); });
  window.Show();

  box->SetChecked(true);
  box->SetChecked(true);  // no change
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(150, 12));  // on the empty right part: the whole box counts
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 12));
  box->SetChecked(false);
  const std::vector<std::string> expected = {"checked", "unchecked", "click", "checked", "click", "unchecked"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(box->BackColor(), Color::Transparent());
}

TEST(RadioButtonTest, RadioButtonsOfOneParentFormOneGroup) {
  testing::ShownWindow window;
  std::vector<RadioButton*> buttons;
  std::vector<std::string> log;
  // Lists the checked buttons in the order they were created, so a and x checked together read
  // "ax".
  auto checkedNames = [&] {
    std::string names;
    for (RadioButton* b : buttons) {
      if (b->IsChecked()) names += b->text().toStdString();
    }
    return names;
  };
  auto add = [&](QWidget* parent, const char* name, int y) {
    auto* button = new RadioButton(parent);
    button->setGeometry(10, y, 120, 27);
    button->setText(QString::fromLatin1(name));
    // Each event records the state of the whole group as its handler sees it.
    button->CheckedChanged.Add([&](RadioButton& sender, const EventArgs&) {
      log.push_back(sender.text().toStdString() + (sender.IsChecked() ? " on " : " off ") + checkedNames());
    });
    buttons.push_back(button);
    return button;
  };
  RadioButton* a = add(window.Widget(), "a", 10);
  RadioButton* b = add(window.Widget(), "b", 40);
  RadioButton* c = add(window.Widget(), "c", 70);
  auto* otherParent = new QWidget(window.Widget());
  otherParent->setGeometry(150, 0, 150, 100);
  RadioButton* apart = add(otherParent, "x", 10);
  window.Show();
  EXPECT_EQ(a->minimumHeight(), RadioButton::MinimumHeight);

  enum class How { Code, Click, Space };
  // Each step starts from the selection the previous one left, so reordering steps changes the
  // events to expect. The letters after "on" or "off" are the buttons checked at that moment: "a
  // off b" means that b is already checked when a's handler runs.
  struct Step {
    How how;
    RadioButton* target;
    std::vector<std::string> events;
  };
  const Step steps[] = {
      {How::Code, a, {"a on a"}},
      // The one the toolkit unchecks raises first, so a handler of the new choice sees it unchecked.
      {How::Code, b, {"a off b", "b on b"}},
      {How::Click, c, {"b off c", "c on c"}},
      {How::Click, c, {}},  // a click on the checked button changes nothing
      {How::Code, c, {}},   // nor does checking it again by code
      {How::Space, a, {"c off a", "a on a"}},
      {How::Code, apart, {"x on ax"}},  // another parent is another group
      {How::Click, b, {"a off bx", "b on bx"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.target->text().toStdString());
    log.clear();
    switch (step.how) {
      case How::Code: step.target->SetChecked(true); break;
      case How::Click: QTest::mouseClick(step.target, Qt::LeftButton, {}, QPoint(5, 13)); break;
      case How::Space:
        step.target->setFocus();
        QTest::keyClick(step.target, Qt::Key_Space);
        break;
    }
    EXPECT_EQ(log, step.events);
  }
}

// Two clicks are needed: the first checks the button, and only the second lands on a checked one.
// With no sibling to take over the choice, a plain toggle would leave it unchecked.
TEST(RadioButtonTest, AClickNeverUnchecksALoneButton) {
  testing::ShownWindow window;
  auto* lone = new RadioButton(window.Widget());
  lone->setGeometry(10, 10, 120, 27);
  window.Show();
  QTest::mouseClick(lone, Qt::LeftButton, {}, QPoint(5, 13));
  QTest::mouseClick(lone, Qt::LeftButton, {}, QPoint(5, 13));
  EXPECT_TRUE(lone->IsChecked());
}

TEST(ChoiceLooksTest, TextColourByStateAndNeverABackground) {
  testing::ShownWindow window;
  auto* check = new CheckBox(window.Widget());
  check->setGeometry(10, 10, 200, 24);
  check->setText(Blocks(6));
  check->SetBackColor(Color::FromArgb(0xFF0000FF));  // kept, never drawn
  auto* radio = new RadioButton(window.Widget());
  radio->setGeometry(10, 40, 200, 27);
  radio->setText(Blocks(6));
  window.Show();
  EXPECT_EQ(check->BackColor(), Color::FromArgb(0xFF0000FF));

  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{check, radio}) {
    for (bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(button == check ? "check box " : "radio button ") + (enabled ? "enabled" : "disabled"));
      button->setEnabled(enabled);
      const QImage image = testing::Grab(*button);
      // An enabled unchecked box is white and black (the application look), so the text carries the colour.
      EXPECT_GT(CountPixels(image, enabled ? kRed : kGrey), 40);
      EXPECT_EQ(CountPixels(image, enabled ? kGrey : kRed), 0);
      // Blue was set on the check box, so a blue pixel would mean that its stored background was
      // painted.
      EXPECT_EQ(CountPixels(image, 0xFF0000FF), 0);
      EXPECT_EQ(PixelAt(image, image.width() - 1, 0), testing::kHostColor);  // nothing behind the text
    }
  }
}

TEST(ChoiceLooksTest, TheFocusFrameOfACheckedRadioButtonLeavesItsTextReadable) {
  testing::ShownWindow window;
  auto* radio = new RadioButton(window.Widget());
  radio->setGeometry(10, 40, 200, 27);
  radio->setText(QStringLiteral("iiiiiiii"));
  radio->SetChecked(true);
  auto* other = new RadioButton(window.Widget());
  other->setGeometry(10, 80, 200, 27);
  window.Show();
  // Moves the focus away first, so that the count below is taken without a frame, whichever widget
  // had the focus after showing.
  other->setFocus();
  testing::ProcessPendingEvents();
  ASSERT_FALSE(radio->hasFocus());
  const int unfocused = CountPixels(testing::Grab(*radio), kRed);
  radio->setFocus();
  testing::ProcessPendingEvents();
  ASSERT_TRUE(radio->hasFocus());
  // Only the dotted outline round the text is added, never a filled box over it.
  const QFontMetrics metrics(radio->font());
  // The perimeter of the text plus a margin of 8. Text 24 wide and 15 high allows 2 * (24 + 15) +
  // 8 = 86 more red pixels, while a filled box would cover 24 * 15 = 360, of which the thin
  // letters had only a small part before.
  const int outline = 2 * (metrics.horizontalAdvance(radio->text()) + metrics.height()) + 8;
  EXPECT_LT(CountPixels(testing::Grab(*radio), kRed) - unfocused, outline);
}

// A group box on a form, with a check box inside it.
class GroupBoxTest : public ::testing::Test {
 protected:
  // The form stays hidden here, so a test can set colours before it calls Show. Group and child
  // belong to their Qt parents and are deleted with the form.
  void SetUp() override {
    form.resize(400, 300);
    group = new GroupBox(&form);
    group->setGeometry(20, 20, 300, 200);
    group->SetHeader(Blocks(4));
    child = new CheckBox(group);
    child->setGeometry(10, 40, 200, 24);
    child->setText(Blocks(6));
  }

  // Returns void because ASSERT_TRUE leaves with a plain return; that ends this helper, not the
  // test that called it.
  void Show() {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    testing::ProcessPendingEvents();
  }

  // The header's laid-out width, as the group box measures it.
  double HeaderWidth() const { return QFontMetricsF(group->font()).horizontalAdvance(group->Header()); }

  Form form;
  GroupBox* group = nullptr;
  CheckBox* child = nullptr;
};

TEST_F(GroupBoxTest, ChildrenSitInsideAndFollowTheGroupsEnabledState) {
  Show();
  EXPECT_EQ(child->mapTo(&form, QPoint(0, 0)), QPoint(30, 60));
  std::vector<bool> seen;
  child->CheckedChanged.Add([&](CheckBox&, const EventArgs&) { seen.push_back(child->IsChecked()); });

  // Qt hands the disabled state down to the child, and enabling the group later restores it. Qt's
  // isEnabled and the control's own IsEnabled have to agree on it.
  group->setEnabled(false);
  EXPECT_FALSE(child->isEnabled());
  EXPECT_FALSE(child->IsEnabled());
  QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_FALSE(child->IsChecked());
  // The child recoloured itself when the group disabled it.
  EXPECT_GT(CountPixels(testing::Grab(*child), kGrey), 150);

  group->setEnabled(true);
  EXPECT_TRUE(child->isEnabled());
  EXPECT_GT(CountPixels(testing::Grab(*child), kRed), 150);
  QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(5, 12));
  // A single entry shows that the click on the disabled box was ignored and that neither change of
  // the enabled state raised CheckedChanged.
  EXPECT_EQ(seen, (std::vector<bool>{true}));
}

TEST_F(GroupBoxTest, HeaderCutsIntoTheTopLine) {
  constexpr QRgb kFormColor = 0xFF400040;
  form.SetBackColor(Color::FromArgb(kFormColor));
  Show();
  const QImage image = testing::Grab(*group);
  // The cast drops the fraction of the header's width: a width of 40.6 gives 56, while the strip
  // ends at 56.6. Pixel 56 may then be partly covered, so the checks below sample 55 and 57 and
  // skip the end itself.
  const int stripEnd = static_cast<int>(HeaderWidth()) + 16;  // strip from x = 8 to W + 16
  ASSERT_LT(stripEnd + 10, image.width());
  EXPECT_EQ(PixelAt(image, 0, 0), kRed);
  EXPECT_EQ(PixelAt(image, 7, 0), kRed);
  EXPECT_EQ(PixelAt(image, 8, 0), kFormColor);  // the strip in the form's colour
  EXPECT_EQ(PixelAt(image, 10, 0), kFormColor);
  EXPECT_EQ(PixelAt(image, stripEnd - 1, 0), kFormColor);
  EXPECT_EQ(PixelAt(image, stripEnd + 1, 0), kRed);
  EXPECT_EQ(PixelAt(image, 0, 100), kRed);
  EXPECT_EQ(PixelAt(image, 299, 199), kRed);
  EXPECT_EQ(PixelAt(image, 14, 8), kRed);             // the text starts at x = 12
  EXPECT_EQ(PixelAt(image, 150, 100), kFormColor);    // no background of its own
  EXPECT_EQ(group->HeaderStripBrush().color().rgba(), kFormColor);

  // Its own colour wins over the form's.
  group->SetBackColor(Color::FromArgb(0xFF102030));
  EXPECT_EQ(PixelAt(testing::Grab(*group), 10, 0), 0xFF102030);

  // Disabled: header and frame grey.
  group->SetBackColor(Color::Transparent());
  group->setEnabled(false);
  const QImage disabled = testing::Grab(*group);
  EXPECT_EQ(PixelAt(disabled, 0, 0), kGrey);
  EXPECT_EQ(PixelAt(disabled, 14, 8), kGrey);
  EXPECT_EQ(CountPixels(disabled, kRed), 0);
}

TEST_F(GroupBoxTest, WithoutAnyColourBehindTheLineRunsThroughTheHeader) {
  form.SetBackColor(Color::FromArgb(0x00000000));
  Show();
  EXPECT_EQ(group->HeaderStripBrush().color().alpha(), 0);
  // x = 10 lies within the strip's range, which starts at 8, but before the text at 12, so red
  // here comes from the frame's line and not from the header.
  EXPECT_EQ(PixelAt(testing::Grab(*group), 10, 0), kRed);
}

TEST_F(GroupBoxTest, ABlankHeaderLeavesTheFrameClosed) {
  Show();
  group->SetHeader(QStringLiteral(" "));
  const QImage image = testing::Grab(*group);
  for (int x : {0, 8, 10, 20, 299}) EXPECT_EQ(PixelAt(image, x, 0), kRed) << x;
  EXPECT_EQ(group->Header(), QStringLiteral(" "));
  EXPECT_EQ(group->title(), QStringLiteral(" "));  // the accessible name
}

TEST(ChoiceColourPassTest, TheColourPassGivesEachKindItsColours) {
  namespace F = astrovane::Fundamentals;
  F::SetProgramColors(Color::FromArgb(0xFFFF0000), Color::Black());
  Form form;
  auto* group = new GroupBox(&form);
  auto* check = new CheckBox(group);  // reached through the group box
  auto* radio = new RadioButton(&form);
  auto* combo = new ComboBox(&form);
  auto* picture = new PictureBox(&form);
  radio->setEnabled(false);
  // Blue is neither of the program colours set above, so the result shows for each control whether
  // the pass replaced its background or left it alone.
  for (IAstrovaneControl* control : std::initializer_list<IAstrovaneControl*>{group, check, radio, combo, picture}) {
    control->SetBackColor(Color::FromArgb(0xFF0000FF));
  }
  F::ApplyColors(&form);
  for (IAstrovaneControl* control : std::initializer_list<IAstrovaneControl*>{group, check, radio}) {
    EXPECT_EQ(control->BackColor(), Color::Transparent());
  }
  EXPECT_EQ(combo->BackColor(), Color::Black());
  EXPECT_EQ(picture->BackColor(), Color::FromArgb(0xFF0000FF));  // keeps its own
  EXPECT_EQ(check->ForeColor(), Color::FromArgb(0xFFFF0000));
  EXPECT_EQ(radio->ForeColor(), Color::Gray());
}

TEST(PictureBoxTest, ThePictureFitsEvenlyAndIsCentred) {
  testing::ShownWindow window;
  auto& box = *new PictureBox(window.Widget());
  box.setGeometry(0, 0, 200, 100);
  EXPECT_TRUE(box.Image().IsNull());
  EXPECT_TRUE(box.ImageRect().isEmpty());
  QPixmap picture(50, 50);
  picture.fill(Qt::green);
  box.SetImage(picture);
  // The scale is the smaller of 200 / 50 = 4 and 100 / 50 = 2, so the picture becomes 100 by 100.
  // The 100 pixels of width left over are split evenly, hence x = 50 and y = 0.
  EXPECT_EQ(box.ImageRect(), QRectF(50, 0, 100, 100));
  const qint64 key = box.Image().Bitmap().cacheKey();
  box.SetImage(box.Image());  // the same picture again: kept as it is
  EXPECT_EQ(box.Image().Bitmap().cacheKey(), key);
  EXPECT_FALSE(box.Image().IsNull());
  EXPECT_EQ(box.ForeColor(), Color::Red());
  EXPECT_EQ(box.BackColor(), Color::Black());

  window.Show();
  const QImage image = testing::Grab(box);
  EXPECT_EQ(PixelAt(image, 100, 50), 0xFF00FF00);
  // x = 20 is left of the picture, which begins at 50. BackColor reports black, yet the host's
  // colour shows, so the margin is not painted.
  EXPECT_EQ(PixelAt(image, 20, 50), testing::kHostColor);

  box.SetImage(QPixmap());
  EXPECT_TRUE(box.Image().IsNull());
}

}  // namespace
}  // namespace astrovane::forms
