#pragma once
#include <QBrush>
#include <QFont>
#include <QGroupBox>
#include <QString>

#include "forms/AstrovaneControlColors.h"
#include "forms/Color.h"

namespace astrovane::forms {

// Draws a one-unit frame round its child controls and cuts its header into the top line. Children sit at
// absolute positions measured from the group box's own top-left corner; disabling the group box
// disables them. The header is the QGroupBox title, so assistive tools read it as the group's name.
class GroupBox : public QGroupBox, public AstrovaneControlColors<GroupBox> {
 public:
  // Where the header strip starts and the header text starts, from the left edge.
  static constexpr int HeaderStripLeft = 8;
  static constexpr int HeaderTextLeft = 12;

  explicit GroupBox(QWidget* parent = nullptr);

  QString Header() const { return title(); }
  // Sets the header text and redraws.
  void SetHeader(const QString& header);

  // Re-applies the header and frame colour for the current enabled state, then redraws.
  void UpdateColors();

  // What fills the space behind the header text: the nearest own BackColor (this group box, then its
  // parents that take part in the control interface) that is not fully transparent, else nothing.
  QBrush HeaderStripBrush() const;

  // The header's font: the group box's family and size at normal weight and style.
  QFont HeaderFont() const;
  // The widest header text whose strip (4 units either side) still ends inside the right frame line.
  int HeaderTextRoom() const { return width() - 1 - (HeaderTextLeft + 4); }

  QSize minimumSizeHint() const override { return QSize(0, 0); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor lineColor_;
};

}  // namespace astrovane::forms
