/*
 * Holds the height at MinimumHeight or more in both the widget's minimum and its size hint;
 * clicking a checked button changes nothing.
 */
#include "forms/RadioButton.h"

#include <algorithm>

namespace astrovane::forms {

RadioButton::RadioButton(QWidget* parent) : ChoiceButton(parent) {
  setMinimumHeight(MinimumHeight);
}

void RadioButton::nextCheckState() {
  if (!isChecked()) setChecked(true);
}

QSize RadioButton::sizeHint() const {
  QSize hint = ChoiceButton::sizeHint();
  hint.setHeight(std::max(hint.height(), MinimumHeight));
  return hint;
}

}  // namespace astrovane::forms
