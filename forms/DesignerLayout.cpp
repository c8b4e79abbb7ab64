/*
 * Turns tables of control rows into live widgets and later rewrites their captions in a chosen
 * language. Build makes each widget, records it by name for later rows to use as a parent, and
 * keeps row and widget paired. WriteCaptions walks such pairs, which come either from the builder
 * or from ApplyDesignerTexts, where they are found again by object name. The pairs point into the
 * caller's table, so that table must outlive them.
 */
#include "forms/DesignerLayout.h"

#include <map>

#include "core/Language.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/TextBox.h"

namespace astrovane::forms {
namespace {

ListView& ListOf(const DesignerControl& row, QWidget& control) {
  auto* list = dynamic_cast<ListView*>(&control);
  if (!list) throw std::logic_error(std::string("designer row ") + row.name + " has columns but is no list");
  return *list;
}

}  // namespace

// Passes no owner, so a row that binds a field throws here.
std::vector<BoundRow> BuildDesignerLayout(QWidget& form, std::span<const DesignerControl> controls) {
  DesignerLayoutBuilder layout(form);
  layout.Build(controls);
  return layout.BoundRows();
}

void SetWindowTitleText(QWidget& window, const QString& text) {
  if (auto* form = dynamic_cast<Form*>(&window)) form->SetText(text);
}

void ChangeWindowTitleText(QWidget& window, const QString& text) {
  auto* form = dynamic_cast<Form*>(&window);
  if (form && form->Text() != text) form->SetText(text);
}

void DesignerLayoutBuilder::Build(std::span<const DesignerControl> controls, const void* ownerKind, void* owner) {
  for (const DesignerControl& row : controls) {
    if (IsTitle(row)) {
      // A title row has a null create, so it must leave the loop before row.create is reached.
      if (row.english) row.setText(form_, QString::fromUtf8(row.english));
      bound_.push_back(BoundRow{&row, &form_});
      continue;
    }
    // Checked before anything is made, so a wrong owner never receives a control.
    if (row.bind && row.owner != ownerKind) {
      throw std::logic_error(std::string("designer row ") + row.name + " is built without its owner");
    }
    QWidget* parent = &form_;
    if (row.parent && *row.parent) {
      // Finds only rows already built, by this call or an earlier one on the same builder, so a
      // parent must precede its children.
      auto found = made_.find(row.parent);
      if (found == made_.end()) {
        throw std::logic_error(std::string("designer parent ") + row.parent + " of " + row.name + " is not built yet");
      }
      parent = found->second;
    }
    QWidget* control = row.create(parent);
    control->setObjectName(QString::fromUtf8(row.name));
    // Relative to the parent: a row at 12, 20 in a group box at 100, 50 of the form lands at 112,
    // 70.
    control->setGeometry(row.left, row.top, row.width, row.height);
    if (row.userText) {
      if (auto* label = dynamic_cast<Label*>(control)) {
        label->SetElidesText(true);
      } else if (auto* button = dynamic_cast<Button*>(control)) {
        button->SetElidesText(true);
      } else if (auto* box = dynamic_cast<TextBox*>(control)) {
        box->SetHoldsUserText(true);
      } else {
        throw std::logic_error(std::string("designer row ") + row.name +
                               " holds user text but is no label, button or text box");
      }
    }
    // With neither text the control is left as it was created.
    if (const char* design = row.designText ? row.designText : row.english) row.setText(*control, QString::fromUtf8(design));
    if (!row.columns.empty()) {
      ListView& list = ListOf(row, *control);
      for (const ColumnCaption& column : row.columns) {
        list.Columns().push_back(ColumnHeader{QString::fromUtf8(column.english), column.width});
      }
      list.Rebuild();
    }
    if (row.bind) row.bind(owner, row.slot, *control);
    // A repeated name replaces the earlier entry, so later children go into the newer control.
    made_[row.name] = control;
    bound_.push_back(BoundRow{&row, control});
  }
}

void WriteCaptions(std::span<const BoundRow> rows, int language) {
  for (const BoundRow& bound : rows) {
    const DesignerControl& row = *bound.row;
    if (!IsCaption(row) || !bound.control) continue;
    if (!row.columns.empty()) {
      ListView& list = ListOf(row, *bound.control);
      // Stops at the shorter of the two: with three captions and two columns, the third caption is
      // skipped.
      for (std::size_t i = 0; i < row.columns.size() && i < list.Columns().size(); ++i) {
        const ColumnCaption& column = row.columns[i];
        list.Columns()[i].Text = QString::fromUtf8(ByLanguage(IsChinese(language), column.english, column.chinese));
      }
      list.Rebuild();
      continue;
    }
    const QString text = QString::fromUtf8(ByLanguage(IsChinese(language), row.english, row.chinese));
    // changeText compares before writing; a row without it is written each time.
    if (row.changeText) {
      row.changeText(*bound.control, text);
    } else {
      row.setText(*bound.control, text);
    }
  }
}

void ApplyDesignerTexts(QWidget& form, std::span<const DesignerControl> controls, int language) {
  std::vector<BoundRow> rows;
  for (const DesignerControl& row : controls) {
    QWidget* control = IsTitle(row) ? &form : form.findChild<QWidget*>(QString::fromUtf8(row.name));
    // A row whose control isn't found is skipped without an error.
    if (control) rows.push_back(BoundRow{&row, control});
  }
  WriteCaptions(rows, language);
}

}  // namespace astrovane::forms
