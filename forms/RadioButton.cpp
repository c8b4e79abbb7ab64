#include "forms/RadioButton.h"

#include <algorithm>

#include "forms/AstrovaneControlStyle.h"
#include "forms/ChoiceButtonLook.h"

namespace astrovane::forms {

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent) {
  AstrovaneControlStyle::InitializeControl(*this);
  setContentsMargins(0, 0, 0, 0);
  setMinimumHeight(MinimumHeight);
  setAutoExclusive(false);
  setAutoFillBackground(false);
  connect(this, &QAbstractButton::toggled, this, [this](bool) { CheckedChanged.Raise(*this, EventArgs{}); });
  connect(this, &QAbstractButton::clicked, this, [this](bool) { Click.Raise(*this, EventArgs{}); });
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

void RadioButton::nextCheckState() {
  if (!isChecked()) setChecked(true);
}

void RadioButton::SetForeColor(const Color& color) {
  foreColor_ = color;
  UpdateColors();
}

void RadioButton::SetBackColor(const Color& color) {
  backColor_ = color;
  UpdateColors();
}

void RadioButton::UpdateColors() {
  textColor_ = AstrovaneControlStyle::ForegroundBrush(foreColor_, isEnabled()).color();
  update();
}

QSize RadioButton::sizeHint() const {
  QSize hint = ChoiceButtonLook::SizeHint(*this);
  hint.setHeight(std::max(hint.height(), MinimumHeight));
  return hint;
}

void RadioButton::paintEvent(QPaintEvent*) {
  ChoiceButtonLook::Paint(*this, ChoiceButtonLook::Mark::Circle, textColor_);
}

}  // namespace astrovane::forms
