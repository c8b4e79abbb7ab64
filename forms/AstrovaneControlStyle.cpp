#include "forms/AstrovaneControlStyle.h"

#include <QEvent>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace astrovane::forms {
namespace {

// Watches one widget's enabled-state changes; owned by the widget, so it goes with it.
class EnabledChangeFilter : public QObject {
 public:
  EnabledChangeFilter(QWidget& control, std::function<void()> action)
      : QObject(&control), control_(&control), action_(std::move(action)) {
    control.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_ && event->type() == QEvent::EnabledChange && action_) action_();
    return false;
  }

 private:
  QObject* control_;
  std::function<void()> action_;
};

}  // namespace

QStringList AstrovaneControlStyle::DefaultFontFamilies() {
  return {DefaultFontFamily, QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
}

QFont AstrovaneControlStyle::DefaultFont(int pixelSize) {
  QFont font;
  font.setFamilies(DefaultFontFamilies());
  font.setPixelSize(pixelSize);
  return font;
}

QBrush AstrovaneControlStyle::ToBrush(const Color& color) { return QBrush(color.ToQColor(), Qt::SolidPattern); }

const QBrush& AstrovaneControlStyle::TransparentBrush() {
  static const QBrush brush(QColor(0xFF, 0xFF, 0xFF, 0x00), Qt::SolidPattern);
  return brush;
}

QBrush AstrovaneControlStyle::ForegroundBrush(const Color& color, bool enabled) {
  return ToBrush(enabled ? color : DisabledForeColor);
}

QBrush AstrovaneControlStyle::BackgroundBrush(const Color& color, bool enabled, bool transparent) {
  if (enabled) {
    if (transparent || color.A() == 0) return TransparentBrush();
    return ToBrush(color);
  }
  if (transparent) return TransparentBrush();
  return ToBrush(DisabledBackColor);
}

QBrush AstrovaneControlStyle::BorderBrush(const Color& color, bool enabled) {
  if (!enabled) return ToBrush(DisabledBorderColor);
  return ToBrush(Color::FromArgb(0xA0, color.R(), color.G(), color.B()));
}

QBrush AstrovaneControlStyle::FrameBrush(bool enabled) { return ToBrush(enabled ? FrameColor : DisabledBorderColor); }

void AstrovaneControlStyle::DrawFrame(QPainter& painter, const QRect& area, const QBrush& brush) {
  painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), brush);
  painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), brush);
  painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), brush);
  painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), brush);
}

void AstrovaneControlStyle::SetInAllGroups(QPalette& palette, std::initializer_list<QPalette::ColorRole> roles,
                                           const QBrush& brush) {
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (auto role : roles) palette.setBrush(group, role, brush);
  }
}

void AstrovaneControlStyle::InitializeControl(QWidget& control) {
  control.setFont(DefaultFont());
  control.setMinimumSize(0, 0);
}

void AstrovaneControlStyle::HookEnabledChanged(QWidget& control, std::function<void()> action) {
  new EnabledChangeFilter(control, std::move(action));
}

}  // namespace astrovane::forms
