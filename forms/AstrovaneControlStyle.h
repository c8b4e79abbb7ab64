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
class QWidget;

namespace astrovane::forms {

// The program's own dark look, shared by every form and control: the font, the fixed colours and the
// rules that turn a control's colour and enabled state into brushes.
class AstrovaneControlStyle {
 public:
  static inline const QString DefaultFontFamily = QStringLiteral("Segoe UI");
  // "Segoe UI" is a Windows font: these stand behind it on Linux, the second one for Chinese.
  static QStringList DefaultFontFamilies();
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
  // A line one unit wide along the inside of each edge of area.
  static void DrawFrame(QPainter& painter, const QRect& area, const QBrush& brush);

  // Gives each role the brush in the active, inactive and disabled groups alike: the controls choose
  // their disabled colours themselves, and a window's activation changes nothing.
  static void SetInAllGroups(QPalette& palette, std::initializer_list<QPalette::ColorRole> roles, const QBrush& brush);

  // Run by the constructors of the forms and controls: the default font, no minimum size.
  static void InitializeControl(QWidget& control);
  // Runs action, on the UI thread within the change, each time the control's enabled state changes.
  static void HookEnabledChanged(QWidget& control, std::function<void()> action);
};

}  // namespace astrovane::forms
