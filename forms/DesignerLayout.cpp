#include "forms/DesignerLayout.h"

#include <map>

namespace astrovane::forms {

void BuildDesignerLayout(QWidget& form, std::span<const DesignerControl> controls) {
  std::map<std::string, QWidget*> made;
  for (const DesignerControl& row : controls) {
    QWidget* parent = &form;
    if (row.parent && *row.parent) {
      auto found = made.find(row.parent);
      if (found == made.end()) {
        throw std::logic_error(std::string("designer parent ") + row.parent + " of " + row.name + " is not built yet");
      }
      parent = found->second;
    }
    QWidget* control = row.create(parent);
    control->setObjectName(QString::fromUtf8(row.name));
    control->setGeometry(row.left, row.top, row.width, row.height);
    if (row.english) row.setText(*control, QString::fromUtf8(row.english));
    made[row.name] = control;
  }
}

void ApplyDesignerTexts(QWidget& form, std::span<const DesignerControl> controls, int language) {
  for (const DesignerControl& row : controls) {
    const char* text = language == 1 && row.chinese ? row.chinese : row.english;
    if (!text) continue;
    QWidget* control = form.findChild<QWidget*>(QString::fromUtf8(row.name));
    if (control) row.setText(*control, QString::fromUtf8(text));
  }
}

}  // namespace astrovane::forms
