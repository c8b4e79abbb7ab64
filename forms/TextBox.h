#pragma once
#include <QLineEdit>
#include <QString>

#include "forms/Color.h"
#include "forms/Event.h"
#include "forms/IAstrovaneControl.h"

namespace astrovane::forms {

// A one-line text input in the program's colours, with a one-pixel frame.
class TextBox : public QLineEdit, public IAstrovaneControl {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);

  QString GetText() const { return text(); }
  void SetText(const QString& text) { setText(text); }
  bool IsReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool on) { setReadOnly(on); }
  // Every change of the text, typed or set.
  Event<TextBox&, const EventArgs&> TextChanged;

  void UpdateColors();

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override;
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override;

  QColor FrameColor() const { return frameColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Black();
  QColor frameColor_;
};

}  // namespace astrovane::forms
