/*
 * Builds the check box from the shared ChoiceButton template, on QCheckBox with the box mark.
 */
#pragma once
#include <QCheckBox>

#include "forms/ChoiceButton.h"

namespace astrovane::forms {

// A two-state check box.
class CheckBox : public ChoiceButton<CheckBox, QCheckBox, ChoiceButtonLook::Mark::Box> {
 public:
  explicit CheckBox(QWidget* parent = nullptr) : ChoiceButton(parent) {}

  // Lets a layout make the control narrower than its text, which Paint then cuts with an ellipsis.
  QSize minimumSizeHint() const override { return QSize(0, 0); }
};

}  // namespace astrovane::forms
