#include "forms/Label.h"

#include <QPalette>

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

}  // namespace astrovane::forms
