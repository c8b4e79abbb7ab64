/*
 * Reads and sets a widget's place through Qt and looks up its control interface with a run-time
 * cast.
 */
#include "forms/IAstrovaneControl.h"

#include <QWidget>

namespace astrovane::forms {

Point IAstrovaneControl::GetLocation(const QWidget& control) { return Point{control.x(), control.y()}; }

void IAstrovaneControl::SetLocation(QWidget& control, std::int32_t x, std::int32_t y) { control.move(x, y); }

// A null widget gives null, as dynamic_cast does.
IAstrovaneControl* AsAstrovaneControl(QWidget* widget) { return dynamic_cast<IAstrovaneControl*>(widget); }

}  // namespace astrovane::forms
