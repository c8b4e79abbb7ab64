#pragma once
#include <functional>
#include <initializer_list>

#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include "forms/Color.h"

class QPainter;
class QRect;
class QRectF;
class QWidget;

namespace astrovane::forms {

// The program's own dark look, shared by every form and control: the font, the fixed colours and the
// rules that turn a control's colour and enabled state into brushes.
class AstrovaneControlStyle {
 public:
  static inline const QString DefaultFontFamily = QStringLiteral("Segoe UI");
  // "Segoe UI" is a Windows font: the fallback families stand behind it on Linux, the first for Latin
  // text (Carlito), the second for Chinese (WenQuanYi Micro Hei).
  static QStringList DefaultFontFamilies();
  static QStringList FallbackFontFamilies();
  // Replaces the fallback families, for tools that compare fonts; set before the first control exists.
  static void SetFallbackFontFamilies(QStringList families);
  static constexpr int DefaultFontPixelSize = 14;
  // The default font at a pixel size (the sizes of the windows are pixels, not points).
  static QFont DefaultFont(int pixelSize = DefaultFontPixelSize);

  static constexpr Color DisabledForeColor = Color::FromArgb(0xFFA0A0A0);
  static constexpr Color DisabledBackColor = Color::FromArgb(0xFF383838);
  static constexpr Color DisabledBorderColor = Color::FromArgb(0xFF606060);
  static constexpr Color FrameColor = Color::FromArgb(0xFFB0B0B0);

  // A new solid brush of the colour's ARGB.
  static QBrush ToBrush(const Color& color);
  // The one transparent brush (#00FFFFFF) the whole program shares.
  static const QBrush& TransparentBrush();
  static QBrush ForegroundBrush(const Color& color, bool enabled);
  static QBrush BackgroundBrush(const Color& color, bool enabled, bool transparent);
  static QBrush BorderBrush(const Color& color, bool enabled);
  static QBrush FrameBrush(bool enabled);
  // Lines along the inside of the given edges of area, snapped to whole device pixels and as wide as
  // the whole part of the scale (one pixel at 1.25 and 1.5, two at 2). A line that began on a fraction
  // of a pixel would be cut off by the control's clip or smeared over two pixels.
  static void DrawFrame(QPainter& painter, const QRect& area, const QBrush& brush,
                        Qt::Edges edges = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

  // The dotted focus outline around content (a text's ink and line box), one device pixel wide, with
  // at least one clear device pixel between it and the content at any scale; kept inside bounds.
  static void DrawFocusRect(QPainter& painter, const QRectF& content, const QColor& color, const QRect& bounds);

  // Gives each role the brush in the active, inactive and disabled groups alike: the controls choose
  // their disabled colours themselves, and a window's activation changes nothing.
  static void SetInAllGroups(QPalette& palette, std::initializer_list<QPalette::ColorRole> roles, const QBrush& brush);

  // Run by the constructors of the forms and controls: the default font, no minimum size.
  static void InitializeControl(QWidget& control);
  // Runs action, on the UI thread within the change, each time the control's enabled state changes.
  static void HookEnabledChanged(QWidget& control, std::function<void()> action);
};

}  // namespace astrovane::forms
