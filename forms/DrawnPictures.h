#pragma once
#include <QPixmap>
#include <QRectF>

#include "forms/Drawings.h"

class QPainter;

namespace astrovane::forms {

// The bitmap of one of our drawings at its natural size. Every call for the same drawing gives the
// same pixmap (the first one decoded), so PaintPicture can tell our drawings from other pictures by
// the pixmap alone; a copy that is changed becomes a picture of its own. UI thread only.
QPixmap DrawingBitmap(const Drawing& drawing, const QPixmap& decoded);

// The drawing behind a picture that DrawingBitmap gave, else null.
const Drawing* DrawingOf(const QPixmap& picture);

// Draws a picture into the target (in the painter's units), as the controls show pictures. One of our
// drawings is drawn afresh for the device pixels the target covers, on whole pixels, so it stays sharp
// at any screen scale and any size; any other picture is scaled smoothly.
void PaintPicture(QPainter& painter, const QRectF& target, const QPixmap& picture);

}  // namespace astrovane::forms
