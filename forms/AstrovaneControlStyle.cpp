#include "forms/AstrovaneControlStyle.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QTransform>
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

// Chosen by measuring the windows' texts against their controls: the windows were laid out for
// "Segoe UI", narrower than most sans fonts, and Carlito is the narrowest readable Latin sans that
// Debian packages. Every Chinese font sets ideographs one em wide, so the plain sans WenQuanYi Micro
// Hei stays.
QStringList& Fallbacks() {
  static QStringList families{QStringLiteral("Carlito"), QStringLiteral("WenQuanYi Micro Hei")};
  return families;
}

}  // namespace

QStringList AstrovaneControlStyle::FallbackFontFamilies() { return Fallbacks(); }

void AstrovaneControlStyle::SetFallbackFontFamilies(QStringList families) { Fallbacks() = std::move(families); }

QStringList AstrovaneControlStyle::DefaultFontFamilies() { return QStringList{DefaultFontFamily} + Fallbacks(); }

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

void AstrovaneControlStyle::DrawFrame(QPainter& painter, const QRect& area, const QBrush& brush, Qt::Edges edges) {
  if (area.isEmpty()) return;
  const QTransform toDevice = painter.deviceTransform();
  // Only plain scaling and moving can be snapped; anything else keeps the unit-wide fills.
  if (toDevice.type() > QTransform::TxScale) {
    if (edges & Qt::TopEdge) painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), brush);
    if (edges & Qt::BottomEdge) painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), brush);
    if (edges & Qt::LeftEdge) painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), brush);
    if (edges & Qt::RightEdge) painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), brush);
    return;
  }
  // The area in device pixels, rounded inwards, so every line lies on pixels the control owns.
  const QRectF device = toDevice.mapRect(QRectF(area));
  constexpr double kSlack = 1.0 / 64;
  const int left = static_cast<int>(std::ceil(device.left() - kSlack));
  const int top = static_cast<int>(std::ceil(device.top() - kSlack));
  const int right = static_cast<int>(std::floor(device.right() + kSlack));
  const int bottom = static_cast<int>(std::floor(device.bottom() + kSlack));
  if (right <= left || bottom <= top) return;
  const int scale = static_cast<int>(std::floor(std::min(std::abs(toDevice.m11()), std::abs(toDevice.m22())) + kSlack));
  const int w = std::clamp(scale, 1, std::min(right - left, bottom - top));

  painter.save();
  // Draw in device pixels: undo the painter's own mapping to the device.
  painter.resetTransform();
  painter.setWorldTransform(painter.deviceTransform().inverted());
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (edges & Qt::TopEdge) painter.fillRect(QRect(left, top, right - left, w), brush);
  if (edges & Qt::BottomEdge) painter.fillRect(QRect(left, bottom - w, right - left, w), brush);
  if (edges & Qt::LeftEdge) painter.fillRect(QRect(left, top, w, bottom - top), brush);
  if (edges & Qt::RightEdge) painter.fillRect(QRect(right - w, top, w, bottom - top), brush);
  painter.restore();
}

void AstrovaneControlStyle::DrawFocusRect(QPainter& painter, const QRectF& content, const QColor& color,
                                          const QRect& bounds) {
  if (content.isEmpty() || bounds.isEmpty()) return;
  const QTransform toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxScale) {
    painter.save();
    painter.setPen(QPen(color, 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(content.adjusted(-2, -2, 1, 1).toAlignedRect().intersected(bounds.adjusted(0, 0, -1, -1)));
    painter.restore();
    return;
  }
  // In device pixels: the pixels the content touches, one clear pixel around them, then the dotted
  // line, as wide as the whole part of the scale (like the frames), in dots as long as it is wide.
  const int w = std::max(1, static_cast<int>(std::floor(std::min(std::abs(toDevice.m11()), std::abs(toDevice.m22())) +
                                                        1.0 / 64)));
  const QRectF device = toDevice.mapRect(content);
  const QRectF limit = toDevice.mapRect(QRectF(bounds));
  constexpr double kSlack = 1.0 / 64;
  const int minX = static_cast<int>(std::ceil(limit.left() - kSlack));
  const int minY = static_cast<int>(std::ceil(limit.top() - kSlack));
  const int maxX = static_cast<int>(std::floor(limit.right() + kSlack)) - 1;
  const int maxY = static_cast<int>(std::floor(limit.bottom() + kSlack)) - 1;
  // The outermost pixels of the line on each side.
  const int left = std::max(static_cast<int>(std::floor(device.left())) - 1 - w, minX);
  const int top = std::max(static_cast<int>(std::floor(device.top())) - 1 - w, minY);
  const int right = std::min(static_cast<int>(std::ceil(device.right())) + w, maxX);
  const int bottom = std::min(static_cast<int>(std::ceil(device.bottom())) + w, maxY);
  if (right - left < 2 * w || bottom - top < 2 * w) return;

  painter.save();
  painter.resetTransform();
  painter.setWorldTransform(painter.deviceTransform().inverted());
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QBrush dot(color);
  for (int x = left; x <= right - w + 1; x += 2 * w) {
    painter.fillRect(QRect(x, top, std::min(w, right - x + 1), w), dot);
    painter.fillRect(QRect(x, bottom - w + 1, std::min(w, right - x + 1), w), dot);
  }
  for (int y = top; y <= bottom - w + 1; y += 2 * w) {
    painter.fillRect(QRect(left, y, w, std::min(w, bottom - y + 1)), dot);
    painter.fillRect(QRect(right - w + 1, y, w, std::min(w, bottom - y + 1)), dot);
  }
  painter.restore();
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
