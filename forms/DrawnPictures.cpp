#include "forms/DrawnPictures.h"

#include <cmath>

#include <QPainter>
#include <QPixmapCache>

namespace astrovane::forms {
namespace {

// The drawing at exactly these pixels; the sizes a screen uses are few, so they are cached.
QPixmap Rendered(const Drawing& drawing, QSize pixels) {
  const QString key = QStringLiteral("astrovane-drawing:%1:%2x%3")
                          .arg(QLatin1String(drawing.resource))
                          .arg(pixels.width())
                          .arg(pixels.height());
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap::fromImage(RenderDrawing(drawing, pixels));
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace

QSizeF Picture::Size() const { return drawing_ ? QSizeF(drawing_->size) : bitmap_.deviceIndependentSize(); }

QPixmap Picture::ToPixmap() const { return drawing_ ? Rendered(*drawing_, drawing_->size) : bitmap_; }

bool Picture::operator==(const Picture& other) const {
  if (drawing_ || other.drawing_) return drawing_ == other.drawing_;
  return bitmap_.isNull() == other.bitmap_.isNull() && bitmap_.cacheKey() == other.bitmap_.cacheKey();
}

void PaintPicture(QPainter& painter, const QRectF& target, const Picture& picture) {
  if (picture.IsNull() || target.isEmpty()) return;
  const QTransform toDevice = painter.deviceTransform();
  const Drawing* drawing = picture.GetDrawing();
  if (drawing) {
    // Only plain scaling and moving map the target onto a box of device pixels.
    if (toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0) {
      const QRectF device = toDevice.mapRect(target);
      const QRect pixels(static_cast<int>(std::lround(device.left())), static_cast<int>(std::lround(device.top())),
                         static_cast<int>(std::lround(device.width())),
                         static_cast<int>(std::lround(device.height())));
      if (!pixels.isEmpty()) {
        const QPixmap drawn = Rendered(*drawing, pixels.size());
        painter.save();
        // Draw in device pixels: undo the painter's own mapping to the device.
        painter.resetTransform();
        painter.setWorldTransform(painter.deviceTransform().inverted());
        painter.drawPixmap(pixels.topLeft(), drawn);
        painter.restore();
        return;
      }
    }
  }
  // A bitmap, or a drawing under a turn or a shear: its bitmap at its size, scaled smoothly.
  const QPixmap bitmap = picture.ToPixmap();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawPixmap(target, bitmap, QRectF(QPointF(0, 0), QSizeF(bitmap.size())));
  painter.restore();
}

}  // namespace astrovane::forms
