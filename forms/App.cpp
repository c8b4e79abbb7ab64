#include "forms/App.h"

#include <QStyle>
#include <QStyleFactory>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

App::App(int& argc, char** argv) : QApplication(argc, argv) { Initialize(); }

void App::Initialize() {
  // Fusion draws from the palette and the brushes we set, the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) setStyle(fusion);
  setFont(AstrovaneControlStyle::DefaultFont());
}

const QBrush& App::CheckBoxUncheckedFill() {
  static const QBrush brush(QColor(0, 0, 0, 255), Qt::SolidPattern);
  return brush;
}

const QBrush& App::CheckBoxUncheckedBorder() {
  static const QBrush brush(QColor(255, 255, 255, 255), Qt::SolidPattern);
  return brush;
}

}  // namespace astrovane::forms
