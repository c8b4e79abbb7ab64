#pragma once
#include <optional>

#include <QImage>
#include <QRect>
#include <QWidget>

#include "forms/Drawings.h"

// Checks that our drawings are shown at the screen's own resolution rather than scaled.
namespace astrovane::testing {

// The widget drawn as a screen of that device pixel ratio would show it, on `ground` where it draws
// nothing.
QImage DrawAtRatio(QWidget& widget, double ratio, QRgb ground);

// Where in `within` (device pixels of the shot) the drawing, made for exactly `pixels` and laid over
// `ground`, appears pixel for pixel (each channel within 2 of it, every pixel the drawing covers);
// none when nowhere. A picture that was scaled from another size is not found.
std::optional<QPoint> FindDrawn(const QImage& shot, const QRect& within, const forms::Drawing& drawing,
                                QSize pixels, QRgb ground);

// A widget's area in the window, in device pixels at that ratio (grown by a pixel for rounding).
QRect DeviceAreaOf(const QWidget& part, const QWidget& window, double ratio);

}  // namespace astrovane::testing
