#include "forms/TextBox.h"

#include <algorithm>
#include <cmath>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>
#include <QTimer>
#include <QTransform>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent), AstrovaneControlColors(Color::Black()) {
  AstrovaneControlStyle::InitializeControl(*this);
  // The frame is drawn here (one pixel, in our colours). The margins hold it and the inner padding of
  // 4, less the 2 pixels Qt's line edit keeps on each side of the text by itself. One more unit at
  // the bottom puts an odd unit of room below the text line, as a label puts it.
  setFrame(false);
  setTextMargins(1 + 4 - 2, 1, 1 + 4 - 2, 2);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged.Raise(*this, EventArgs{}); });
  caretBlink_ = new QTimer(this);
  connect(caretBlink_, &QTimer::timeout, this, [this] {
    caretOn_ = !caretOn_;
    update();
  });
  // A caret that moves shows at once, as Qt's does.
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { RestartCaretBlink(); });
  connect(this, &QLineEdit::textChanged, this, [this] { RestartCaretBlink(); });
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

void TextBox::UpdateColors() {
  const bool enabled = isEnabled();
  const QBrush text = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled);
  const QBrush background = AstrovaneControlStyle::BackgroundBrush(BackColor(), enabled, false);
  frameColor_ = AstrovaneControlStyle::FrameBrush(enabled).color();
  QPalette colours = palette();
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::Text, QPalette::WindowText}, text);
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::Base, QPalette::Window}, background);
  setPalette(colours);
  update();
}

void TextBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  AstrovaneControlStyle::DrawFrame(painter, rect(), QBrush(frameColor_));
  DrawCaret(painter);
}

void TextBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  HideToolkitCaret();
  RestartCaretBlink();
}

void TextBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A text longer than the box shows from its start once the box is left, not scrolled to where the
  // caret was (which leaves part of a glyph at the left edge). A window losing activation or a popup
  // opening leaves the box as it is, as Qt keeps the selection then.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) setCursorPosition(0);
  caretBlink_->stop();
  update();
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
  QLineEdit::inputMethodEvent(event);
  // While an input method composes, its own caret inside the composition is the one that counts.
  composing_ = !event->preeditString().isEmpty();
  if (!composing_) HideToolkitCaret();
  update();
}

void TextBox::HideToolkitCaret() {
  // An input method's cursor attribute of length 0 hides the line edit's caret; it changes no text.
  QInputMethodEvent hide(QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 0, QVariant())});
  QLineEdit::inputMethodEvent(&hide);
}

void TextBox::RestartCaretBlink() {
  caretOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0) {
    caretBlink_->start(flash / 2);
  } else {
    caretBlink_->stop();
  }
  update();
}

void TextBox::DrawCaret(QPainter& painter) {
  if (!hasFocus() || isReadOnly() || composing_ || !caretOn_) return;
  const QTransform toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxScale) return;
  // Qt's caret rectangle is centred on the caret's position rounded to a whole unit; its height is
  // the text line's.
  const QRect around = cursorRect();
  if (around.isEmpty()) return;
  const double x = (around.left() + around.right() + 1) / 2.0;
  const double scale = toDevice.m11();
  const int width = std::max(1, static_cast<int>(std::floor(scale + 1.0 / 64)));
  // After the last character one clear device pixel keeps the caret off the glyph's edge (the text
  // may end up to half a unit after the rounded position); between characters it stays on the
  // boundary.
  const bool atEnd = cursorPosition() >= text().size();
  const int column = atEnd ? static_cast<int>(std::ceil(toDevice.map(QPointF(x + 0.5, 0)).x() - 1.0 / 64)) + 1
                           : static_cast<int>(std::lround(toDevice.map(QPointF(x, 0)).x())) - width / 2;
  const QRectF deviceArea = toDevice.mapRect(QRectF(around));
  const int top = static_cast<int>(std::lround(deviceArea.top()));
  const int bottom = static_cast<int>(std::lround(deviceArea.bottom()));
  // Inside the frame and the text margins.
  const QRectF inner = toDevice.mapRect(QRectF(rect().marginsRemoved(textMargins())));
  if (column < inner.left() || column + width > inner.right() || bottom <= top) return;

  painter.save();
  painter.resetTransform();
  painter.setWorldTransform(painter.deviceTransform().inverted());
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QRect caret(column, top, width, bottom - top);
  if (painter.paintEngine() != nullptr && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
    // Like Qt's caret: the inverse of what lies under it, so it shows on any background.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(caret, Qt::white);
  } else {
    painter.fillRect(caret, palette().color(QPalette::Text));
  }
  painter.restore();
}

}  // namespace astrovane::forms
