#pragma once
#include <cstdint>

#include <QString>

#include "forms/TextBox.h"

class QInputMethodEvent;
class QKeyEvent;

namespace astrovane::forms {

// Fixed-layout entry (angles, times, dates, signed numbers). With MaskMode 1 it edits against
// Mask in overtype: "0" takes a digit, "#" a sign ("+" or "-"), every other mask character stays as
// it is; Back and Delete put the position's blank ("0", "+") back. Positions count UTF-16 units, so
// "+00°00’00”" is ten long. With any other MaskMode it is a plain text box.
class MaskedTextBox : public TextBox {
  Q_OBJECT

 public:
  explicit MaskedTextBox(QWidget* parent = nullptr);

  // Both take effect at the next key.
  const QString& Mask() const { return mask_; }
  void SetMask(const QString& mask) { mask_ = mask; }
  std::int32_t MaskMode() const { return maskMode_; }
  void SetMaskMode(std::int32_t mode) { maskMode_ = mode; }

  // The text to edit: the text when it fits the mask (or there is no mask), else the blank template.
  QString GetMaskedText() const;
  // Overtypes the typed characters at the next positions that take them; true when any was written.
  bool TypeMasked(const QString& typed);
  // Blanks the selection's editable positions, or the editable position before (Back) or at or after
  // (Delete) the caret; true when that was done.
  bool EraseMasked(bool backwards);

  // First editable position at or after index; -1 when none.
  static int NextEditablePosition(const QString& mask, int index);
  // Last editable position at or before index; -1 when none.
  static int PreviousEditablePosition(const QString& mask, int index);
  static QChar BlankFor(QChar maskChar);
  static QString BlankTemplate(const QString& mask);
  static bool Accepts(QChar maskChar, QChar typed);

 protected:
  // Each returns true when the masked editing took the input; otherwise Qt's own handling runs.
  virtual bool OnKeyDown(QKeyEvent* event);
  virtual bool OnTextInput(const QString& text);

  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool Masking() const { return maskMode_ == 1 && !isReadOnly(); }

  QString mask_;
  std::int32_t maskMode_ = 0;
};

}  // namespace astrovane::forms
