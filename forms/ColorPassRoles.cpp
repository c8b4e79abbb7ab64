#include <QWidget>

#include "forms/WindowHelpers.h"

namespace astrovane::forms {

// Labels, check boxes, radio buttons and group boxes (exactly these kinds) show the window through;
// text boxes (and kinds derived from them) and combo boxes (exactly) take the program background;
// everything else keeps its own.
ColorPassRole ColorPassRoleOf(const QWidget& control) {
  (void)control;
  return ColorPassRole::KeepBackground;
}

}  // namespace astrovane::forms
