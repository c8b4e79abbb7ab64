/*
 * Finds texts in a window that do not fit their controls, and captions that stand too close to the
 * control on their right. FindCutTexts walks the window's descendants and hands each known control
 * to a function for its kind, which works out the text, the font and the room. Those functions
 * pass their figures to one Checker, which measures and gathers the entries returned at the end.
 * Editable boxes are measured with a longer plausible text, not just their present one. The window
 * must be shown first, since the gap check skips controls that are not visible.
 */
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
#include "forms/DesignerLayout.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/ListView.h"
#include "forms/MaskedTextBox.h"
#include "forms/RadioButton.h"
#include "forms/TabControl.h"
#include "forms/TextBox.h"

namespace astrovane::gallery {
namespace {

// Layout widths carry fractions at scales other than 1; a text may touch its area's edge.
constexpr double kTolerance = 0.01;

// The nearest designer name: the widget's own, else its parent's with the kind of part.
QString NameOf(const QWidget& widget, const char* part) {
  if (!widget.objectName().isEmpty()) return widget.objectName();
  // Climbs until an ancestor has a name, so an unnamed label inside "panel1" is reported as
  // "panel1 label". With no named ancestor, the part alone is returned.
  for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
    if (!parent->objectName().isEmpty()) return parent->objectName() + QLatin1Char(' ') + QLatin1String(part);
  }
  return QLatin1String(part);
}

// Gathers the findings of one run in the order they are made. Its methods add an entry only when a
// text fails, except Add, which takes an entry already judged.
class Checker {
 public:
  void Width(const QString& control, const QString& text, const QFont& font, double room) {
    if (text.trimmed().isEmpty()) return;
    const QFontMetricsF metrics(font);
    double needed = 0;
    // The widest line decides: lines of 40 and 70 units need 70, so room for 60 gives one entry,
    // not one for each line.
    for (const QString& line : text.split(QLatin1Char('\n'))) needed = std::max(needed, metrics.horizontalAdvance(line));
    if (needed > room + kTolerance) cut_.push_back(CutText{control, text, needed, room});
  }

  // A text of several lines also needs their height (reported in the same fields).
  void Lines(const QString& control, const QString& text, const QFont& font, double height) {
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // A single line is never checked for height, only for width.
    if (lines < 2) return;
    const QFontMetricsF metrics(font);
    // Line spacing counts between lines and the last line adds its own height. With a spacing of
    // 16 and a height of 15, two lines need 31.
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
    // The rectangle is made practically endless in height, so the result is the height the wrapped
    // text really takes and not one limited by the control.
    const QRectF laid = metrics.boundingRect(QRectF(0, 0, area.width(), 1e6), Qt::TextWordWrap, text);
    if (laid.height() > area.height() + kTolerance) {
      cut_.push_back(CutText{control + QStringLiteral(" (height)"), text, laid.height(), double(area.height())});
    }
  }

  // A caption made to shorten the user's text: listed when it does, as information.
  void Shortened(const QString& control, const QString& text, const QString& shown, const QFont& font, double room) {
    // The control's own shown text decides, not a measurement here: any difference from the full
    // text means it was shortened. The flag set below keeps such entries apart from real cuts.
    if (shown == text) return;
    CutText cut{control, text, QFontMetricsF(font).horizontalAdvance(text), room};
    cut.shortened = true;
    cut_.push_back(cut);
  }

  void Add(CutText cut) { cut_.push_back(std::move(cut)); }

  // Moves the list out, so call it once, after the last check.
  std::vector<CutText> Take() { return std::move(cut_); }

 private:
  std::vector<CutText> cut_;
};

void CheckButton(Checker& check, const forms::Button& button) {
  if (button.ShowsPicture()) return;
  const QRect area = button.TextArea();
  // A button that shortens its caption gets only the informative entry; the width check would
  // report the same text as cut.
  if (button.ElidesText()) {
    check.Shortened(button.objectName(), button.GetText(), button.ShownText(), button.font(), area.width());
    return;
  }
  check.Width(button.objectName(), button.GetText(), button.font(), area.width());
  check.Lines(button.objectName(), button.GetText(), button.font(), area.height());
}

void CheckLabel(Checker& check, const forms::Label& label) {
  const QString name = NameOf(label, "label");
  const QString text = label.GetText();
  const QRect area = label.contentsRect();
  // Wrapping is tested first, because a wrapped text may be wider than the label as a whole and
  // only its words and total height matter.
  if (label.wordWrap()) {
    check.Wrapped(name, text, label.font(), area);
    return;
  }
  if (label.ElidesText()) {
    check.Shortened(name, text, label.ShownText(), label.font(), area.width());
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
  // The width of a tab depends on how many are visible, so they are counted before any header is
  // measured.
  for (const auto& page : tabs.TabPages()) visible += page->Visible() ? 1 : 0;
  const int width = tabs.GetTabWidth(visible);
  const QFont font = forms::TabHeader::HeaderFont(tabs.HeaderFontSize(), true);
  for (const auto& page : tabs.TabPages()) {
    if (!page->Visible()) continue;
    // A page with an image has less room for its text, so the room is worked out page by page.
    const int room = forms::TabHeader::TextRoom(width, tabs.ItemSize().Height, !page->Image().IsNull());
    check.Width(NameOf(tabs, "tabs") + QStringLiteral(" header"), page->Text(), font, room);
  }
}

void CheckComboBox(Checker& check, const forms::ComboBox& combo) {
  const int room = combo.TextArea().width();
  // Every item is measured, not just the selected one, since the user may pick any of them.
  for (int i = 0; i < combo.Items().Count(); ++i) {
    check.Width(combo.objectName() + QStringLiteral(" item %1").arg(i), combo.Items()[i].toString(), combo.font(), room);
  }
}

// The list view cuts its cells with an ellipsis and keeps the whole text as the cell's accessible name.
void CheckListView(Checker& check, const forms::ListView& list) {
  for (const QLabel* cell : list.findChildren<QLabel*>(QStringLiteral("cell"))) {
    // Header and body cells share the name "cell"; only the parent's name tells them apart.
    const bool header = cell->parentWidget() && cell->parentWidget()->objectName() == QLatin1String("columnHeader");
    check.Width(list.objectName() + (header ? QStringLiteral(" column") : QStringLiteral(" cell")),
                cell->accessibleName(), cell->font(), cell->contentsRect().width());
  }
}

// Qt's line edit keeps 2 units beside its text inside the text margins.
constexpr int kLineEditInnerMargin = 2;

void CheckTextBox(Checker& check, const forms::TextBox& box) {
  const auto* masked = dynamic_cast<const forms::MaskedTextBox*>(&box);
  // The mask is used only in mask mode 1. A plain text box or another mode gives an empty mask,
  // and LongPlausibleText then goes by the text itself.
  const QString mask = masked && masked->MaskMode() == 1 ? masked->Mask() : QString();
  // A read-only box is measured with what it holds, since the user cannot type anything longer.
  const QString text =
      box.isReadOnly() ? box.GetText() : LongPlausibleText(box.GetText(), mask, box.HoldsUserText(), box.font());
  const QMargins margins = box.textMargins();
  // A box 100 wide with text margins of 3 on each side leaves 100 - 3 - 3 - 4 = 90.
  const double room = box.width() - margins.left() - margins.right() - 2 * kLineEditInnerMargin;
  check.Width(NameOf(box, "text box"), text, box.font(), room);
}

// Where a control's text begins and, for a caption, where it ends, in its parent's units.
double TextStart(const QWidget& widget) {
  const auto* label = dynamic_cast<const forms::Label*>(&widget);
  if (!label) return widget.x();
  const QRect area = label->contentsRect();
  const double width = QFontMetricsF(label->font()).horizontalAdvance(label->ShownText());
  const Qt::Alignment align = label->alignment();
  // QRect::right() is the last column inside the area, hence the 1. A label at x 10 with an area
  // from 0 to 99 and a text 40 wide starts at 10 + 99 + 1 - 40 = 70; centred, it starts at 40.
  if (align & Qt::AlignRight) return widget.x() + area.right() + 1 - width;
  if (align & Qt::AlignHCenter) return widget.x() + area.left() + (area.width() - width) / 2;
  return widget.x() + area.left();
}

double TextEnd(const forms::Label& label) {
  return TextStart(label) + QFontMetricsF(label.font()).horizontalAdvance(label.ShownText());
}

// A shown one-line caption and the nearest shown control that begins right of its start on its line.
void CheckGap(Checker& check, const forms::Label& label) {
  if (!label.isVisible() || label.wordWrap() || label.ShownText().trimmed().isEmpty() || !label.parentWidget()) return;
  if (label.ShownText().contains(QLatin1Char('\n'))) return;
  const double start = TextStart(label);
  const double end = TextEnd(label);
  const QWidget* nearest = nullptr;
  double nearestStart = 0;
  for (const QWidget* sibling : label.parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (sibling == &label || !sibling->isVisible()) continue;
    const QRect other = sibling->geometry();
    const QRect own = label.geometry();
    // Controls count as being on the same line when their vertical extents share at least one row.
    if (other.top() > own.bottom() || other.bottom() < own.top()) continue;
    const auto* otherLabel = dynamic_cast<const forms::Label*>(sibling);
    // An empty caption draws nothing, so it cannot crowd its neighbour.
    if (otherLabel && otherLabel->ShownText().trimmed().isEmpty()) continue;
    const double otherStart = TextStart(*sibling);
    // Compared with the caption's start and not its end, so a control the text runs into is still
    // found. If the text ends at 100 and the control starts at 96, the gap is -4.
    if (otherStart <= start) continue;
    if (!nearest || otherStart < nearestStart) {
      nearest = sibling;
      nearestStart = otherStart;
    }
  }
  if (!nearest) return;
  const double gap = nearestStart - end;
  if (gap + kTolerance < forms::kCaptionGap) {
    // The entry's fields are used differently here: the gap required stands as the width needed,
    // and the gap found as the room.
    check.Add(CutText{NameOf(label, "label") + QStringLiteral(" (gap to ") + NameOf(*nearest, "control") +
                          QLatin1Char(')'),
                      label.ShownText(), double(forms::kCaptionGap), gap});
  }
}

}  // namespace

QString LongName() { return QStringLiteral("Northeast-02"); }

QString LongPlausibleText(const QString& text, const QString& mask, bool name, const QFont& font) {
  // Length is compared in characters, so a name of 12 or more is kept even if LongName would be
  // wider in this font.
  if (name) return text.size() >= LongName().size() ? text : LongName();
  const QFontMetricsF metrics(font);
  // Digits may differ in width in a proportional font, so the widest stands in for all of them. On
  // a tie the earlier digit stays.
  QChar widestDigit = QLatin1Char('0');
  for (QChar digit : QStringLiteral("0123456789")) {
    if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widestDigit)) widestDigit = digit;
  }
  const QChar widestSign = metrics.horizontalAdvance(QLatin1Char('-')) > metrics.horizontalAdvance(QLatin1Char('+'))
                               ? QLatin1Char('-')
                               : QLatin1Char('+');
  if (!mask.isEmpty()) {
    // Only the digit and sign places are filled; other mask characters stay. If 8 is the widest
    // digit and + the widest sign, "#00.0" becomes "+88.8".
    QString filled = mask;
    for (QChar& c : filled) {
      if (c == QLatin1Char('0')) c = widestDigit;
      else if (c == QLatin1Char('#')) c = widestSign;
    }
    return filled;
  }
  // Digits with signs, separators and unit marks: a number, an angle, a time or an address.
  bool digits = false;
  // Both flags are needed: a lone "-" has no digit and "Type 3" has other letters, so neither is
  // widened. With 8 as the widest digit, "12h 30m" becomes "88h 88m".
  bool numeric = true;
  for (QChar c : text) {
    if (c.isDigit()) digits = true;
    else if (!QStringLiteral("+-.,:°’”' hms").contains(c)) numeric = false;
  }
  if (digits && numeric) {
    QString filled = text;
    for (QChar& c : filled) {
      if (c.isDigit()) c = widestDigit;
      else if (c == QLatin1Char('+') || c == QLatin1Char('-')) c = widestSign;
    }
    return filled;
  }
  return text;
}

std::vector<CutText> FindCutTexts(QWidget& window) {
  Checker check;
  // The search goes through all levels below the window but leaves out the window itself. The
  // first matching cast wins, so a class derived from another in this chain must be tested before
  // its base. Widgets of other kinds are passed over.
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (auto* button = dynamic_cast<forms::Button*>(widget)) {
      CheckButton(check, *button);
    } else if (auto* label = dynamic_cast<forms::Label*>(widget)) {
      CheckLabel(check, *label);
      CheckGap(check, *label);
    } else if (auto* textBox = dynamic_cast<forms::TextBox*>(widget)) {
      CheckTextBox(check, *textBox);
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
