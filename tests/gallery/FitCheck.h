#pragma once
#include <vector>

#include <QFont>
#include <QString>

class QWidget;

namespace astrovane::gallery {

// A text that its control cannot show whole.
struct CutText {
  QString control;   // the designer name, and which header, column or item of it
  QString text;
  double needed;     // device-independent units
  double available;
  // A caption that holds the user's text and shortens it with an ellipsis, as it is made to: listed,
  // never a fault.
  bool shortened = false;
};

// A name as long as a user plausibly gives one (12 characters), for the text boxes that hold names.
QString LongName();
// The text a user-editable box is measured with: a box that holds a name at least LongName() long; a
// masked box's mask, and a numeric text, with every digit the widest digit of the font and the wider
// sign; any other text as it is. A read-only box is measured at its own text.
QString LongPlausibleText(const QString& text, const QString& mask, bool name, const QFont& font);

// Every text of the window's controls (buttons, labels, check boxes, radio buttons, group titles, tab
// headers, list-view columns and cells, combo-box items, text boxes and masked boxes) that does not fit
// the area its control draws it in, measured with the control's font as the control lays it out.
// Hidden controls count: their texts show when the window changes state. Tab headers are measured
// bold, as any of them can be the selected one. Text boxes the user can edit are measured at a long
// plausible value (LongPlausibleText). A shown caption whose text ends less than kCaptionGap before
// the shown control that follows it on its line is listed as "<caption> (gap to <neighbour>)".
std::vector<CutText> FindCutTexts(QWidget& window);

}  // namespace astrovane::gallery
