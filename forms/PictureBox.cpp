/*
 * Keeps one picture and paints it: SetImage stores it and asks for a repaint, and paintEvent draws
 * it into the rectangle ImageRect works out from the current widget size.
 */
#include "forms/PictureBox.h"

#include <algorithm>

#include <QPainter>

#include "forms/DrawnPictures.h"

namespace astrovane::forms {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  setAutoFillBackground(false);
  setMinimumSize(0, 0);
}

void PictureBox::SetImage(const Picture& image) {
  if (image == image_) return;
  image_ = image;
  // Kept on the label too, so assistive tools see a picture here.
  QLabel::setPixmap(image_.ToPixmap());
  update();
}

QRectF PictureBox::ImageRect() const {
  if (image_.IsNull()) return {};
  const QSizeF source = image_.Size();
  if (source.width() <= 0 || source.height() <= 0 || width() <= 0 || height() <= 0) return {};
  // The smaller ratio fits both sides: a 200x100 picture in a 100x100 box gets min(0.5, 1) = 0.5,
  // is shown 100x50 and starts at (0, 25).
  const qreal scale = std::min(width() / source.width(), height() / source.height());
  const QSizeF shown = source * scale;
  return QRectF(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), shown);
}

void PictureBox::paintEvent(QPaintEvent*) {
  const QRectF target = ImageRect();
  if (target.isEmpty()) return;
  QPainter painter(this);
  PaintPicture(painter, target, image_);
}

}  // namespace astrovane::forms
