#include "forms/TextBox.h"

#include <QPainter>
#include <QPalette>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent), AstrovaneControlColors(Color::Black()) {
  AstrovaneControlStyle::InitializeControl(*this);
  // The frame is drawn here (one pixel, in our colours). The margins hold it and the inner padding of
  // 4, less the 2 pixels Qt's line edit keeps on each side of the text by itself.
  setFrame(false);
  setTextMargins(1 + 4 - 2, 1, 1 + 4 - 2, 1);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged.Raise(*this, EventArgs{}); });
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
}

}  // namespace astrovane::forms
