#include "forms/DrawnPictures.h"

#include <cmath>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QPainter>
#include <QPixmapCache>

namespace astrovane::forms {
namespace {

// One pixmap per drawing, kept for the program's life: at most one entry per drawing.
std::vector<std::pair<const Drawing*, QPixmap>>& Bitmaps() {
  static std::vector<std::pair<const Drawing*, QPixmap>> bitmaps;
  return bitmaps;
}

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

QPixmap DrawingBitmap(const Drawing& drawing, const QPixmap& decoded) {
  for (const auto& [known, bitmap] : Bitmaps()) {
    if (known == &drawing) return bitmap;
  }
  if (decoded.isNull()) return decoded;
  // Pixmaps are freed while the application still lives.
  if (Bitmaps().empty()) qAddPostRoutine([] { Bitmaps().clear(); });
  Bitmaps().emplace_back(&drawing, decoded);
  return decoded;
}

const Drawing* DrawingOf(const QPixmap& picture) {
  if (picture.isNull()) return nullptr;
  for (const auto& [drawing, bitmap] : Bitmaps()) {
    if (bitmap.cacheKey() == picture.cacheKey()) return drawing;
  }
  return nullptr;
}

void PaintPicture(QPainter& painter, const QRectF& target, const QPixmap& picture) {
  if (picture.isNull() || target.isEmpty()) return;
  const QTransform toDevice = painter.deviceTransform();
  const Drawing* drawing = DrawingOf(picture);
  // Only plain scaling and moving map the target onto a box of device pixels.
  if (drawing && toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0) {
    const QRectF device = toDevice.mapRect(target);
    const QRect pixels(static_cast<int>(std::lround(device.left())), static_cast<int>(std::lround(device.top())),
                       static_cast<int>(std::lround(device.width())), static_cast<int>(std::lround(device.height())));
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
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
  painter.restore();
}

}  // namespace astrovane::forms
