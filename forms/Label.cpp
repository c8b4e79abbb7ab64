#include "forms/Label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QStyle>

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
  setText(text);
  if (elides_) UpdateShownText();
  TextChanged.Raise(*this, EventArgs{});
}

void Label::UpdateColors() {
  const bool enabled = isEnabled();
  const QBrush text = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled);
  const QBrush background = AstrovaneControlStyle::BackgroundBrush(BackColor(), enabled, true);
  QPalette colours = palette();
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::WindowText, QPalette::Text}, text);
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::Window}, background);
  setPalette(colours);
  setAutoFillBackground(false);
}

void Label::SetElidesText(bool on) {
  if (elides_ == on) return;
  elides_ = on;
  if (!on) {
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

void Label::paintEvent(QPaintEvent* event) {
  if (!elides_ || wordWrap()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}

void Label::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateShownText();
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateShownText();
}

}  // namespace astrovane::forms
