#pragma once
#include <QLineEdit>
#include <QString>

class QTimer;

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // The caret is ours: Qt's sits on the last glyph's edge, so after a digit that fills its advance
  // (right-aligned numbers) the two touch. Qt's own is hidden the way an input method hides it.
  void HideToolkitCaret();
  void RestartCaretBlink();
  void DrawCaret(QPainter& painter);

  QColor frameColor_;
  bool holdsUserText_ = false;
  QTimer* caretBlink_ = nullptr;
  bool caretOn_ = true;
  bool composing_ = false;
};

}  // namespace astrovane::forms
