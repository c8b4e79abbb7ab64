#pragma once
#include <QCheckBox>

#include "forms/Color.h"
#include "forms/Event.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {

// A two-state check box. CheckedChanged follows every change of the checked state, by the user or by
// code; Click follows a click (the user's, or click()) after the state has changed. The background
// is always transparent; BackColor is only kept.
class CheckBox : public QCheckBox, public IAstrovaneControl {
 public:
  explicit CheckBox(QWidget* parent = nullptr);

  bool IsChecked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

  Event<CheckBox&, const EventArgs&> CheckedChanged;
  Event<CheckBox&, const EventArgs&> Click;

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override;
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override;

  // Re-applies the text colour for the current enabled state and redraws.
  void UpdateColors();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, 0); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Transparent();
  QColor textColor_;
};

}  // namespace astrovane::forms
