#pragma once
#include <QRadioButton>

#include "forms/Color.h"
#include "forms/Event.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {

// A radio button that is not exclusive: checking one leaves the others of its parent as they are.
// The windows uncheck the partner in their CheckedChanged handlers, which also lets code clear every
// button of a group (an exclusive Qt group cannot be emptied). A click checks the button and never
// unchecks it. CheckedChanged follows every change of the checked state, by the user or by code.
class RadioButton : public QRadioButton, public IAstrovaneControl {
 public:
  static constexpr int MinimumHeight = 27;

  explicit RadioButton(QWidget* parent = nullptr);

  bool IsChecked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

  Event<RadioButton&, const EventArgs&> CheckedChanged;
  Event<RadioButton&, const EventArgs&> Click;

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override;
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override;

  // Re-applies the text colour for the current enabled state and redraws.
  void UpdateColors();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, MinimumHeight); }

 protected:
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Transparent();
  QColor textColor_;
};

}  // namespace astrovane::forms
