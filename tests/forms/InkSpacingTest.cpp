// What a user sees between neighbouring marks, read back pixel by pixel from pictures drawn at 1, 1.25,
// 1.5 and 2: the focus outline clear of a choice's text, a tab icon apart from its text, a frame around
// an open list, baselines that a focus or a text box do not move, and a caret off the last digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "forms/AstrovaneControlStyle.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Label.h"
#include "forms/RadioButton.h"
#include "forms/TabControl.h"
#include "forms/TextBox.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/forms/ShownWindow.h"

namespace astrovane::forms {
namespace {

constexpr QRgb kBlack = 0xFF000000;
const double kScales[] = {1.0, 1.25, 1.5, 2.0};

QImage Draw(QWidget& widget, double scale) {
  QImage image(QSize(static_cast<int>(std::ceil(widget.width() * scale)),
                     static_cast<int>(std::ceil(widget.height() * scale))),
               QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale);
  image.fill(kBlack);
  widget.render(&image);
  return image;
}

// A widget's area in device pixels, rounded inwards.
QRect DeviceArea(const QRect& area, double scale) {
  const QRectF logical(area);
  return QRect(QPoint(static_cast<int>(std::ceil(logical.left() * scale - 1.0 / 64)),
                      static_cast<int>(std::ceil(logical.top() * scale - 1.0 / 64))),
               QPoint(static_cast<int>(std::floor(logical.right() * scale + 1.0 / 64)) - 1,
                      static_cast<int>(std::floor(logical.bottom() * scale + 1.0 / 64)) - 1));
}

QRect AreaIn(const QWidget& part, const QWidget& window) { return QRect(part.mapTo(&window, QPoint(0, 0)), part.size()); }

// The bounding box of the pixels in area that the test says are ink.
QRect InkBox(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& ink) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (ink(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

bool Reddish(QRgb pixel) { return qRed(pixel) > 24 && qGreen(pixel) < qRed(pixel) / 2; }

void Focus(QWidget& window, QWidget& control) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  control.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(testing::ProcessEventsUntil([&control] { return control.hasFocus(); }));
}

// ---- focus outline of check boxes and radio buttons

struct ChoiceCase {
  std::string text;
  bool radio;
  int height;
};

// Checks the outline pixels (those that the focus adds) against the text's ink box, with one pixel of
// room all round; gives the number of outline pixels.
int CheckOutline(const QImage& plain, const QImage& focused, const QRect& area, double scale, const std::string& what) {
  const QRect textArea = area.adjusted(static_cast<int>(std::ceil(ChoiceButtonLook::MarkSize * scale)) + 1, 0, 0, 0);
  const QRect ink = InkBox(plain, textArea, Reddish);
  EXPECT_FALSE(ink.isEmpty()) << what;
  int outline = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (focused.pixel(x, y) == plain.pixel(x, y)) continue;
      ++outline;
      EXPECT_FALSE(ink.adjusted(-1, -1, 1, 1).contains(x, y))
          << what << ": an outline pixel at (" << x << ", " << y << ") touches the ink " << ink.left() << ".."
          << ink.right() << " x " << ink.top() << ".." << ink.bottom();
    }
  }
  return outline;
}

TEST(InkSpacingTest, FocusOutlineKeepsAClearPixelAroundTheText) {
  const std::vector<ChoiceCase> cases = {
      {"Stop the mount (Default)", true, 27},
      {"Star Catalog", true, 25},
      {"RS-232 / USB接口", true, 25},
      {"停止运动 (默认值)", true, 27},
      {"Using the same rate for both axes", false, 25},
      {"Daylight Saving Time", false, 25},
  };
  for (const ChoiceCase& c : cases) {
    // Drawn into pictures of each scale, and shown on the screen of scale 1.5 as a window is; each place
    // falls on another fraction of a device pixel.
    for (const QPoint place : {QPoint(13, 16), QPoint(14, 17), QPoint(15, 18), QPoint(16, 19)}) {
      for (const bool onScaledScreen : {false, true}) {
        testing::ShownWindow shown(340, 60);
        QWidget& window = *shown.Widget();
        testing::FillPlain(window, kBlack);
        QAbstractButton* button = c.radio ? static_cast<QAbstractButton*>(new RadioButton(&window))
                                          : static_cast<QAbstractButton*>(new CheckBox(&window));
        button->setText(QString::fromStdString(c.text));
        button->setGeometry(place.x(), place.y(), 300, c.height);
        auto* other = new TextBox(&window);
        other->setGeometry(0, 0, 10, 10);
        if (onScaledScreen) window.move(2000, 100);
        shown.Show();
        if (onScaledScreen && window.devicePixelRatioF() != 1.5) {
          ADD_FAILURE() << "the screen of scale 1.5 is missing";
          return;
        }
        const std::vector<double> scales =
            onScaledScreen ? std::vector<double>{1.5} : std::vector<double>(std::begin(kScales), std::end(kScales));
        const auto picture = [&](double scale) {
          if (!onScaledScreen) return Draw(window, scale);
          // The screen's own rendering, not a scaled render.
          testing::ProcessPendingEvents();
          return window.grab().toImage();
        };
        Focus(window, *other);
        std::vector<QImage> plain;
        for (double scale : scales) plain.push_back(picture(scale));
        Focus(window, *button);
        for (std::size_t i = 0; i < scales.size(); ++i) {
          const std::string what = c.text + " at " + std::to_string(scales[i]) + (onScaledScreen ? " on the screen" : "");
          const int outline = CheckOutline(plain[i], picture(scales[i]), DeviceArea(AreaIn(*button, window), scales[i]),
                                           scales[i], what);
          EXPECT_GT(outline, 20) << what << ": no focus outline";
        }
      }
    }
  }
}

// ---- tab header icon and text

TEST(InkSpacingTest, TabIconStandsApartFromItsText) {
  // The worst icon: ink to the very edge of its square.
  QPixmap icon(64, 64);
  icon.fill(Qt::white);
  for (int width : {160, 120}) {
    for (const char* text : {"Mount", "Dome", "Focuser/Rotator", "Filter Wheel"}) {
      QWidget window;
      window.resize(2 * width + 20, 120);
      testing::FillPlain(window, kBlack);
      auto* tabs = new TabControl(&window);
      tabs->setGeometry(0, 0, 2 * width, 110);
      tabs->SetItemSize(width, 80);
      for (int i = 0; i < 2; ++i) {
        auto page = std::make_shared<TabPage>(QString::fromUtf8(text));
        page->SetImage(icon);
        tabs->TabPages().Add(page);
      }
      tabs->UpdateTabs();
      testing::ProcessPendingEvents();
      for (double scale : kScales) {
        const QImage image = Draw(window, scale);
        // Both headers: the selected one (bold) and the other.
        for (TabHeader* header : tabs->Headers()) {
          const QRect area = DeviceArea(AreaIn(*header, window), scale).adjusted(3, 3, -3, -6);
          const QRect iconInk = InkBox(image, area, [](QRgb p) { return qGreen(p) > 128 && qBlue(p) > 128; });
          const QRect textInk = InkBox(image, area, Reddish);
          ASSERT_FALSE(iconInk.isEmpty() || textInk.isEmpty()) << text;
          EXPECT_GE(textInk.left() - iconInk.right() - 1, 3)
              << text << " in a header " << width << " wide at " << scale << ": icon ends at " << iconInk.right()
              << ", text starts at " << textInk.left();
        }
      }
    }
  }
}

// ---- the open list of a combo box

TEST(InkSpacingTest, OpenListHasAFrame) {
  testing::ShownWindow shown(300, 200);
  auto* combo = new ComboBox(shown.Widget());
  combo->setGeometry(20, 20, 160, 30);
  combo->Items().AddRange({QStringLiteral("English"), QString::fromUtf8("简体中文")});
  shown.Show();
  combo->showPopup();
  QWidget* popup = combo->view()->window();
  ASSERT_TRUE(testing::ProcessEventsUntil([popup] { return popup->isVisible(); }));
  testing::ProcessPendingEvents();
  const QRgb frame = AstrovaneControlStyle::FrameColor.ToQColor().rgba();
  for (double scale : kScales) {
    const QImage image = Draw(*popup, scale);
    const QRect all = DeviceArea(popup->rect(), scale);
    int missing = 0;
    for (int x = all.left() + 2; x <= all.right() - 2; ++x) {
      missing += !testing::Near(image.pixel(x, all.top()), frame) + !testing::Near(image.pixel(x, all.bottom()), frame);
    }
    for (int y = all.top() + 2; y <= all.bottom() - 2; ++y) {
      missing += !testing::Near(image.pixel(all.left(), y), frame) + !testing::Near(image.pixel(all.right(), y), frame);
    }
    EXPECT_EQ(missing, 0) << "at " << scale;
  }
  combo->hidePopup();
}

// ---- baselines

// The lowest row of solid ink of a text whose glyphs all stand flat on the baseline (faint rows of
// antialiasing vary with the text's horizontal place).
int BaselineRow(const QImage& image, const QRect& area) {
  return InkBox(image, area, [](QRgb p) { return qRed(p) > 128 && qGreen(p) < 64; }).bottom();
}

TEST(InkSpacingTest, AFocusedLabelKeepsItsBaseline) {
  testing::ShownWindow shown(420, 80);
  QWidget& window = *shown.Widget();
  testing::FillPlain(window, kBlack);
  auto* caption = new Label(&window);
  caption->setGeometry(12, 32, 96, 22);
  caption->SetText(QStringLiteral("Mount Model"));
  auto* value = new Label(&window);
  value->setGeometry(110, 32, 168, 22);
  value->SetText(QStringLiteral("Mount Model"));
  value->setFocusPolicy(Qt::ClickFocus);
  shown.Show();
  Focus(window, *value);
  for (double scale : kScales) {
    const QImage image = Draw(window, scale);
    EXPECT_EQ(BaselineRow(image, DeviceArea(AreaIn(*value, window), scale)),
              BaselineRow(image, DeviceArea(AreaIn(*caption, window), scale)))
        << "at " << scale;
  }
}

TEST(InkSpacingTest, LabelAndTextBoxOfOneCentreShareTheBaseline) {
  struct Pair {
    int labelHeight;
    int boxHeight;
  };
  // Heights the windows use, each pair with one vertical centre.
  const Pair pairs[] = {{21, 29}, {21, 27}, {24, 28}, {22, 28}, {24, 24}};
  for (const QString& text : {QStringLiteral("RA 142"), QString::fromUtf8("+41°12’24”"), QString::fromUtf8("赤经 14")}) {
    for (const Pair& p : pairs) {
      QWidget window;
      window.resize(240, 100);
      testing::FillPlain(window, kBlack);
      auto* label = new Label(&window);
      label->setGeometry(3, 50 - p.labelHeight / 2, 110, p.labelHeight);
      label->SetText(text);
      auto* box = new TextBox(&window);
      box->setGeometry(117, 50 - p.boxHeight / 2, 110, p.boxHeight);
      box->SetText(text);
      testing::ProcessPendingEvents();
      for (double scale : kScales) {
        const QImage image = Draw(window, scale);
        const QRect boxText = DeviceArea(AreaIn(*box, window), scale).adjusted(3, 3, -3, -3);
        EXPECT_EQ(BaselineRow(image, boxText), BaselineRow(image, DeviceArea(AreaIn(*label, window), scale)))
            << text.toStdString() << ", label " << p.labelHeight << " high, box " << p.boxHeight << " high, at "
            << scale;
      }
    }
  }
}

// ---- the caret after the last digit

TEST(InkSpacingTest, CaretStaysClearOfTheLastDigit) {
  for (Qt::Alignment alignment : {Qt::AlignRight, Qt::AlignLeft}) {
    for (const char* digits : {"33333", "50", "11111", "+45°12’36.00”"}) {
      testing::ShownWindow shown(240, 60);
      QWidget& window = *shown.Widget();
      testing::FillPlain(window, kBlack);
      auto* box = new TextBox(&window);
      box->setGeometry(17, 13, 150, 29);
      box->setAlignment(alignment | Qt::AlignVCenter);
      const QString text = QString::fromUtf8(digits);
      box->SetText(text.left(text.size() - 1));
      auto* other = new TextBox(&window);
      other->setGeometry(0, 0, 10, 10);
      shown.Show();
      Focus(window, *box);
      // The last character typed, as a user ends an entry.
      box->setCursorPosition(box->text().size());
      QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.right(1), Qt::NoModifier);
      ASSERT_EQ(box->text(), text);
      std::vector<QImage> focused;
      std::vector<QRect> carets;
      for (double scale : kScales) {
        // The caret blinks: draw until it shows.
        const QRect inner = DeviceArea(AreaIn(*box, window), scale).adjusted(2, 2, -2, -2);
        QImage image;
        QRect caret;
        ASSERT_TRUE(testing::ProcessEventsUntil([&] {
          image = Draw(window, scale);
          caret = InkBox(image, inner, [](QRgb p) { return qGreen(p) > 128; });
          return !caret.isEmpty();
        })) << digits;
        focused.push_back(image);
        carets.push_back(caret);
      }
      Focus(window, *other);
      for (std::size_t i = 0; i < std::size(kScales); ++i) {
        const double scale = kScales[i];
        const QRect inner = DeviceArea(AreaIn(*box, window), scale).adjusted(2, 2, -2, -2);
        const QRect ink = InkBox(Draw(window, scale), inner, Reddish);
        const QString where = QString::fromUtf8(digits) + (alignment == Qt::AlignRight ? " right" : " left") +
                              "-aligned at " + QString::number(scale);
        EXPECT_GE(carets[i].left() - ink.right() - 1, 1)
            << where.toStdString() << ": the last digit ends at " << ink.right() << ", the caret starts at "
            << carets[i].left();
        // One caret only, as wide as a frame line.
        EXPECT_LE(carets[i].width(), static_cast<int>(std::floor(scale))) << where.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace astrovane::forms
