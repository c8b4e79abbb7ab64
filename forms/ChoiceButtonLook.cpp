/*
 * Draws and measures check boxes and radio buttons: the mark at the left, centred in height, then
 * one line of text. Paint and SizeHint build on the same mark size and gap, so a change to the
 * layout has to reach TextArea and SizeHint together.
 */
#include "forms/ChoiceButtonLook.h"

#include <algorithm>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "forms/App.h"
#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

void ChoiceButtonLook::Paint(QAbstractButton& button, Mark mark, const QColor& text) {
  QPainter painter(&button);
  const QRect all = button.rect();
  // The half pixel puts a one pixel pen on whole pixels, and the size less one keeps the outline
  // within MarkSize.
  const QRectF box(0.5, (all.height() - MarkSize) / 2 + 0.5, MarkSize - 1, MarkSize - 1);

  painter.setRenderHint(QPainter::Antialiasing, mark == Mark::Circle);
  painter.setPen(QPen(text, 1));
  painter.setBrush(Qt::NoBrush);
  if (mark == Mark::Box) {
    const QRect boxArea(0, (all.height() - MarkSize) / 2, MarkSize, MarkSize);
    if (!button.isChecked() && button.isEnabled()) {
      // The application's look for an unchecked box: black inside, white border.
      painter.fillRect(boxArea, App::CheckBoxUncheckedFill());
      AstrovaneControlStyle::DrawFrame(painter, boxArea, App::CheckBoxUncheckedBorder());
    } else {
      // A checked or disabled box is framed in the text colour and gets no fill.
      AstrovaneControlStyle::DrawFrame(painter, boxArea, QBrush(text));
    }
    if (button.isChecked()) {
      painter.setRenderHint(QPainter::Antialiasing, true);
      QPainterPath tick;
      tick.moveTo(box.left() + 3.5, box.center().y());
      tick.lineTo(box.left() + 6.5, box.bottom() - 4);
      tick.lineTo(box.right() - 3, box.top() + 3.5);
      painter.setPen(QPen(text, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(tick);
    }
  } else {
    painter.drawEllipse(box);
    if (button.isChecked()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(text);
      painter.drawEllipse(box.center(), 4.0, 4.0);
    }
  }

  const QRect textRect = TextArea(button);
  // A control too narrow for text shows its mark only, without a focus outline.
  if (textRect.width() <= 0) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(button.font());
  painter.setPen(text);
  const QFontMetricsF metrics(button.font());
  const QString shown = metrics.elidedText(button.text(), Qt::ElideRight, textRect.width());
  QRectF line;
  // line receives the rectangle the text really took, which the focus outline needs.
  painter.drawText(QRectF(textRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown, &line);
  if (button.hasFocus() && !shown.isEmpty()) {
    // Around the line and the glyphs' own ink (a descender, a fallback font's taller ideographs).
    const QRectF ink = metrics.tightBoundingRect(shown).translated(line.left(), line.top() + metrics.ascent());
    AstrovaneControlStyle::DrawFocusRect(painter, line.united(ink), text, all);
  }
}

// The width is negative when the control is narrower than mark and gap; Paint checks for that.
QRect ChoiceButtonLook::TextArea(const QAbstractButton& button) {
  const int textLeft = MarkSize + TextGap;
  return QRect(textLeft, 0, button.width() - textLeft, button.height());
}

QSize ChoiceButtonLook::SizeHint(const QAbstractButton& button) {
  const QFontMetrics metrics(button.font());
  // The 2 extra pixels leave the text area wider than the whole-pixel advance, as Paint measures
  // in fractions and would cut a text that just missed fitting.
  return QSize(MarkSize + TextGap + metrics.horizontalAdvance(button.text()) + 2,
               std::max(MarkSize, metrics.height()) + 2);
}

}  // namespace astrovane::forms
