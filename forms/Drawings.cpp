#include "forms/Drawings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace astrovane::forms {
namespace {

const QColor kRed(0xFF, 0x20, 0x20);
const QColor kDarkRed(0x90, 0x00, 0x00);
const QColor kBlack(0x00, 0x00, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);

// A line width in whole pixels, so lines that lie on the pixel grid at a scale of 1 stay sharp.
double WholeWidth(double width, double k) { return std::max(1.0, std::round(width * k)); }

// The lettering of the stop sign and the badge: the same font and hinting in the build's tool and in
// the program, whatever font the program sets for its windows and whether Qt scales the screen (which
// changes the default hinting).
QFont LetteringFont() {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans")});
  font.setBold(true);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferVerticalHinting);
  return font;
}

// A bold arrow pointing up, turned by steps of 45 degrees clockwise (0 = up, 1 = up-right, ...).
template <int Step>
void Arrow(QPainter& p, double k) {
  const double s = 34 * k;
  p.translate(s / 2, s / 2);
  p.rotate(45.0 * Step);
  const double u = k;
  QPolygonF arrow;
  arrow << QPointF(0, -13 * u) << QPointF(11 * u, -1 * u) << QPointF(4 * u, -1 * u) << QPointF(4 * u, 12 * u)
        << QPointF(-4 * u, 12 * u) << QPointF(-4 * u, -1 * u) << QPointF(-11 * u, -1 * u);
  p.setPen(QPen(kDarkRed, 1.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kRed);
  p.drawPolygon(arrow);
}

void StopSign(QPainter& p, double k) {
  const double s = 34 * k;
  const double u = k;
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
    octagon << QPointF(s / 2 + 15.5 * u * std::cos(angle), s / 2 + 15.5 * u * std::sin(angle));
  }
  const double rim = 1.5 * u;
  p.setPen(QPen(kWhite, rim));
  p.setBrush(QColor(0xD0, 0x00, 0x00));
  p.drawPolygon(octagon);
  // The word keeps a whole clear pixel from the rim on both sides, as the badge's word does: the letters'
  // size goes by whole pixels and their ink does not grow evenly with it while the octagon scales
  // smoothly, so the ink is measured where it will lie.
  const QString word = QStringLiteral("STOP");
  const double rimInside = 15.5 * u * std::cos(M_PI / 8) - rim / 2;  // from the middle to the rim's inner edge
  const double rimLeft = s / 2 - rimInside, rimRight = s / 2 + rimInside;
  QFont font = LetteringFont();
  int pixels = static_cast<int>(std::lround(9 * u));
  font.setPixelSize(pixels);
  // Where the ink lies, laid out as drawText centres the word (by its advance).
  const auto inkSpan = [&] {
    const QFontMetricsF metrics(font, p.device());
    const QRectF ink = metrics.tightBoundingRect(word);
    const double start = s / 2 - metrics.horizontalAdvance(word) / 2;
    return std::pair(start + ink.left(), start + ink.right());
  };
  const auto fits = [&] {
    const auto [inkLeft, inkRight] = inkSpan();
    return std::floor(inkLeft) >= std::ceil(rimLeft) + 1 && std::floor(rimRight) >= std::ceil(inkRight) + 1;
  };
  // Narrowed first, as the badge's word is, then made smaller. The room leaves the two clear columns and
  // one for ink that starts or ends inside a pixel.
  const double room = std::floor(rimRight) - std::ceil(rimLeft) - 3;
  const auto [naturalLeft, naturalRight] = inkSpan();
  if (naturalRight - naturalLeft > room) {
    font.setStretch(std::clamp(static_cast<int>(100 * room / (naturalRight - naturalLeft)), 75, 100));
  }
  while (pixels > 4 && !fits()) font.setPixelSize(--pixels);
  p.setFont(font);
  p.setPen(kWhite);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, word);
}

// Our badge for the ASCOM interface: a small telescope over the word, in a frame of whole pixels.
void AscomBadge(QPainter& p, double k) {
  const double w = 48 * k;
  const double h = 56 * k;
  const double frame = WholeWidth(2, k);
  p.setPen(QPen(kRed, frame));
  p.setBrush(kBlack);
  p.drawRoundedRect(QRectF(frame / 2, frame / 2, w - frame, h - frame), 6 * k, 6 * k);
  // tube
  p.save();
  p.translate(24 * k, 20 * k);
  p.rotate(-30);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(-14 * k, -4 * k, 28 * k, 8 * k), 2 * k, 2 * k);
  p.setBrush(kDarkRed);
  p.drawRect(QRectF(10 * k, -5 * k, 4 * k, 10 * k));
  p.restore();
  // tripod
  p.setPen(QPen(kRed, 2 * k, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24 * k, 22 * k), QPointF(16 * k, 34 * k));
  p.drawLine(QPointF(24 * k, 22 * k), QPointF(32 * k, 34 * k));
  p.drawLine(QPointF(24 * k, 22 * k), QPointF(24 * k, 35 * k));
  // The word keeps a pixel's gap (at least) from the frame on both sides: the font is narrowed,
  // then made smaller, until it fits, as glyph widths do not grow evenly with the scale.
  const QString word = QStringLiteral("ASCOM");
  const double room = w - 2 * frame - 2 * WholeWidth(1, k);
  QFont font = LetteringFont();
  int pixels = static_cast<int>(std::lround(11 * k));
  font.setPixelSize(pixels);
  const double natural = QFontMetricsF(font, p.device()).horizontalAdvance(word);
  if (natural > room) font.setStretch(std::clamp(static_cast<int>(100 * room / natural), 75, 100));
  while (pixels > 6 && QFontMetricsF(font, p.device()).horizontalAdvance(word) > room) font.setPixelSize(--pixels);
  p.setFont(font);
  p.setPen(kWhite);
  p.drawText(QRectF(0, 38 * k, w, 16 * k), Qt::AlignCenter, word);
}

// Window icon: a telescope on its mount in a red ring.
void TelescopeIcon(QPainter& p, double k) {
  const double u = 2 * k;
  p.setPen(QPen(kRed, 2 * u));
  p.setBrush(kBlack);
  p.drawEllipse(QRectF(1 * u, 1 * u, 30 * u, 30 * u));
  p.save();
  p.translate(16 * u, 13 * u);
  p.rotate(-35);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(-11 * u, -3 * u, 22 * u, 6 * u), 1.5 * u, 1.5 * u);
  p.setBrush(kWhite);
  p.drawRect(QRectF(8 * u, -3.5 * u, 3 * u, 7 * u));
  p.restore();
  p.setPen(QPen(kRed, 2 * u, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16 * u, 15 * u), QPointF(16 * u, 24 * u));
  p.drawLine(QPointF(16 * u, 24 * u), QPointF(10 * u, 27 * u));
  p.drawLine(QPointF(16 * u, 24 * u), QPointF(22 * u, 27 * u));
}

// A dome with its open slit.
void DomeIcon(QPainter& p, double k) {
  const double u = 2 * k;
  QPainterPath dome;
  dome.moveTo(3 * u, 20 * u);
  dome.arcTo(QRectF(3 * u, 4 * u, 26 * u, 32 * u), 180, -180);
  dome.closeSubpath();
  p.setPen(QPen(kRed, 1.5 * u));
  p.setBrush(kDarkRed);
  p.drawPath(dome);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlack);
  p.drawRect(QRectF(14 * u, 4.5 * u, 4 * u, 15 * u));
  p.setBrush(kRed);
  p.drawRect(QRectF(2 * u, 20 * u, 28 * u, 9 * u));
}

// A focuser tube with a turning arrow round it.
void FocuserRotatorIcon(QPainter& p, double k) {
  const double u = 2 * k;
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(11 * u, 4 * u, 10 * u, 24 * u), 2 * u, 2 * u);
  p.setBrush(kDarkRed);
  p.drawRect(QRectF(9 * u, 12 * u, 14 * u, 5 * u));
  p.setPen(QPen(kWhite, 2 * u, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(3 * u, 8 * u, 26 * u, 14 * u), 200 * 16, 240 * 16);
  QPolygonF head;
  head << QPointF(27 * u, 11 * u) << QPointF(30.5 * u, 16 * u) << QPointF(24.5 * u, 16 * u);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawPolygon(head);
}

// A wheel with five filter holes.
void FilterWheelIcon(QPainter& p, double k) {
  const double u = 2 * k;
  p.setPen(QPen(kRed, 1.5 * u));
  p.setBrush(kDarkRed);
  p.drawEllipse(QRectF(2 * u, 2 * u, 28 * u, 28 * u));
  const QColor holes[] = {QColor(0xFF, 0x40, 0x40), QColor(0x40, 0xD0, 0x40), QColor(0x40, 0x80, 0xFF),
                          QColor(0xE0, 0xE0, 0xE0), QColor(0x30, 0x30, 0x30)};
  for (int i = 0; i < 5; ++i) {
    const double angle = (-90.0 + 72.0 * i) * M_PI / 180.0;
    const QPointF centre(16 * u + 8.5 * u * std::cos(angle), 16 * u + 8.5 * u * std::sin(angle));
    p.setPen(QPen(kBlack, 0.8 * u));
    p.setBrush(holes[i]);
    p.drawEllipse(centre, 4 * u, 4 * u);
  }
  p.setBrush(kBlack);
  p.drawEllipse(QPointF(16 * u, 16 * u), 2 * u, 2 * u);
}

// The icons are drawn at 64 pixels; windows and tab headers ask for their own sizes.
const std::array<Drawing, 14> kDrawings{{
    {"Resources/Dir1.png", QSize(34, 34), Arrow<0>},
    {"Resources/Dir2.png", QSize(34, 34), Arrow<1>},
    {"Resources/Dir3.png", QSize(34, 34), Arrow<2>},
    {"Resources/Dir4.png", QSize(34, 34), Arrow<3>},
    {"Resources/Dir5.png", QSize(34, 34), Arrow<4>},
    {"Resources/Dir6.png", QSize(34, 34), Arrow<5>},
    {"Resources/Dir7.png", QSize(34, 34), Arrow<6>},
    {"Resources/Dir8.png", QSize(34, 34), Arrow<7>},
    {"Resources/STOP_34.png", QSize(34, 34), StopSign},
    {"Resources/ASCOM.png", QSize(48, 56), AscomBadge},
    {"Torvel110-HR.ico", QSize(64, 64), TelescopeIcon},
    {"Velsant Dome.ico", QSize(64, 64), DomeIcon},
    {"Velsant Focuser with Rotator.ico", QSize(64, 64), FocuserRotatorIcon},
    {"Velsant Filter Wheel.ico", QSize(64, 64), FilterWheelIcon},
}};

}  // namespace

std::span<const Drawing> Drawings() { return kDrawings; }

const Drawing* FindDrawing(const QString& resource) {
  const QString name = resource.startsWith(QLatin1String(":/")) ? resource.mid(2) : resource;
  for (const Drawing& drawing : kDrawings) {
    if (name == QLatin1String(drawing.resource)) return &drawing;
  }
  return nullptr;
}

QImage RenderDrawing(const Drawing& drawing, QSize pixels) {
  if (pixels.isEmpty() || drawing.size.isEmpty()) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double k = std::min(static_cast<double>(pixels.width()) / drawing.size.width(),
                            static_cast<double>(pixels.height()) / drawing.size.height());
  // Centred on whole pixels, so the drawing's own pixel-aligned lines stay aligned.
  const double left = std::floor((pixels.width() - drawing.size.width() * k) / 2 + 1e-6);
  const double top = std::floor((pixels.height() - drawing.size.height() * k) / 2 + 1e-6);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(left, top);
  drawing.paint(painter, k);
  painter.end();
  return image;
}

}  // namespace astrovane::forms
