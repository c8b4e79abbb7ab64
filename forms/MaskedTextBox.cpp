/*
 * Overtypes text against a mask of editable positions and fixed characters. Key presses and
 * input-method commits first go to OnKeyDown and OnTextInput, which call EraseMasked or TypeMasked
 * while masking is on. Those two edit a copy from GetMaskedText, write it back whole and then
 * place the caret. A false result means that nothing was written, and the event goes on to the
 * base text box.
 */
#include "forms/MaskedTextBox.h"

#include <algorithm>

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace astrovane::forms {
namespace {

constexpr QChar kDigit = QLatin1Char('0');
constexpr QChar kSign = QLatin1Char('#');

bool IsEditable(QChar maskChar) { return maskChar == kDigit || maskChar == kSign; }

bool IsControl(QChar c) {
  const char16_t u = c.unicode();
  return u <= 0x1F || (u >= 0x7F && u <= 0x9F);
}

// What Qt's line edit would insert as typed text (it leaves Ctrl combinations to shortcuts).
bool IsTypedText(const QKeyEvent& event) {
  if (event.text().isEmpty()) return false;
  // The keypad flag is ignored so that keypad digits count as typing. Ctrl with Alt also passes,
  // since Windows reports AltGr that way.
  const auto modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  return modifiers != Qt::ControlModifier && modifiers != (Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace

MaskedTextBox::MaskedTextBox(QWidget* parent) : TextBox(parent) {}

QChar MaskedTextBox::BlankFor(QChar maskChar) {
  if (maskChar == kSign) return QLatin1Char('+');
  if (maskChar == kDigit) return QLatin1Char('0');
  return maskChar;
}

// Keeps the mask's length: "#00°" becomes "+00°".
QString MaskedTextBox::BlankTemplate(const QString& mask) {
  QString blank = mask;
  for (auto& c : blank) c = BlankFor(c);
  return blank;
}

bool MaskedTextBox::Accepts(QChar maskChar, QChar typed) {
  if (maskChar == kSign) return typed == QLatin1Char('+') || typed == QLatin1Char('-');
  if (maskChar == kDigit) {
    // Below U+0100 only the ASCII digits; above, any decimal digit (full-width digits, for example).
    if (typed.unicode() < 0x100) return typed >= QLatin1Char('0') && typed <= QLatin1Char('9');
    return typed.category() == QChar::Number_DecimalDigit;
  }
  return false;
}

// A negative index searches from the start; one past the end gives -1, so callers may pass
// position + 1 unchecked.
int MaskedTextBox::NextEditablePosition(const QString& mask, int index) {
  for (int i = std::max(index, 0); i < mask.size(); ++i) {
    if (IsEditable(mask[i])) return i;
  }
  return -1;
}

int MaskedTextBox::PreviousEditablePosition(const QString& mask, int index) {
  for (int i = std::min(index, static_cast<int>(mask.size()) - 1); i >= 0; --i) {
    if (IsEditable(mask[i])) return i;
  }
  return -1;
}

QString MaskedTextBox::GetMaskedText() const {
  const QString current = GetText();
  if (mask_.isEmpty()) return current;
  if (current.size() == mask_.size()) return current;
  // A text of another length (a new box, or one that plain editing lengthened or shortened) starts
  // again from the template.
  return BlankTemplate(mask_);
}

bool MaskedTextBox::TypeMasked(const QString& typed) {
  if (typed.isEmpty()) return false;
  QString working = GetMaskedText();
  if (working.isEmpty()) return false;
  // Without a mask the text stands in for it. Either way both strings have the same length, so one
  // index serves both.
  const QString mask = mask_.isEmpty() ? working : mask_;
  // Typing over a selection starts at its left end; selected positions that the input does not
  // reach keep their characters.
  int position = hasSelectedText() ? selectionStart() : cursorPosition();
  bool changed = false;
  for (QChar c : typed) {
    if (IsControl(c)) continue;
    position = NextEditablePosition(mask, position);
    while (position >= 0 && !Accepts(mask[position], c)) position = NextEditablePosition(mask, position + 1);
    // A character that no later position takes ends the input; the rest is dropped with it.
    if (position < 0) break;
    // With mask "#00" and text "+00", typing "5" at 0 passes over the sign and gives "+50", with
    // the caret at 2.
    working[position] = c;
    ++position;
    changed = true;
  }
  if (!changed) return false;
  setText(working);
  // setText leaves the caret at the end, so it is placed afterwards, past fixed characters: after
  // "12" in "00:00" it stands at 3.
  const int next = NextEditablePosition(mask, position);
  setCursorPosition(next >= 0 ? next : static_cast<int>(working.size()));
  return true;
}

bool MaskedTextBox::EraseMasked(bool backwards) {
  QString working = GetMaskedText();
  if (working.isEmpty()) return false;
  const QString mask = mask_.isEmpty() ? working : mask_;
  int start = cursorPosition();
  int end = start;
  if (hasSelectedText()) {
    start = selectionStart();
    end = selectionEnd();
  }
  if (start != end) {
    bool changed = false;
    // The end is exclusive: in "12:34" with mask "00:00", a selection from 1 to 4 blanks positions
    // 1 and 3, giving "10:04".
    for (int i = start; i < end && i < mask.size(); ++i) {
      if (!IsEditable(mask[i])) continue;
      working[i] = BlankFor(mask[i]);
      changed = true;
    }
    // Only literals selected: Qt's own deletion runs.
    if (!changed) return false;
    setText(working);
    // The selection may come from a longer text that the template has just replaced, hence the
    // limit.
    setCursorPosition(std::min(start, static_cast<int>(working.size())));
    return true;
  }
  // In "12:34" with mask "00:00", Back at caret 3 skips the colon and blanks position 1; Delete at
  // caret 2 blanks position 3. Back at 0 finds nothing.
  const int position = backwards ? PreviousEditablePosition(mask, start - 1) : NextEditablePosition(mask, start);
  if (position < 0) return false;
  working[position] = BlankFor(mask[position]);
  setText(working);
  setCursorPosition(position);
  return true;
}

bool MaskedTextBox::OnKeyDown(QKeyEvent* event) {
  if (!Masking()) return false;
  if (event->key() == Qt::Key_Backspace) return EraseMasked(true);
  if (event->key() == Qt::Key_Delete) return EraseMasked(false);
  return false;
}

bool MaskedTextBox::OnTextInput(const QString& text) { return Masking() && TypeMasked(text); }

void MaskedTextBox::keyPressEvent(QKeyEvent* event) {
  // When erasing declines a Backspace, its control character may still reach TypeMasked, which
  // skips it, so the base class gets the key.
  if (OnKeyDown(event) || (IsTypedText(*event) && OnTextInput(event->text()))) {
    event->accept();
    return;
  }
  TextBox::keyPressEvent(event);
}

void MaskedTextBox::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && OnTextInput(event->commitString())) {
    // The committed text is in; the composition that may come with it still belongs to Qt.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    // Passing the original event on would insert the committed text a second time.
    TextBox::inputMethodEvent(&rest);
    event->accept();
    return;
  }
  TextBox::inputMethodEvent(event);
}

}  // namespace astrovane::forms
