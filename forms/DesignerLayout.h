#pragma once
#include <array>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/Language.h"

namespace astrovane::forms {

// Sets a control's design text: our controls' SetText (a window's: its title), else Qt's setText, else a
// title.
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

// A control's design text as SetDesignText writes it (a window's title); none for a kind without one.
template <typename T>
std::optional<QString> DesignTextOf(const T& control) {
  if constexpr (requires { control.GetText(); }) {
    return control.GetText();
  } else if constexpr (requires { control.Text(); }) {
    return control.Text();
  } else if constexpr (requires { control.text(); }) {
    return control.text();
  } else if constexpr (requires { control.title(); }) {
    return control.title();
  } else {
    (void)control;
    return std::nullopt;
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

// Writes a caption only when the control does not show it already: writing a caption again repaints
// the control (a button, a group box) even when the text stays the same.
template <typename T>
void WriteCaption(T& control, const QString& text) {
  if (DesignTextOf(control) == text) return;
  SetDesignText(control, text);
}

// A caption in both languages (UTF-8); a window's state captions are kept as these, each written once.
struct Caption {
  const char* english;
  const char* chinese;
  // The text of a language (1 Chinese, any other English).
  QString In(int language) const { return QString::fromUtf8(ByLanguage(IsChinese(language), english, chinese)); }
};

// The caption of a state in a language, written only when the control does not show it already.
template <typename T>
void WriteCaption(T& control, const Caption& caption, int language) {
  WriteCaption(control, caption.In(language));
}

// WriteCaption for a control that MakeControl<T> made.
template <typename T>
void ChangeControlText(QWidget& control, const QString& text) {
  if (auto* typed = dynamic_cast<T*>(&control)) WriteCaption(*typed, text);
}

// A column of a list in both languages, with its design width (at 96 DPI).
struct ColumnCaption {
  const char* english;
  const char* chinese;
  int width;
};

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
  // Where the built control goes: a field of an owner of the kind `owner` marks, or the slot `slot` of
  // an array field (null: nowhere, for a control its window never touches).
  const void* owner = nullptr;
  void (*bind)(void* owner, int slot, QWidget& control) = nullptr;
  // The caption holds text the user chose: it is shortened with an ellipsis, never cut through a glyph
  // (a text box: it holds a name).
  bool userText = false;
  // Sets the text unless the control shows it already (the caption writer's step).
  void (*changeText)(QWidget& control, const QString& text) = nullptr;
  int slot = 0;
  // A list's columns: the layout gives the list its columns with their English captions, the caption
  // writer the captions of the language (and rebuilds the list).
  std::span<const ColumnCaption> columns{};
  // The text the layout gives the control when the design's differs from its caption (null: the English
  // caption); the caption writer replaces it at the window's first pass.
  const char* designText = nullptr;
};

// A caption row whose control starts with another design text, which the first caption pass replaces:
// WithDesignText(Row<&Window::radioButtonKeep>(..., "Keep moving", "保持原方向运动"), "Do nothing").
constexpr DesignerControl WithDesignText(DesignerControl row, const char* designText) {
  row.designText = designText;
  return row;
}

// A list row with its columns: WithColumns(Row<&Window::listViewStatistics>(...), kColumns).
constexpr DesignerControl WithColumns(DesignerControl row, std::span<const ColumnCaption> columns) {
  row.columns = columns;
  return row;
}

// The window's own title as a row of its table (it makes no control): the layout gives the window its
// English title, and the caption writer the title of the language.
void SetWindowTitleText(QWidget& window, const QString& text);
void ChangeWindowTitleText(QWidget& window, const QString& text);
constexpr DesignerControl TitleRow(const char* english, const char* chinese) {
  DesignerControl row{"", nullptr, &SetWindowTitleText, 0, 0, 0, 0, english, chinese};
  row.changeText = &ChangeWindowTitleText;
  return row;
}
constexpr bool IsTitle(const DesignerControl& row) { return row.create == nullptr; }

// A row with a text in each language (or a list with its columns) is a caption that follows the
// language; the others (no text, or only a design text that the window replaces with a value or a
// state's caption) are the window's own to write.
constexpr bool IsCaption(const DesignerControl& row) { return (row.english && row.chinese) || !row.columns.empty(); }

// The least room, in designer units, between the end of a caption's text and the control that follows
// it on the same line, so that the two never read as one word.
inline constexpr int kCaptionGap = 4;

// Marks a row whose caption holds text the user chose (a label or button that shows a name; on a text
// box: it holds a name): HoldsUserText(Row<Label>("labelDomeStatus", 12, 20, 84, 21, "Status 1")).
constexpr DesignerControl HoldsUserText(DesignerControl row) {
  row.userText = true;
  return row;
}

// The mark of an owner kind in a row that fills one of its fields.
template <typename Owner>
inline constexpr char kDesignerOwner = 0;

template <typename>
struct DesignerField;
template <typename T, typename Owner>
struct DesignerField<T* Owner::*> {
  using Control = T;
  using OwnerType = Owner;
  static T*& Slot(Owner& owner, T* Owner::*field, int) { return owner.*field; }
};
// A field that holds several controls of one kind (a row of a repeated group): each row fills its slot.
template <typename T, std::size_t N, typename Owner>
struct DesignerField<std::array<T*, N> Owner::*> {
  using Control = T;
  using OwnerType = Owner;
  static T*& Slot(Owner& owner, std::array<T*, N> Owner::*field, int slot) {
    return (owner.*field).at(static_cast<std::size_t>(slot));
  }
};

template <auto Field>
void BindDesignerField(void* owner, int slot, QWidget& control) {
  using F = DesignerField<decltype(Field)>;
  F::Slot(*static_cast<typename F::OwnerType*>(owner), Field, slot) = &dynamic_cast<typename F::Control&>(control);
}

// A row for kind T: Row<Button>("buttonApply", 10, 20, 80, 30, "Apply", "应用").
template <typename T>
constexpr DesignerControl Row(const char* name, int left, int top, int width, int height,
                              const char* english = nullptr, const char* chinese = nullptr,
                              const char* parent = nullptr) {
  DesignerControl row{name, &MakeControl<T>, &SetControlText<T>, left, top, width, height, english, chinese, parent};
  row.changeText = &ChangeControlText<T>;
  return row;
}

// A row whose control goes into a field of its owner, the kind taken from the field, so the designer
// name is written once: Row<&Panel::buttonApply>("buttonApply", 10, 20, 80, 30, "Apply", "应用").
template <auto Field>
  requires requires { typename DesignerField<decltype(Field)>::Control; }
constexpr DesignerControl Row(const char* name, int left, int top, int width, int height,
                              const char* english = nullptr, const char* chinese = nullptr,
                              const char* parent = nullptr) {
  using F = DesignerField<decltype(Field)>;
  DesignerControl row{name,    &MakeControl<typename F::Control>, &SetControlText<typename F::Control>,
                      left,    top,
                      width,   height,
                      english, chinese,
                      parent,  &kDesignerOwner<typename F::OwnerType>,
                      &BindDesignerField<Field>};
  row.changeText = &ChangeControlText<typename F::Control>;
  return row;
}

// A row whose control goes into one slot of an array field of its owner:
// Row<&Panel::termBoxes>(3, "textBox4", 320, 210, 100, 26).
template <auto Field>
  requires requires { typename DesignerField<decltype(Field)>::Control; }
constexpr DesignerControl Row(int slot, const char* name, int left, int top, int width, int height,
                              const char* english = nullptr, const char* chinese = nullptr,
                              const char* parent = nullptr) {
  DesignerControl row = Row<Field>(name, left, top, width, height, english, chinese, parent);
  row.slot = slot;
  return row;
}

// A row of a design table with the control the layout built from it.
struct BoundRow {
  const DesignerControl* row;
  QWidget* control;
};

// Builds a window from its design table: creates the controls in table order, names each (objectName =
// designer name, so tests and tools find it), places and sizes it, and gives it its English design text.
// Throws std::logic_error for a parent name that is not an earlier row. Returns the rows with their
// controls, for the caption writer.
std::vector<BoundRow> BuildDesignerLayout(QWidget& form, std::span<const DesignerControl> controls);

// Builds a window from several tables in turn, as one table in their order: a row's parent may be a
// row of an earlier table. The rows that name a field fill it in the owner given with their table;
// throws std::logic_error for a row whose owner is not of its kind.
class DesignerLayoutBuilder {
 public:
  explicit DesignerLayoutBuilder(QWidget& form) : form_(form) {}
  void Build(std::span<const DesignerControl> controls) { Build(controls, nullptr, nullptr); }
  template <typename Owner>
  void Build(std::span<const DesignerControl> controls, Owner& owner) {
    Build(controls, &kDesignerOwner<Owner>, &owner);
  }
  // Every row built so far with its control, in table order.
  const std::vector<BoundRow>& BoundRows() const { return bound_; }

 private:
  void Build(std::span<const DesignerControl> controls, const void* ownerKind, void* owner);

  QWidget& form_;
  std::map<std::string, QWidget*> made_;
  std::vector<BoundRow> bound_;
};

// The caption writer: gives every caption row (IsCaption) its text in a language (1 Chinese, else
// English) and leaves a control that shows it already alone, so a refresh that writes the captions
// again repaints nothing.
void WriteCaptions(std::span<const BoundRow> rows, int language);
// The same for a window built from the table, its controls found by their names.
void ApplyDesignerTexts(QWidget& form, std::span<const DesignerControl> controls, int language);

// The control of the window with that designer name, as kind T; throws std::logic_error when there is
// none of that kind. Windows reach their controls through their bound fields; this is for the tests and
// tools, which find a control by name as a user-level tool does.
template <typename T>
T& FindControl(QWidget& form, const char* name) {
  for (QWidget* widget : form.findChildren<QWidget*>(QString::fromUtf8(name))) {
    if (auto* typed = dynamic_cast<T*>(widget)) return *typed;
  }
  throw std::logic_error(std::string("no control named ") + name);
}

}  // namespace astrovane::forms
