// astrovane-gallery OUTDIR [NAME...]: renders every registered window (or the named ones) offscreen to
// OUTDIR/<name>.en.png and OUTDIR/<name>.zh.png, so the windows can be looked at without a device.
#include <cstdio>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "core/ProgramState.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

std::vector<GalleryWindow>& Registry() {
  static std::vector<GalleryWindow> windows;
  return windows;
}

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

bool Render(const GalleryWindow& window, int language, const QDir& out) {
  Fundamentals::LanguageIndex = language;
  std::unique_ptr<QWidget> widget = window.make(language);
  if (!widget) {
    std::fprintf(stderr, "%s: the factory made no window\n", window.name.c_str());
    return false;
  }
  auto* form = dynamic_cast<forms::Form*>(widget.get());
  if (form) {
    form->EnsureHostWindow();
    form->HostWindow()->show();
    form->HostWindow()->activateWindow();  // so the focused control shows its focus
  } else {
    widget->show();
  }
  Settle();
  const QImage image = widget->grab().toImage();
  const QString path = out.filePath(QString::fromStdString(window.name) + (language == 1 ? ".zh.png" : ".en.png"));
  const bool saved = image.save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  if (form) form->Close();
  widget->hide();
  Settle();
  return saved;
}

}  // namespace

bool RegisterWindow(std::string name, WindowFactory make) {
  Registry().push_back(GalleryWindow{std::move(name), std::move(make)});
  return true;
}

const std::vector<GalleryWindow>& Windows() { return Registry(); }

}  // namespace astrovane::gallery

int main(int argc, char** argv) {
  using namespace astrovane;
  if (argc < 2) {
    std::fprintf(stderr, "usage: astrovane-gallery OUTDIR [NAME...]\n");
    return 2;
  }
  if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  forms::Form::EnsureApplicationInitialized();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  std::set<std::string> wanted(argv + 2, argv + argc);
  Fundamentals::ColorScheme = true;  // as after start-up
  bool ok = true;
  int rendered = 0;
  for (const auto& window : gallery::Windows()) {
    if (!wanted.empty() && !wanted.count(window.name)) continue;
    for (int language : {0, 1}) ok &= gallery::Render(window, language, out);
    ++rendered;
  }
  if (rendered == 0) {
    std::fprintf(stderr, "no window matched\n");
    return 1;
  }
  return ok ? 0 : 1;
}
