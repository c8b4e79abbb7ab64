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

  // For a caption that holds text the user chose (a name): the text shows whole while it fits the
  // label and is otherwise cut after a whole character with an ellipsis, never through a glyph; the
  // whole text is then the tool tip, and it is always the accessible name. Off by default.
  void SetElidesText(bool on);
  bool ElidesText() const { return elides_; }
  // The text as drawn: the whole text, or its shortened form while it does not fit.
  QString ShownText() const;

 protected:
  // A one-line text is set as the text box sets its own: the line's top on a whole unit, an odd unit
  // of room going below the line, so a caption and the box beside it share their baseline whenever
  // they share their centre, at any scale.
  void paintEvent(QPaintEvent* event) override;
  // QLabel switches to a document layout for a label that takes the focus, which sets the text a few
  // pixels higher than its neighbours; a plain label keeps its own layout.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateShownText();

  bool elides_ = false;
};

}  // namespace astrovane::forms
