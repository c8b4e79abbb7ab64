#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include "forms/AstrovaneControlColors.h"
#include "forms/AstrovaneControlStyle.h"
#include "forms/ChoiceButtonLook.h"
#include "forms/Color.h"
#include "forms/Event.h"

namespace astrovane::forms {

// What check boxes and radio buttons share: the checked state and its events, the text colour of the
// enabled state, our own drawing of the mark and text, and the whole control taking the click.
// QtButton is the Qt class the control is (so Qt and assistive tools see its kind); Control is the
// control class itself, which the events hand to their handlers.
template <class Control, class QtButton, ChoiceButtonLook::Mark mark>
class ChoiceButton : public QtButton, public AstrovaneControlColors<Control> {
 public:
  bool IsChecked() const { return this->isChecked(); }
  void SetChecked(bool checked) { this->setChecked(checked); }

  // Every change of the checked state, by the user or by code.
  Event<Control&, const EventArgs&> CheckedChanged;
  // A click (the user's, or click()), raised after the state has changed.
  Event<Control&, const EventArgs&> Click;

  // Re-applies the text colour for the current enabled state and redraws.
  void UpdateColors() {
    textColor_ = AstrovaneControlStyle::ForegroundBrush(this->ForeColor(), this->isEnabled()).color();
    this->update();
  }

  QSize sizeHint() const override { return ChoiceButtonLook::SizeHint(*this); }

 protected:
  // The background is always transparent; BackColor is only kept.
  explicit ChoiceButton(QWidget* parent) : QtButton(parent), AstrovaneControlColors<Control>(Color::Transparent()) {
    AstrovaneControlStyle::InitializeControl(*this);
    this->setContentsMargins(0, 0, 0, 0);
    this->setAutoFillBackground(false);
    QObject::connect(this, &QAbstractButton::toggled, this, [this](bool) { CheckedChanged.Raise(Self(), EventArgs{}); });
    QObject::connect(this, &QAbstractButton::clicked, this, [this](bool) { Click.Raise(Self(), EventArgs{}); });
    AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
    UpdateColors();
  }

  void paintEvent(QPaintEvent*) override { ChoiceButtonLook::Paint(*this, mark, textColor_); }
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }

 private:
  Control& Self() { return static_cast<Control&>(*this); }

  QColor textColor_;
};

}  // namespace astrovane::forms
