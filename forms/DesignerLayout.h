#pragma once
#include <span>
#include <stdexcept>
#include <string>

#include <QString>
#include <QWidget>

namespace astrovane::forms {

// Sets a control's design text: our controls' SetText, else Qt's setText, else a title.
template <typename T>
void SetDesignText(T& control, const QString& text) {
  if constexpr (requires { control.SetText(text); }) {
    control.SetText(text);
  } else if constexpr (requires { control.setText(text); }) {
    control.setText(text);
  } else if constexpr (requires { control.setTitle(text); }) {
    control.setTitle(text);
  } else {
    (void)control;
    (void)text;
  }
}

// Creates one control of kind T on parent (used through MakeControl<T> in a designer table).
template <typename T>
QWidget* MakeControl(QWidget* parent) {
  auto* control = new T();
  control->setParent(parent);
  return control;
}

// Sets the design text of a control that MakeControl<T> made.
template <typename T>
void SetControlText(QWidget& control, const QString& text) {
  if (auto* typed = dynamic_cast<T*>(&control)) SetDesignText(*typed, text);
}

// One control of a window's design: its designer name, kind, place on its parent in device-independent
// units, and its design texts in English and Chinese (null: the control has no text). parent names
// the control it sits in (a group box, a panel); null or "" puts it on the form.
struct DesignerControl {
  const char* name;
  QWidget* (*create)(QWidget* parent);
  void (*setText)(QWidget& control, const QString& text);
  int left;
  int top;
  int width;
  int height;
  const char* english;
  const char* chinese;
  const char* parent = nullptr;
};

// A row for kind T: Row<Button>("buttonApply", 10, 20, 80, 30, "Apply", "应用").
template <typename T>
constexpr DesignerControl Row(const char* name, int left, int top, int width, int height,
                              const char* english = nullptr, const char* chinese = nullptr,
                              const char* parent = nullptr) {
  return DesignerControl{name, &MakeControl<T>, &SetControlText<T>, left, top, width, height,
                         english, chinese, parent};
}

// Builds a window from its design table: creates the controls in table order, names each (objectName =
// designer name, so tests and tools find it), places and sizes it, and gives it its English design text.
// Throws std::logic_error for a parent name that is not an earlier row.
void BuildDesignerLayout(QWidget& form, std::span<const DesignerControl> controls);

// Gives every control of the table that has texts the text of a language (1 Chinese, else English).
void ApplyDesignerTexts(QWidget& form, std::span<const DesignerControl> controls, int language);

// The control of the window with that designer name, as kind T; throws std::logic_error when there is
// none of that kind (a window's own table names it, so a miss is a programming error).
template <typename T>
T& FindControl(QWidget& form, const char* name) {
  for (QWidget* widget : form.findChildren<QWidget*>(QString::fromUtf8(name))) {
    if (auto* typed = dynamic_cast<T*>(widget)) return *typed;
  }
  throw std::logic_error(std::string("no control named ") + name);
}

}  // namespace astrovane::forms
