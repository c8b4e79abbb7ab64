#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {

// The colour of ShownWindow's background: what a grab shows where a control draws nothing.
constexpr QRgb kHostColor = 0xFF203040;

// A plain top-level window of kHostColor, shown on the offscreen screen, that tests put controls on.
class ShownWindow {
 public:
  explicit ShownWindow(int width = 600, int height = 400) {
    window_.resize(width, height);
    window_.setAutoFillBackground(true);
    QPalette palette = window_.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kHostColor));
    window_.setPalette(palette);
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
