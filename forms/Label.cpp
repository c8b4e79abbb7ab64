#include "forms/Label.h"

#include <QPalette>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {

Label::Label(QWidget* parent) : QLabel(parent) {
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
  TextChanged.Raise(*this, EventArgs{});
}

void Label::SetForeColor(const Color& color) {
  foreColor_ = color;
  UpdateColors();
}

void Label::SetBackColor(const Color& color) {
  backColor_ = color;
  UpdateColors();
}

void Label::UpdateColors() {
  const bool enabled = isEnabled();
  const QBrush text = AstrovaneControlStyle::ForegroundBrush(foreColor_, enabled);
  const QBrush background = AstrovaneControlStyle::BackgroundBrush(backColor_, enabled, true);
  QPalette colours = palette();
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::WindowText, QPalette::Text}, text);
  AstrovaneControlStyle::SetInAllGroups(colours, {QPalette::Window}, background);
  setPalette(colours);
  setAutoFillBackground(false);
}

}  // namespace astrovane::forms
