#include <typeinfo>

#include <QWidget>

#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/RadioButton.h"
#include "forms/TextBox.h"
#include "forms/WindowHelpers.h"

namespace astrovane::forms {

// Labels, check boxes, radio buttons and group boxes (exactly these kinds) show the window through;
// text boxes (and kinds derived from them) and combo boxes (exactly) take the program background;
// everything else keeps its own.
ColorPassRole ColorPassRoleOf(const QWidget& control) {
  const std::type_info& kind = typeid(control);
  if (kind == typeid(Label) || kind == typeid(CheckBox) || kind == typeid(RadioButton) || kind == typeid(GroupBox)) {
    return ColorPassRole::TransparentBackground;
  }
  if (kind == typeid(ComboBox) || dynamic_cast<const TextBox*>(&control)) return ColorPassRole::ProgramBackground;
  return ColorPassRole::KeepBackground;
}

}  // namespace astrovane::forms
