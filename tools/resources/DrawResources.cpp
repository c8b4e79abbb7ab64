// Draws the program's pictures and icons (our own drawings) into a folder at build time:
//   astrovane-draw-resources OUTDIR
// writes OUTDIR/Resources/Dir1.png .. Dir8.png, STOP_34.png, ASCOM.png and OUTDIR/Torvel110-HR.ico,
// "Velsant Dome.ico", "Velsant Focuser with Rotator.ico", "Velsant Filter Wheel.ico".
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

const QColor kRed(0xFF, 0x20, 0x20);
const QColor kDarkRed(0x90, 0x00, 0x00);
const QColor kBlack(0x00, 0x00, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);

using Painting = std::function<void(QPainter&, double size)>;

QImage Paint(int width, int height, const Painting& paint) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paint(painter, std::min(width, height));
  painter.end();
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// An .ico of the drawing at 64 pixels (Qt's icon writer keeps one image per file; windows and tab
// headers scale it down).
bool SaveIcon(const Painting& paint, const QString& path) {
  QImageWriter writer(path, "ico");
  if (writer.write(Paint(64, 64, paint))) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
  return false;
}

// A bold arrow pointing up, turned by steps of 45 degrees clockwise (0 = up, 1 = up-right, ...).
Painting Arrow(int step) {
  return [step](QPainter& p, double s) {
    p.translate(s / 2, s / 2);
    p.rotate(45.0 * step);
    const double u = s / 34.0;
    QPolygonF arrow;
    arrow << QPointF(0, -13 * u) << QPointF(11 * u, -1 * u) << QPointF(4 * u, -1 * u) << QPointF(4 * u, 12 * u)
          << QPointF(-4 * u, 12 * u) << QPointF(-4 * u, -1 * u) << QPointF(-11 * u, -1 * u);
    p.setPen(QPen(kDarkRed, 1.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kRed);
    p.drawPolygon(arrow);
  };
}

void StopSign(QPainter& p, double s) {
  const double u = s / 34.0;
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
    octagon << QPointF(s / 2 + 15.5 * u * std::cos(angle), s / 2 + 15.5 * u * std::sin(angle));
  }
  p.setPen(QPen(kWhite, 1.5 * u));
  p.setBrush(QColor(0xD0, 0x00, 0x00));
  p.drawPolygon(octagon);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(static_cast<int>(std::lround(9 * u)));
  p.setFont(font);
  p.setPen(kWhite);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("STOP"));
}

// Our badge for the ASCOM interface: a small telescope over the word.
void AscomBadge(QPainter& p, double) {
  const QRectF box(1, 1, 46, 54);
  p.setPen(QPen(kRed, 2));
  p.setBrush(kBlack);
  p.drawRoundedRect(box, 6, 6);
  // tube
  p.save();
  p.translate(24, 20);
  p.rotate(-30);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(-14, -4, 28, 8), 2, 2);
  p.setBrush(kDarkRed);
  p.drawRect(QRectF(10, -5, 4, 10));
  p.restore();
  // tripod
  p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 22), QPointF(16, 34));
  p.drawLine(QPointF(24, 22), QPointF(32, 34));
  p.drawLine(QPointF(24, 22), QPointF(24, 35));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(kWhite);
  p.drawText(QRectF(0, 38, 48, 16), Qt::AlignCenter, QStringLiteral("ASCOM"));
}

// Window icon: a telescope on its mount in a red ring.
void TelescopeIcon(QPainter& p, double s) {
  const double u = s / 32.0;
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
void DomeIcon(QPainter& p, double s) {
  const double u = s / 32.0;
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
void FocuserRotatorIcon(QPainter& p, double s) {
  const double u = s / 32.0;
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
void FilterWheelIcon(QPainter& p, double s) {
  const double u = s / 32.0;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: astrovane-draw-resources OUTDIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("Resources"))) {
    std::fprintf(stderr, "cannot make %s/Resources\n", argv[1]);
    return 1;
  }
  bool ok = true;
  for (int i = 0; i < 8; ++i) {
    ok &= Save(Paint(34, 34, Arrow(i)), out.filePath(QStringLiteral("Resources/Dir%1.png").arg(i + 1)));
  }
  ok &= Save(Paint(34, 34, StopSign), out.filePath(QStringLiteral("Resources/STOP_34.png")));
  ok &= Save(Paint(48, 56, AscomBadge), out.filePath(QStringLiteral("Resources/ASCOM.png")));
  ok &= SaveIcon(TelescopeIcon, out.filePath(QStringLiteral("Torvel110-HR.ico")));
  ok &= SaveIcon(DomeIcon, out.filePath(QStringLiteral("Velsant Dome.ico")));
  ok &= SaveIcon(FocuserRotatorIcon, out.filePath(QStringLiteral("Velsant Focuser with Rotator.ico")));
  ok &= SaveIcon(FilterWheelIcon, out.filePath(QStringLiteral("Velsant Filter Wheel.ico")));
  return ok ? 0 : 1;
}
