#pragma once
#include <QRadioButton>

#include "forms/ChoiceButton.h"

namespace astrovane::forms {

// Qt groups the radio buttons of one parent (auto-exclusive), and we keep that: checking one,
// by a click or by code, unchecks the other, and both raise CheckedChanged (the unchecked one first).
// A click checks the button and never unchecks it, also when it stands alone.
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
