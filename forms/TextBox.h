#pragma once
#include <QLineEdit>
#include <QString>

#include "forms/AstrovaneControlColors.h"
#include "forms/Color.h"
#include "forms/Event.h"

namespace astrovane::forms {

// A one-line text input in the program's colours, with a one-pixel frame.
class TextBox : public QLineEdit, public AstrovaneControlColors<TextBox> {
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

  QColor FrameColor() const { return frameColor_; }

  // The box holds text the user chose (a name) rather than a number; the window tools measure it with
  // a long name.
  void SetHoldsUserText(bool on) { holdsUserText_ = on; }
  bool HoldsUserText() const { return holdsUserText_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor frameColor_;
  bool holdsUserText_ = false;
};

}  // namespace astrovane::forms
