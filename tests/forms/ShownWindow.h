#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {

// The colour of ShownWindow's background: what a grab shows where a control draws nothing.
constexpr QRgb kHostColor = 0xFF203040;

// Makes the widget paint its whole area in one colour, so a grab shows where controls draw nothing.
inline void FillPlain(QWidget& widget, QRgb colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(colour));
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

// A plain top-level window of kHostColor, shown on the offscreen screen, that tests put controls on.
class ShownWindow {
 public:
  explicit ShownWindow(int width = 600, int height = 400) {
    window_.resize(width, height);
    FillPlain(window_, kHostColor);
  }

  QWidget* Widget() { return &window_; }

  // Shows the window and waits until it is on its screen.
  void Show() {
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    ProcessPendingEvents();
  }

 private:
  QWidget window_;
};

// Pixel colour within a small tolerance (opacity and blending go through 8-bit values).
inline ::testing::AssertionResult Near(QRgb actual, QRgb expected, int tolerance = 3) {
  const int d[] = {qRed(actual) - qRed(expected), qGreen(actual) - qGreen(expected), qBlue(actual) - qBlue(expected)};
  for (int v : d) {
    if (std::abs(v) > tolerance) {
      return ::testing::AssertionFailure() << QColor::fromRgba(actual).name().toStdString() << " is not near "
                                           << QColor::fromRgba(expected).name().toStdString();
    }
  }
  return ::testing::AssertionSuccess();
}

inline QRgb PixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y).rgba(); }

// How many pixels of the image have exactly this colour.
inline int CountPixels(const QImage& image, QRgb argb) {
  int count = 0;
  const QImage argbImage = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argbImage.height(); ++y) {
    for (int x = 0; x < argbImage.width(); ++x) count += argbImage.pixel(x, y) == argb ? 1 : 0;
  }
  return count;
}

}  // namespace astrovane::testing
