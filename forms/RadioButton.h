#pragma once
#include <QRadioButton>

#include "forms/ChoiceButton.h"

namespace astrovane::forms {

// A radio button that is not exclusive: checking one leaves the others of its parent as they are.
// The windows uncheck the partner in their CheckedChanged handlers, which also lets code clear every
// button of a group (an exclusive Qt group cannot be emptied). A click checks the button and never
// unchecks it.
class RadioButton : public ChoiceButton<RadioButton, QRadioButton, ChoiceButtonLook::Mark::Circle> {
 public:
  static constexpr int MinimumHeight = 27;

  explicit RadioButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, MinimumHeight); }

 protected:
  void nextCheckState() override;
};

}  // namespace astrovane::forms
