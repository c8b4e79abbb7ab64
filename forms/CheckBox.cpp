/*
 * Gives Qt's check box the program's look and events. The colour setters and the enabled hook all
 * lead to UpdateColors, which stores the text colour that paintEvent hands to ChoiceButtonLook.
 */
#include "forms/CheckBox.h"

#include "forms/AstrovaneControlStyle.h"
#include "forms/ChoiceButtonLook.h"

namespace astrovane::forms {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
  AstrovaneControlStyle::InitializeControl(*this);
  setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(false);
  // Qt emits toggled before clicked, so a user's click raises CheckedChanged first and Click
  // second. setChecked raises CheckedChanged alone, and only when the state really changes.
  connect(this, &QAbstractButton::toggled, this, [this](bool) { CheckedChanged.Raise(*this, EventArgs{}); });
  connect(this, &QAbstractButton::clicked, this, [this](bool) { Click.Raise(*this, EventArgs{}); });
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

void CheckBox::SetForeColor(const Color& color) {
  foreColor_ = color;
  UpdateColors();
}

void CheckBox::SetBackColor(const Color& color) {
  backColor_ = color;
  UpdateColors();
}

void CheckBox::UpdateColors() {
  textColor_ = AstrovaneControlStyle::ForegroundBrush(foreColor_, isEnabled()).color();
  update();
}

QSize CheckBox::sizeHint() const { return ChoiceButtonLook::SizeHint(*this); }

void CheckBox::paintEvent(QPaintEvent*) { ChoiceButtonLook::Paint(*this, ChoiceButtonLook::Mark::Box, textColor_); }

}  // namespace astrovane::forms
