#pragma once
#include <vector>

#include <QString>

class QWidget;

namespace astrovane::gallery {

// A text that its control cannot show whole.
struct CutText {
  QString control;   // the designer name, and which header, column or item of it
  QString text;
  double needed;     // device-independent units
  double available;
};

// Every text of the window's controls (buttons, labels, check boxes, radio buttons, group titles, tab
// headers, list-view columns and cells, combo-box items) that does not fit the area its control draws
// it in, measured with the control's font as the control lays it out. Hidden controls count: their
// texts show when the window changes state. Tab headers are measured bold, as any of them can be the
// selected one.
std::vector<CutText> FindCutTexts(QWidget& window);

}  // namespace astrovane::gallery
