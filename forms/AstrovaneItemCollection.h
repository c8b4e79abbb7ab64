#pragma once
#include <initializer_list>
#include <string_view>
#include <vector>

#include <QString>
#include <QVariant>

#include "forms/ObservableCollection.h"

namespace astrovane::forms {

// The items of a combo box: values of any kind, shown by their text form (QVariant::toString).
// Text items are QStrings; ItemText makes one from UTF-8.
class AstrovaneItemCollection : public ObservableCollection<QVariant> {
 public:
  static QVariant ItemText(std::string_view utf8) {
    return QVariant(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }

  // Appends the items in order, each exactly as one Add (one set of notifications per item).
  void AddRange(const std::vector<QVariant>& items) {
    for (const QVariant& item : items) Add(item);
  }
  void AddRange(std::initializer_list<QVariant> items) {
    for (const QVariant& item : items) Add(item);
  }
};

}  // namespace astrovane::forms
