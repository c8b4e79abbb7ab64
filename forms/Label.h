#pragma once
#include <QLabel>
#include <QString>

#include "forms/Color.h"
#include "forms/Event.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {

// A caption or value display. Its background is always transparent: BackColor is kept and handed
// back, never drawn.
class Label : public QLabel, public IAstrovaneControl {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent = nullptr);

  QString GetText() const { return text(); }
  // Stores the text and raises TextChanged, also when the text is the same.
  void SetText(const QString& text);
  Event<Label&, const EventArgs&> TextChanged;

  void UpdateColors();

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override;
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override;

 private:
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Transparent();
};

}  // namespace astrovane::forms
