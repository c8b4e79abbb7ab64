#pragma once
#include "forms/Color.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {

// IAstrovaneControl as the Qt controls implement it: the two colours are kept here, and a change of
// either re-applies the control's look at once through its own UpdateColors. Control is the widget
// class that derives from this one (it brings isEnabled and a public UpdateColors).
template <class Control>
class AstrovaneControlColors : public IAstrovaneControl {
 public:
  bool IsEnabled() const override { return Self().isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override {
    foreColor_ = color;
    Self().UpdateColors();
  }
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override {
    backColor_ = color;
    Self().UpdateColors();
  }

 protected:
  explicit AstrovaneControlColors(Color backColor) : backColor_(backColor) {}

 private:
  Control& Self() { return static_cast<Control&>(*this); }
  const Control& Self() const { return static_cast<const Control&>(*this); }

  Color foreColor_ = Color::Red();
  Color backColor_;
};

}  // namespace astrovane::forms
