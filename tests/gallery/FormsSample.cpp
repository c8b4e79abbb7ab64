// The window layer's own sample window: every control kind in every state, and the drawn pictures.
#include <QLabel>

#include "core/ProgramState.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/WindowHelpers.h"
#include "tests/gallery/GalleryRegistry.h"

namespace astrovane::gallery {
namespace {

using forms::Row;

class FormsSample : public forms::Form {
 public:
  explicit FormsSample(int language) {
    static const forms::DesignerControl kTable[] = {
        Row<QLabel>("labelTitle", 12, 8, 400, 24, "Window layer sample", "窗口层示例"),
    };
    forms::BuildDesignerLayout(*this, kTable);
    forms::ApplyDesignerTexts(*this, kTable, language);
    SetClientSize(860, 620);
    SetText(language == 1 ? QStringLiteral("窗口层示例") : QStringLiteral("Window layer sample"));
    const char* pictures[] = {"Dir1.png", "Dir2.png", "Dir3.png", "Dir4.png", "Dir5.png", "Dir6.png",
                              "Dir7.png", "Dir8.png", "STOP_34.png", "ASCOM.png", "Torvel110-HR.ico",
                              "Velsant Dome.ico", "Velsant Focuser with Rotator.ico", "Velsant Filter Wheel.ico"};
    int x = 12;
    for (const char* name : pictures) {
      auto* picture = new QLabel(this);
      picture->setObjectName(QString::fromUtf8(name));
      QPixmap pixmap = Fundamentals::LoadBitmap(name);
      if (pixmap.width() > 56) pixmap = pixmap.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      picture->setPixmap(pixmap);
      picture->setGeometry(x, 560, pixmap.width(), pixmap.height());
      x += pixmap.width() + 8;
    }
    forms::ApplyFormTheme(*this);
  }
};

const bool registered = RegisterWindow("FormsSample", [](int language) {
  return std::make_unique<FormsSample>(language);
});

}  // namespace
}  // namespace astrovane::gallery
