#pragma once
#include <QLabel>
#include <QString>

#include "forms/AstrovaneControlColors.h"
#include "forms/Color.h"
#include "forms/Event.h"

namespace astrovane::forms {

// A caption or value display. Its background is always transparent: BackColor is kept and handed
// back, never drawn.
class Label : public QLabel, public AstrovaneControlColors<Label> {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent = nullptr);

  QString GetText() const { return text(); }
  // Stores the text and raises TextChanged, also when the text is the same.
  void SetText(const QString& text);
  Event<Label&, const EventArgs&> TextChanged;

  void UpdateColors();
};

}  // namespace astrovane::forms
