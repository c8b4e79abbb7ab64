// Our drawings are shown at the screen's own resolution: each control that shows a picture is drawn at
// device pixel ratios 1, 1.25, 1.5 and 2, and the picture must appear pixel for pixel as the drawing
// made for exactly that many device pixels (a picture scaled from its natural size would not).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPainter>
#include <QWidget>

#include "forms/Button.h"
#include "forms/Drawings.h"
#include "forms/DrawnPictures.h"
#include "forms/PictureBox.h"
#include "forms/TabControl.h"
#include "forms/WindowHelpers.h"
#include "tests/common/ui/PictureCheck.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/forms/ShownWindow.h"

namespace astrovane::forms {
namespace {

namespace F = astrovane::Fundamentals;
using testing::DeviceAreaOf;
using testing::DrawAtRatio;
using testing::FindDrawn;

constexpr QRgb kGround = 0xFF000000;
const double kRatios[] = {1.0, 1.25, 1.5, 2.0};
const char* const kButtonPictures[] = {"Dir1.png", "Dir2.png", "Dir3.png", "Dir4.png", "Dir5.png",
                                       "Dir6.png", "Dir7.png", "Dir8.png", "STOP_34.png"};

const Drawing& DrawingNamed(const char* name) {
  const Drawing* drawing = F::LoadPicture(name).GetDrawing();
  if (!drawing) throw std::runtime_error(std::string("not one of our drawings: ") + name);
  return *drawing;
}

struct Shown {
  std::string what;
  QWidget* control;
  const Drawing* drawing;
  QSizeF logical;  // the size the picture takes in the control, in device-independent units
};

// Controls at odd places, so their edges fall on fractions of a pixel at 1.25 and 1.5.
std::vector<Shown> PlaceControls(QWidget& window) {
  std::vector<Shown> shown;
  int row = 0;
  for (const char* picture : kButtonPictures) {
    // The Mount tab's 34 x 34 buttons, the mechanical-zero window's 54 x 54, and a wide one: the
    // picture fills the inner area (less the frame line) evenly and keeps its square.
    struct Size {
      int w, h;
      QSizeF shown;
    };
    int left = 3;
    for (const Size& size : {Size{34, 34, {32, 32}}, Size{54, 54, {52, 52}}, Size{81, 54, {52, 52}}}) {
      auto* button = new Button(&window);
      button->setGeometry(left, 7 + row * 59, size.w, size.h);
      button->SetImage(F::LoadPicture(picture));
      shown.push_back({std::string(picture) + " on a " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                           " button",
                       button, &DrawingNamed(picture), size.shown});
      left += size.w + 9;
    }
    ++row;
  }
  auto* logo = new PictureBox(&window);
  logo->setGeometry(203, 13, 48, 56);
  logo->SetImage(F::LoadPicture("ASCOM.png"));
  shown.push_back({"ASCOM badge", logo, &DrawingNamed("ASCOM.png"), QSizeF(48, 56)});

  auto* tabs = new TabControl(&window);
  tabs->setGeometry(203, 83, 321, 121);
  tabs->SetItemSize(160, 80);
  tabs->TabPages().Add(std::make_shared<TabPage>(QStringLiteral("Main")));
  auto page = std::make_shared<TabPage>(QStringLiteral("Dome"));
  page->SetImage(F::LoadPicture("Velsant Dome.ico"));
  tabs->TabPages().Add(page);
  tabs->UpdateTabs();
  shown.push_back({"dome tab icon", tabs->Headers().at(1), &DrawingNamed("Velsant Dome.ico"), QSizeF(32, 32)});
  return shown;
}

QSize DevicePixels(QSizeF logical, double ratio) {
  return QSize(static_cast<int>(std::lround(logical.width() * ratio)),
               static_cast<int>(std::lround(logical.height() * ratio)));
}

TEST(PictureScaleTest, DrawingsAreDrawnForTheDevicePixels) {
  for (double ratio : kRatios) {
    QWidget window;
    window.resize(540, 540);
    testing::FillPlain(window, kGround);
    const std::vector<Shown> shown = PlaceControls(window);
    testing::ProcessPendingEvents();
    const QImage image = DrawAtRatio(window, ratio, kGround);
    for (const Shown& s : shown) {
      EXPECT_TRUE(FindDrawn(image, DeviceAreaOf(*s.control, window, ratio), *s.drawing,
                            DevicePixels(s.logical, ratio), kGround))
          << s.what << " at ratio " << ratio;
    }
  }
}

TEST(PictureScaleTest, AScaledPictureIsToldApart) {
  // The arrow's embedded bitmap is no drawing of ours: it is scaled as any picture, and the check
  // above does not mistake it for one drawn at the device's pixels.
  const QPixmap copy = F::LoadBitmap("Dir1.png");
  ASSERT_EQ(Picture(copy).GetDrawing(), nullptr);
  for (double ratio : {1.25, 1.5}) {
    QWidget window;
    window.resize(80, 80);
    testing::FillPlain(window, kGround);
    auto* button = new Button(&window);
    button->setGeometry(3, 7, 54, 54);
    button->SetImage(copy);
    testing::ProcessPendingEvents();
    const QImage image = DrawAtRatio(window, ratio, kGround);
    EXPECT_FALSE(FindDrawn(image, image.rect(), DrawingNamed("Dir1.png"), DevicePixels({52, 52}, ratio), kGround))
        << ratio;
  }
}

TEST(PictureScaleTest, BadgeFrameLiesOnWholePixelsAndHoldsItsWord) {
  const Drawing& badge = DrawingNamed("ASCOM.png");
  const QRgb red = qRgb(0xFF, 0x20, 0x20);
  for (double ratio : kRatios) {
    const QSize pixels = DevicePixels(QSizeF(48, 56), ratio);
    const QImage image = RenderDrawing(badge, pixels).convertToFormat(QImage::Format_ARGB32);
    const int frame = std::max(1, static_cast<int>(std::lround(2 * ratio)));
    // Along the straight part of each side: the frame's columns wholly red, the next one wholly black.
    for (int y = static_cast<int>(8 * ratio); y < pixels.height() - static_cast<int>(8 * ratio); ++y) {
      for (int x : {0, frame - 1}) {
        EXPECT_EQ(image.pixel(x, y), red) << ratio << " at " << x << "," << y;
        EXPECT_EQ(image.pixel(pixels.width() - 1 - x, y), red) << ratio << " at " << x << "," << y;
      }
      if (y < static_cast<int>(38 * ratio)) {
        EXPECT_EQ(image.pixel(frame, y), qRgb(0, 0, 0)) << ratio << " at " << frame << "," << y;
        EXPECT_EQ(image.pixel(pixels.width() - 1 - frame, y), qRgb(0, 0, 0)) << ratio << " at " << y;
      }
    }
    // The word's white stays clear of the frame: the column inside each frame line has no white in it.
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x : {frame, pixels.width() - 1 - frame}) {
        const QRgb p = image.pixel(x, y);
        EXPECT_FALSE(qGreen(p) > 0x40 && qBlue(p) > 0x40) << ratio << " white touches the frame at " << x << "," << y;
      }
    }
  }
}

// The STOP sign's letters keep clear of its white rim at every size it may be drawn (from the Mount tab's
// buttons at a scale of 1 to the large buttons at 2 and more): along the straight
// left and right sides, the first column inside the rim's inner edge is the sign's red in every row, so
// a clean line of red parts rim and letters.
TEST(PictureScaleTest, StopSignLetteringKeepsClearOfItsRim) {
  const Drawing& sign = DrawingNamed("STOP_34.png");
  for (int size = 32; size <= 120; ++size) {
    const double k = size / 34.0;
    const QImage image = RenderDrawing(sign, QSize(size, size)).convertToFormat(QImage::Format_ARGB32);
    const double middle = size / 2.0;
    const double inside = 15.5 * k * std::cos(M_PI / 8) - 1.5 * k / 2;  // the rim's inner edge from the middle
    const int leftColumn = static_cast<int>(std::ceil(middle - inside));
    const int rightColumn = static_cast<int>(std::floor(middle + inside)) - 1;
    int lettering = 0;  // white pixels between those columns: the word is there
    for (int y = static_cast<int>(std::ceil(middle - 5 * k)); y <= static_cast<int>(middle + 5 * k); ++y) {
      for (int x : {leftColumn, rightColumn}) {
        const QRgb p = image.pixel(x, y);
        EXPECT_TRUE(qGreen(p) <= 0x20 && qRed(p) > 0x80) << "size " << size << ": not the sign's red at " << x << ","
                                                         << y << ": " << std::hex << p;
      }
      for (int x = leftColumn + 1; x < rightColumn; ++x) lettering += qGreen(image.pixel(x, y)) > 0xC0 ? 1 : 0;
    }
    EXPECT_GT(lettering, size / 2) << "size " << size;
  }
}

TEST(PictureScaleTest, PicturesOfDrawingsHoldTheDrawingAndTheEmbeddedBitmapIsItsNaturalSize) {
  for (const Drawing& drawing : Drawings()) {
    SCOPED_TRACE(drawing.resource);
    const Picture picture = F::LoadPicture(drawing.resource);
    EXPECT_EQ(picture.GetDrawing(), &drawing);
    EXPECT_TRUE(picture.Bitmap().isNull());
    EXPECT_EQ(picture.Size(), QSizeF(drawing.size));
    EXPECT_EQ(picture, F::LoadPicture(drawing.resource));
    // What the build embedded is the drawing at its natural size.
    const QPixmap embedded = F::LoadBitmap(drawing.resource);
    EXPECT_EQ(embedded.size(), drawing.size);
    EXPECT_EQ(embedded.toImage().convertToFormat(QImage::Format_ARGB32),
              RenderDrawing(drawing, drawing.size).convertToFormat(QImage::Format_ARGB32));
    // A bitmap, even one of the drawing's own pixels, is a picture of its own.
    EXPECT_EQ(Picture(embedded).GetDrawing(), nullptr);
    EXPECT_FALSE(Picture(embedded) == picture);
  }
  // The short names the windows ask by find the drawings under "Resources/".
  EXPECT_EQ(F::LoadPicture("Dir1.png").GetDrawing(), FindDrawing(QStringLiteral("Resources/Dir1.png")));
  EXPECT_TRUE(F::LoadPicture("Missing.png").IsNull());
  EXPECT_TRUE(F::LoadPicture("  ").IsNull());
  EXPECT_TRUE(Picture(QPixmap()).IsNull());
}

}  // namespace
}  // namespace astrovane::forms
