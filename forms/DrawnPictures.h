#pragma once
#include <QPixmap>
#include <QRectF>
#include <QSizeF>

#include "forms/Drawings.h"

class QPainter;

namespace astrovane::forms {

// What a control shows as its picture: one of our drawings, held as itself and drawn afresh for the
// device pixels it covers, or a bitmap from elsewhere. A value: copies share the drawing or the bitmap,
// and a bitmap no control holds any more is freed.
class Picture {
 public:
  Picture() = default;
  // Either kind converts to a picture wherever one is asked for.
  Picture(const Drawing& drawing) : drawing_(&drawing) {}
  Picture(const QPixmap& bitmap) : bitmap_(bitmap) {}

  // No drawing and no bitmap (or a null one): no picture.
  bool IsNull() const { return !drawing_ && bitmap_.isNull(); }
  // The drawing, else null.
  const Drawing* GetDrawing() const { return drawing_; }
  // The bitmap; null for a drawing.
  const QPixmap& Bitmap() const { return bitmap_; }
  // The size at a scale of 1, in device-independent pixels.
  QSizeF Size() const;
  // A bitmap of it at its size (a drawing made for it once), for what needs one.
  QPixmap ToPixmap() const;

  // The same drawing, or the same bitmap (not a changed copy of it).
  bool operator==(const Picture& other) const;

 private:
  const Drawing* drawing_ = nullptr;
  QPixmap bitmap_;
};

// Draws a picture into the target (in the painter's units), as the controls show pictures. One of our
// drawings is drawn afresh for the device pixels the target covers, on whole pixels, so it stays sharp
// at any screen scale and any size; a bitmap is scaled smoothly.
void PaintPicture(QPainter& painter, const QRectF& target, const Picture& picture);

}  // namespace astrovane::forms
