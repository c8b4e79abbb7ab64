/*
 * Renders widgets at a device pixel ratio and searches the result for a drawing at its exact pixel
 * size. A test draws the window, turns a part's place into device pixels and searches there.
 */
#include "tests/common/ui/PictureCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <QPainter>

namespace astrovane::testing {

QImage DrawAtRatio(QWidget& widget, double ratio, QRgb ground) {
  // Rounded up so a partly covered last pixel is kept: width 101 at ratio 1.5 gives 152.
  QImage image(QSize(static_cast<int>(std::ceil(widget.width() * ratio)),
                     static_cast<int>(std::ceil(widget.height() * ratio))),
               QImage::Format_ARGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(ground);
  widget.render(&image);
  return image;
}

std::optional<QPoint> FindDrawn(const QImage& shot, const QRect& within, const forms::Drawing& drawing,
                                QSize pixels, QRgb ground) {
  const QImage drawn = forms::RenderDrawing(drawing, pixels).convertToFormat(QImage::Format_ARGB32);
  QImage reference(pixels, QImage::Format_ARGB32);
  reference.fill(ground);
  {
    QPainter painter(&reference);
    painter.drawImage(0, 0, drawn);
  }
  const QImage image = shot.convertToFormat(QImage::Format_ARGB32);
  // Only the pixels the drawing covers are compared (its clear margin may lie under the control's own
  // lines), and the most opaque first: most places fail on the first one.
  std::vector<QPoint> order;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      if (qAlpha(drawn.pixel(x, y)) > 0) order.emplace_back(x, y);
    }
  }
  // With nothing to compare, every place would count as a match.
  if (order.empty()) return std::nullopt;
  std::stable_sort(order.begin(), order.end(), [&drawn](const QPoint& a, const QPoint& b) {
    return qAlpha(drawn.pixel(a)) > qAlpha(drawn.pixel(b));
  });
  // The slack of 2 allows for rounding when half-clear pixels are blended.
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
  };
  // Clipped to the image, so each pixel read below lies inside it.
  const QRect area = within.intersected(image.rect());
  // QRect's bottom is the last row inside, hence the + 1: rows 10 to 29 and a drawing 16 high
  // allow tops 10 to 14.
  for (int top = area.top(); top + pixels.height() <= area.bottom() + 1; ++top) {
    for (int left = area.left(); left + pixels.width() <= area.right() + 1; ++left) {
      const bool same = std::all_of(order.begin(), order.end(), [&](const QPoint& p) {
        return near(image.pixel(left + p.x(), top + p.y()), reference.pixel(p));
      });
      if (same) return QPoint(left, top);
    }
  }
  return std::nullopt;
}

QRect DeviceAreaOf(const QWidget& part, const QWidget& window, double ratio) {
  // mapTo needs window to be an ancestor of part. For example, x 11 and width 21 at 1.5 span 16.5
  // to 48, so pixels 16 to 47, grown to 15 to 48.
  const QRectF logical(QRectF(part.mapTo(&window, QPoint(0, 0)), QSizeF(part.size())));
  const QRectF device(logical.topLeft() * ratio, logical.size() * ratio);
  return device.toAlignedRect().adjusted(-1, -1, 1, 1);
}

}  // namespace astrovane::testing
