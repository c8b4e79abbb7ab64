#include "tests/gallery/FitCheck.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ChoiceButtonLook.h"
#include "forms/ComboBox.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/RadioButton.h"
#include "forms/TabControl.h"

namespace astrovane::gallery {
namespace {

// Layout widths carry fractions at scales other than 1; a text may touch its area's edge.
constexpr double kTolerance = 0.01;

// The nearest designer name: the widget's own, else its parent's with the kind of part.
QString NameOf(const QWidget& widget, const char* part) {
  if (!widget.objectName().isEmpty()) return widget.objectName();
  for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
    if (!parent->objectName().isEmpty()) return parent->objectName() + QLatin1Char(' ') + QLatin1String(part);
  }
  return QLatin1String(part);
}

class Checker {
 public:
  void Width(const QString& control, const QString& text, const QFont& font, double room) {
    if (text.trimmed().isEmpty()) return;
    const QFontMetricsF metrics(font);
    double needed = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) needed = std::max(needed, metrics.horizontalAdvance(line));
    if (needed > room + kTolerance) cut_.push_back(CutText{control, text, needed, room});
  }

  // A text of several lines also needs their height (reported in the same fields).
  void Lines(const QString& control, const QString& text, const QFont& font, double height) {
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    if (lines < 2) return;
    const QFontMetricsF metrics(font);
    const double needed = metrics.lineSpacing() * (lines - 1) + metrics.height();
    if (needed > height + kTolerance) cut_.push_back(CutText{control + QStringLiteral(" (height)"), text, needed, height});
  }

  void Wrapped(const QString& control, const QString& text, const QFont& font, const QRect& area) {
    if (text.trimmed().isEmpty()) return;
    const QFontMetricsF metrics(font);
    // A word longer than the width is cut, and the lines must fit the height.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
      Width(control, word, font, area.width());
    }
    const QRectF laid = metrics.boundingRect(QRectF(0, 0, area.width(), 1e6), Qt::TextWordWrap, text);
    if (laid.height() > area.height() + kTolerance) {
      cut_.push_back(CutText{control + QStringLiteral(" (height)"), text, laid.height(), double(area.height())});
    }
  }

  std::vector<CutText> Take() { return std::move(cut_); }

 private:
  std::vector<CutText> cut_;
};

void CheckButton(Checker& check, const forms::Button& button) {
  if (button.ShowsPicture()) return;
  const QRect area = button.TextArea();
  check.Width(button.objectName(), button.GetText(), button.font(), area.width());
  check.Lines(button.objectName(), button.GetText(), button.font(), area.height());
}

void CheckLabel(Checker& check, const forms::Label& label) {
  const QString name = NameOf(label, "label");
  const QString text = label.GetText();
  const QRect area = label.contentsRect();
  if (label.wordWrap()) {
    check.Wrapped(name, text, label.font(), area);
    return;
  }
  check.Width(name, text, label.font(), area.width());
  check.Lines(name, text, label.font(), area.height());
}

void CheckChoice(Checker& check, const QAbstractButton& button) {
  check.Width(button.objectName(), button.text(), button.font(), forms::ChoiceButtonLook::TextArea(button).width());
}

void CheckGroupBox(Checker& check, const forms::GroupBox& group) {
  check.Width(group.objectName(), group.Header(), group.HeaderFont(), group.HeaderTextRoom());
}

void CheckTabControl(Checker& check, const forms::TabControl& tabs) {
  int visible = 0;
  for (const auto& page : tabs.TabPages()) visible += page->Visible() ? 1 : 0;
  const int width = tabs.GetTabWidth(visible);
  const QFont font = forms::TabHeader::HeaderFont(tabs.HeaderFontSize(), true);
  for (const auto& page : tabs.TabPages()) {
    if (!page->Visible()) continue;
    const int room = forms::TabHeader::TextRoom(width, tabs.ItemSize().Height, !page->Image().isNull());
    check.Width(NameOf(tabs, "tabs") + QStringLiteral(" header"), page->Text(), font, room);
  }
}

void CheckComboBox(Checker& check, const forms::ComboBox& combo) {
  const int room = combo.TextArea().width();
  for (int i = 0; i < combo.Items().Count(); ++i) {
    check.Width(combo.objectName() + QStringLiteral(" item %1").arg(i), combo.Items()[i].toString(), combo.font(), room);
  }
}

// The list view cuts its cells with an ellipsis and keeps the whole text as the cell's accessible name.
void CheckListView(Checker& check, const forms::ListView& list) {
  for (const QLabel* cell : list.findChildren<QLabel*>(QStringLiteral("cell"))) {
    const bool header = cell->parentWidget() && cell->parentWidget()->objectName() == QLatin1String("columnHeader");
    check.Width(list.objectName() + (header ? QStringLiteral(" column") : QStringLiteral(" cell")),
                cell->accessibleName(), cell->font(), cell->contentsRect().width());
  }
}

}  // namespace

std::vector<CutText> FindCutTexts(QWidget& window) {
  Checker check;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (auto* button = dynamic_cast<forms::Button*>(widget)) {
      CheckButton(check, *button);
    } else if (auto* label = dynamic_cast<forms::Label*>(widget)) {
      CheckLabel(check, *label);
    } else if (auto* box = dynamic_cast<forms::CheckBox*>(widget)) {
      CheckChoice(check, *box);
    } else if (auto* radio = dynamic_cast<forms::RadioButton*>(widget)) {
      CheckChoice(check, *radio);
    } else if (auto* group = dynamic_cast<forms::GroupBox*>(widget)) {
      CheckGroupBox(check, *group);
    } else if (auto* tabs = dynamic_cast<forms::TabControl*>(widget)) {
      CheckTabControl(check, *tabs);
    } else if (auto* combo = dynamic_cast<forms::ComboBox*>(widget)) {
      CheckComboBox(check, *combo);
    } else if (auto* list = dynamic_cast<forms::ListView*>(widget)) {
      CheckListView(check, *list);
    }
  }
  return check.Take();
}

}  // namespace astrovane::gallery
