// Frames and outlines stay whole at fractional scales: every control's frame line is read back, pixel by
// pixel, from a picture of its window drawn at 1.25, 1.5 and 2.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/ListView.h"
#include "forms/TabControl.h"
#include "forms/TextBox.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/forms/ShownWindow.h"

namespace astrovane::forms {
namespace {

constexpr QRgb kHost = 0xFF000000;

// Where a part lies in the window, in device-independent units.
QRect AreaIn(const QWidget& part, const QWidget& window) { return QRect(part.mapTo(&window, QPoint(0, 0)), part.size()); }

using AreaFinder = std::function<QRect()>;

struct FrameCase {
  std::string name;
  // Places the control on the window at an odd position (so its edges fall on fractions of a pixel at
  // 1.25 and 1.5) and gives back where the frame that is read lies once the window has settled.
  std::function<AreaFinder(QWidget& window)> make;
  QRgb line;
  Qt::Edges edges = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
};

QImage Draw(QWidget& window, double scale) {
  QImage image(QSize(static_cast<int>(std::ceil(window.width() * scale)),
                     static_cast<int>(std::ceil(window.height() * scale))),
               QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale);
  image.fill(kHost);
  window.render(&image);
  return image;
}

// The area in device pixels, rounded inwards: the pixels that belong to it alone.
QRect DeviceArea(const QRect& area, double scale) {
  const QRectF logical(area);
  const int left = static_cast<int>(std::ceil(logical.left() * scale - 1.0 / 64));
  const int top = static_cast<int>(std::ceil(logical.top() * scale - 1.0 / 64));
  const int right = static_cast<int>(std::floor(logical.right() * scale + 1.0 / 64));
  const int bottom = static_cast<int>(std::floor(logical.bottom() * scale + 1.0 / 64));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Every pixel of each edge's outermost row or column, corners left out, has the line's colour.
::testing::AssertionResult FrameIsWhole(const QImage& image, const QRect& area, Qt::Edges edges, QRgb line) {
  struct Edge {
    Qt::Edge edge;
    const char* name;
  };
  for (const Edge& e : {Edge{Qt::TopEdge, "top"}, Edge{Qt::LeftEdge, "left"}, Edge{Qt::RightEdge, "right"},
                        Edge{Qt::BottomEdge, "bottom"}}) {
    if (!(edges & e.edge)) continue;
    const bool horizontal = e.edge == Qt::TopEdge || e.edge == Qt::BottomEdge;
    const int fixed = e.edge == Qt::TopEdge ? area.top()
                      : e.edge == Qt::BottomEdge ? area.bottom()
                      : e.edge == Qt::LeftEdge   ? area.left()
                                                 : area.right();
    const int from = (horizontal ? area.left() : area.top()) + 2;
    const int to = (horizontal ? area.right() : area.bottom()) - 2;
    for (int along = from; along <= to; ++along) {
      const int x = horizontal ? along : fixed;
      const int y = horizontal ? fixed : along;
      const QRgb pixel = image.pixel(x, y);
      if (!testing::Near(pixel, line, 4)) {
        return ::testing::AssertionFailure() << "the " << e.name << " line has "
                                             << QColor::fromRgba(pixel).name().toStdString() << " at (" << x << ", "
                                             << y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(FrameScaleTest, FramesAreWholeAtFractionalScales) {
  const QRgb frame = AstrovaneControlStyle::FrameColor.ToQColor().rgba();
  const QRgb red = 0xFFFF0000;
  // The button's border: red at alpha 160 over its black background.
  const QRgb buttonBorder = qRgb(160, 0, 0);
  const std::vector<FrameCase> cases = {
      {"button",
       [](QWidget& window) -> AreaFinder {
         auto* button = new Button(&window);
         button->SetText(QStringLiteral("OK"));
         button->setGeometry(23, 17, 113, 29);
         return [button, &window] { return AreaIn(*button, window); };
       },
       buttonBorder},
      {"text box",
       [](QWidget& window) -> AreaFinder {
         auto* box = new TextBox(&window);
         box->setGeometry(23, 57, 91, 29);
         return [box, &window] { return AreaIn(*box, window); };
       },
       frame},
      {"combo box",
       [](QWidget& window) -> AreaFinder {
         auto* combo = new ComboBox(&window);
         combo->setGeometry(141, 17, 103, 29);
         return [combo, &window] { return AreaIn(*combo, window); };
       },
       frame},
      {"group box",
       [](QWidget& window) -> AreaFinder {
         auto* group = new GroupBox(&window);
         group->setGeometry(141, 57, 121, 61);
         return [group, &window] { return AreaIn(*group, window); };
       },
       red},
      {"list view",
       [](QWidget& window) -> AreaFinder {
         auto* list = new ListView(&window);
         list->setGeometry(23, 127, 151, 61);
         return [list, &window] { return AreaIn(*list, window); };
       },
       qRgb(0xA0, 0xA0, 0xA0)},
      {"tab page area",
       [](QWidget& window) -> AreaFinder {
         auto* tabs = new TabControl(&window);
         tabs->setGeometry(181, 127, 171, 101);
         tabs->SetItemSize(80, 25);
         tabs->TabPages().Add(std::make_shared<TabPage>(QStringLiteral("One")));
         return [tabs, &window] { return AreaIn(*tabs->PageFrame(), window); };
       },
       // The top line is white under the selected header (the selection bar).
       red, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge},
      {"tab header",
       [](QWidget& window) -> AreaFinder {
         auto* tabs = new TabControl(&window);
         tabs->setGeometry(23, 197, 151, 61);
         tabs->SetItemSize(71, 25);
         tabs->TabPages().Add(std::make_shared<TabPage>(QStringLiteral("One")));
         tabs->TabPages().Add(std::make_shared<TabPage>(QStringLiteral("Two")));
         // The second header: not the selected one, so its frame has the page's colour.
         return [tabs, &window] { return AreaIn(*tabs->Headers().at(1), window); };
       },
       red, Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge},
      {"check box",
       [](QWidget& window) -> AreaFinder {
         auto* box = new CheckBox(&window);
         box->setText(QStringLiteral("Box"));
         box->setGeometry(281, 17, 61, 25);
         // The unchecked box: 16 x 16 at the left, centred in the height.
         return [box, &window] {
           const QRect all = AreaIn(*box, window);
           return QRect(all.left(), all.top() + (all.height() - 16) / 2, 16, 16);
         };
       },
       0xFFFFFFFF},
  };

  for (double scale : {1.0, 1.25, 1.5, 2.0}) {
    QWidget window;
    window.resize(370, 270);
    testing::FillPlain(window, kHost);
    std::vector<AreaFinder> areas;
    for (const FrameCase& c : cases) areas.push_back(c.make(window));
    testing::ProcessPendingEvents();
    const QImage image = Draw(window, scale);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_TRUE(FrameIsWhole(image, DeviceArea(areas[i](), scale), cases[i].edges, cases[i].line))
          << cases[i].name << " at scale " << scale;
    }
  }
}

}  // namespace
}  // namespace astrovane::forms
