#pragma once
#include <cstdint>
#include <vector>

#include <QString>
#include <QWidget>

#include "forms/AstrovaneControlColors.h"
#include "forms/Color.h"
#include "forms/ObservableCollection.h"

class QScrollArea;
class QVBoxLayout;

namespace astrovane::forms {

// Title and width of one list-view column. The width is in device pixels: the owner scales it for the
// screen's DPI, and the list view takes it back to Qt's device-independent units by its pixel ratio, so
// the scaling happens once. Widths below 1 show as 1.
struct ColumnHeader {
  QString Text;
  std::int32_t Width = 0;
};

// The cell texts of one row: Text is the first cell, SubItems[k] cell k + 1.
struct ListViewItem {
  QString Text;
  std::vector<QString> SubItems;

  ListViewItem() = default;
  explicit ListViewItem(QString text) : Text(std::move(text)) {}

  // The cells joined by four blanks.
  QString ToString() const;

  friend bool operator==(const ListViewItem&, const ListViewItem&) = default;
};

// A read-only table: a white header row with the column titles and one row per item below it,
// scrolling vertically. No selection, sorting, editing or events. Changes of Items rebuild the table
// at once (or once at EndUpdate); changes of Columns or of the items' texts show at the next rebuild.
// Every header cell and every cell is a label carrying its own text.
class ListView : public QWidget, public AstrovaneControlColors<ListView> {
 public:
  static constexpr int HeaderHeight = 24;
  static constexpr int RowHeight = 24;
  static constexpr int CellMargin = 8;

  explicit ListView(QWidget* parent = nullptr);

  std::vector<ColumnHeader>& Columns() { return columns_; }
  const std::vector<ColumnHeader>& Columns() const { return columns_; }
  ObservableCollection<ListViewItem>& Items() { return items_; }
  const ObservableCollection<ListViewItem>& Items() const { return items_; }

  // Bracket a refill of Items: the table is rebuilt once, at EndUpdate (always, also when nothing
  // changed). Call EndUpdate also when the refill fails.
  void BeginUpdate() { updating_ = true; }
  void EndUpdate();
  bool IsUpdating() const { return updating_; }

  // Throws away the header cells and rows and builds them again from Columns and Items.
  void Rebuild();
  // Re-applies the frame's colours for the current enabled state and rebuilds.
  void UpdateColors();

  // The parts, for the gallery and tests: the header strip, and the rows in order.
  QWidget* HeaderStrip() const { return header_; }
  std::vector<QWidget*> Rows() const;
  // A column's width in device-independent units at the list view's current pixel ratio, at least 1.
  int ColumnWidth(const ColumnHeader& column) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Frame;

  void RebuildColumns();
  void RebuildRows();
  QWidget* BuildRow(const ListViewItem& item);
  void LayoutParts();

  std::vector<ColumnHeader> columns_;
  ObservableCollection<ListViewItem> items_;
  bool updating_ = false;
  Frame* frame_ = nullptr;
  QWidget* header_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* rowsPanel_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
};

}  // namespace astrovane::forms
