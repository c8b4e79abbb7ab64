/*
 * Draws single-line, vertically centred text itself and leaves other layouts to QLabel or the
 * style. With eliding on, text() keeps the full string while ShownText shortens it to the current
 * width; the full string also goes to the accessible name, and to the tooltip when something was
 * cut. Text set through SetText, a resize or a font change refreshes these.
 */
#include "forms/Label.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

Label::Label(QWidget* parent) : QLabel(parent), AstrovaneControlColors(Color::Transparent()) {
  AstrovaneControlStyle::InitializeControl(*this);
  // Texts from devices and translations are shown as they are, never read as markup.
  setTextFormat(Qt::PlainText);
  setContentsMargins(0, 0, 0, 0);
  setMargin(0);
  setIndent(0);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setAutoFillBackground(false);
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

void Label::SetText(const QString& text) {
  // This is QLabel's setter; calling it directly would skip the tooltip refresh and TextChanged.
  // The event is raised even when the text is unchanged.
  setText(text);
  if (elides_) UpdateShownText();
  TextChanged.Raise(*this, EventArgs{});
}

void Label::paintEvent(QPaintEvent* event) {
  const bool elided = elides_ && !wordWrap();
  const QString shown = elided ? ShownText() : text();
  if (shown.isEmpty() || wordWrap() || shown.contains(QLatin1Char('\n')) || !(alignment() & Qt::AlignVCenter)) {
    // QLabel would draw the full text, so an elided one that cannot take the single-line path is
    // drawn through the style instead.
    if (!elided) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
    return;
  }
  const QRect area = contentsRect();
  const int room = area.height() - QFontMetrics(font()).height();
  // Halves the spare height rounding down, also below zero, where plain division would round
  // towards zero: room 5 gives 2, and room -3 gives -(4 / 2) = -2.
  const int above = room >= 0 ? room / 2 : -((1 - room) / 2);
  // Laid out and drawn the way the text box draws its line, so that both round alike at every scale.
  QTextLayout layout(shown, font(), this);
  QTextOption option;
  option.setTextDirection(layoutDirection());
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return;
  }
  // The line is made practically unlimited, so the text is not fitted to the label here; alignment
  // is worked out below from its natural width.
  line.setLineWidth(std::numeric_limits<int>::max() / 4);
  layout.endLayout();
  const double width = line.naturalTextWidth();
  double x = area.left();
  // Left and right swap in right-to-left layouts unless the alignment is absolute.
  const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
  if (horizontal & Qt::AlignRight) {
    // QRect::right() is one less than the true edge: for an area from 0 with width 100, a text 40
    // wide starts at 99 + 1 - 40 = 60.
    x = area.right() + 1 - width;
  } else if (horizontal & Qt::AlignHCenter) {
    x = area.left() + (area.width() - width) / 2;
  }
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  layout.draw(&painter, QPointF(std::round(x), area.top() + above));
}

void Label::focusInEvent(QFocusEvent* event) { QFrame::focusInEvent(event); }

void Label::focusOutEvent(QFocusEvent* event) { QFrame::focusOutEvent(event); }

void Label::UpdateColors() {
  const bool enabled = isEnabled();
  const QBrush text = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled);
  const QBrush background = AstrovaneControlStyle::BackgroundBrush(BackColor(), enabled, true);
  QPalette colours = palette();
  // The brush for the current enabled state goes into each colour group, so the palette does not
  // switch by itself and this method must run again when that state changes.
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::WindowText, QPalette::Text}, text);
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::Window}, background);
  setPalette(colours);
  setAutoFillBackground(false);
}

void Label::SetElidesText(bool on) {
  if (elides_ == on) return;
  elides_ = on;
  if (!on) {
    // Cleared here because UpdateShownText returns at once while eliding is off and would leave
    // the old texts behind.
    setToolTip(QString());
    setAccessibleName(QString());
  }
  UpdateShownText();
  update();
}

QString Label::ShownText() const {
  if (!elides_ || wordWrap()) return text();
  return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void Label::UpdateShownText() {
  if (!elides_) return;
  setAccessibleName(text());
  setToolTip(ShownText() == text() ? QString() : text());
}

void Label::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateShownText();
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font changes the text's width, and with it whether the text is cut.
  if (event->type() == QEvent::FontChange) UpdateShownText();
}

}  // namespace astrovane::forms
