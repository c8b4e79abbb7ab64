#pragma once
#include <cstdint>

#include "forms/Color.h"

class QWidget;

namespace astrovane::forms {

struct Point {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// What the colour pass needs of every form and control, whatever its kind.
class IAstrovaneControl {
 public:
  virtual ~IAstrovaneControl() = default;

  virtual bool IsEnabled() const = 0;
  virtual Color ForeColor() const = 0;
  virtual void SetForeColor(const Color& color) = 0;
  virtual Color BackColor() const = 0;
  virtual void SetBackColor(const Color& color) = 0;

  // The control's place on its parent, in device-independent units (Qt keeps whole numbers, so
  // there is nothing to round).
  static Point GetLocation(const QWidget& control);
  static void SetLocation(QWidget& control, std::int32_t x, std::int32_t y);
};

// The control interface of a widget, or null when the widget does not take part in it.
IAstrovaneControl* AsAstrovaneControl(QWidget* widget);

}  // namespace astrovane::forms
