#pragma once
#include <span>

#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

namespace astrovane::forms {

// One of our own pictures or icons. It is drawn with QPainter, so it can be made at any pixel size:
// the build writes each at its natural size into the embedded resources, and the controls draw it
// afresh for the device pixels they show it on.
struct Drawing {
  const char* resource;  // its embedded name, e.g. "Resources/Dir1.png"
  QSize size;            // its size in pixels at a scale of 1
  // Draws it into the box (0, 0, size) scaled by k (the box is the natural size times k).
  void (*paint)(QPainter& painter, double k);
};

// All of them, in the order the build writes them.
std::span<const Drawing> Drawings();

// The drawing embedded under that name (with or without a leading ":/"); null for any other name.
const Drawing* FindDrawing(const QString& resource);

// The drawing made for exactly `pixels`: evenly scaled to fit and centred, on a transparent ground.
QImage RenderDrawing(const Drawing& drawing, QSize pixels);

}  // namespace astrovane::forms
