/*
 * Paints a group box by hand in three layers: the frame, a strip that hides the top line, and the
 * header text. UpdateColors keeps the shared line and text colour in lineColor_ and runs again
 * when the enabled state changes, while the strip's brush and the font are worked out at each
 * paint.
 */
#include "forms/GroupBox.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent), AstrovaneControlColors(Color::Transparent()) {
  AstrovaneControlStyle::InitializeControl(*this);
  setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(false);
  setFlat(false);
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

void GroupBox::SetHeader(const QString& header) {
  setTitle(header);
  update();
}

void GroupBox::UpdateColors() {
  lineColor_ = AstrovaneControlStyle::ForegroundBrush(ForeColor(), isEnabled()).color();
  update();
}

QBrush GroupBox::HeaderStripBrush() const {
  if (BackColor().A() != 0) return AstrovaneControlStyle::ToBrush(BackColor());
  // Parents outside the control interface are passed over, not treated as the end of the search.
  for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
    const IAstrovaneControl* control = AsAstrovaneControl(ancestor);
    if (control != nullptr && control->BackColor().A() != 0) return AstrovaneControlStyle::ToBrush(control->BackColor());
  }
  return AstrovaneControlStyle::TransparentBrush();
}

QFont GroupBox::HeaderFont() const {
  QFont headerFont = font();
  // A QFont holds its size in pixels or in points, and pixelSize() is -1 when points were used, so
  // the unit in use is the one kept.
  if (headerFont.pixelSize() > 0) {
    headerFont.setPixelSize(std::max(headerFont.pixelSize(), 1));
  } else {
    headerFont.setPointSizeF(std::max(headerFont.pointSizeF(), 1.0));
  }
  headerFont.setWeight(QFont::Normal);
  headerFont.setStyle(QFont::StyleNormal);
  headerFont.setStretch(QFont::Unstretched);
  return headerFont;
}

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  AstrovaneControlStyle::DrawFrame(painter, all, QBrush(lineColor_));

  const QString header = title();
  // A blank header leaves the top line unbroken.
  if (header.trimmed().isEmpty()) return;

  const QFont headerFont = HeaderFont();
  const QFontMetricsF metrics(headerFont);
  // horizontalAdvance counts trailing blanks, as the strip must.
  const qreal width = metrics.horizontalAdvance(header);
  const qreal height = metrics.height();

  // The strip blanks the top line behind the text and four units either side of it.
  const QBrush strip = HeaderStripBrush();
  if (strip.color().alpha() != 0) {
    // With a text 50 wide the strip runs from 8 to 66 and the text from 12 to 62. A transparent
    // strip is skipped, and the line then shows behind the text.
    painter.fillRect(QRectF(HeaderStripLeft, 0, width + 8, height), strip);
  }
  painter.setFont(headerFont);
  painter.setPen(lineColor_);
  // drawText takes the baseline, so the ascent puts the top of the text at the box's upper edge.
  painter.drawText(QPointF(HeaderTextLeft, metrics.ascent()), header);
}

}  // namespace astrovane::forms
