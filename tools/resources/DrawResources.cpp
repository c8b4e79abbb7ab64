// Draws the program's pictures and icons (our own drawings) into a folder at build time:
//   astrovane-draw-resources OUTDIR
// writes OUTDIR/Resources/Dir1.png .. Dir8.png, STOP_34.png, ASCOM.png and OUTDIR/Torvel110-HR.ico,
// "Velsant Dome.ico", "Velsant Focuser with Rotator.ico", "Velsant Filter Wheel.ico", each at its
// natural size. The controls draw the same drawings afresh for the screen's pixels.
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include "forms/Drawings.h"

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
  for (const astrovane::forms::Drawing& drawing : astrovane::forms::Drawings()) {
    const QString path = out.filePath(QString::fromUtf8(drawing.resource));
    // Qt's icon writer keeps one image per file.
    QImageWriter writer(path, path.endsWith(QLatin1String(".ico")) ? "ico" : "png");
    if (!writer.write(astrovane::forms::RenderDrawing(drawing, drawing.size))) {
      std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
