/*
 * Builds the table from ordinary child widgets: a frame paints border and background and holds a
 * header strip above a scroll area with the rows. Data flows one way, from columns_ and items_
 * through RebuildColumns and RebuildRows, which delete the old cells and make new ones instead of
 * updating them. A change of items_ starts this through CollectionChanged unless updating_ is set;
 * EndUpdate, UpdateColors and Rebuild start it regardless. LayoutParts places only the frame,
 * header and scroll area, so a resize leaves the cells alone.
 */
#include "forms/ListView.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {
namespace {

const QColor kGridLine(0xA0, 0xA0, 0xA0);
const QColor kHeaderBack(0xFF, 0xFF, 0xFF);
const QColor kHeaderText(0x00, 0x00, 0x00);

// One cell: a label with its text cut to the width (an ellipsis at the end); the whole text stays
// the label's accessible name and tool tip.
QLabel* MakeCell(QWidget* parent, const QString& text, const QColor& color, const QRect& geometry,
                 int leftInset) {
  auto* cell = new QLabel(parent);
  cell->setObjectName(QStringLiteral("cell"));
  cell->setGeometry(geometry);
  cell->setContentsMargins(leftInset + ListView::CellMargin, 0, ListView::CellMargin, 0);
  cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Plain text keeps QLabel from detecting markup in a cell's text and rendering it as rich text.
  cell->setTextFormat(Qt::PlainText);
  cell->setAutoFillBackground(false);
  QPalette palette = cell->palette();
  AstrovaneControlStyle::SetInAllGroups(palette, {QPalette::WindowText}, color);
  cell->setPalette(palette);
  // The same insets as the contents margins: a cell 100 wide with leftInset 1 has 100 - 1 - 16 =
  // 83 units for text. With no room left the label stays empty.
  const int room = geometry.width() - leftInset - 2 * ListView::CellMargin;
  // The label stores the shortened text, measured with the font it has now; a later change of font
  // or width needs a new cell.
  cell->setText(room > 0 ? QFontMetrics(cell->font()).elidedText(text, Qt::ElideRight, room) : QString());
  cell->setAccessibleName(text);
  return cell;
}

// A header cell: white, a grey line at the left (not for the first column) and underneath.
class HeaderCell : public QWidget {
 public:
  HeaderCell(QWidget* parent, bool first) : QWidget(parent), first_(first) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), kHeaderBack);
    AstrovaneControlStyle::DrawFrame(painter, rect(), QBrush(kGridLine),
                                     first_ ? Qt::Edges(Qt::BottomEdge) : Qt::BottomEdge | Qt::LeftEdge);
  }

 private:
  bool first_;
};

// A row: a plain strip in the row background; the cells sit on it.
class Row : public QWidget {
 public:
  Row(QWidget* parent, const QBrush& back) : QWidget(parent), back_(back) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // With a fully transparent colour nothing is painted, so the frame's background shows through.
    if (back_.color().alpha() == 0) return;
    QPainter painter(this);
    painter.fillRect(rect(), back_);
  }

 private:
  QBrush back_;
};


}  // namespace

// The border around the whole table and the background behind the rows.
class ListView::Frame : public QWidget {
 public:
  explicit Frame(QWidget* parent) : QWidget(parent) {}
  void SetBackground(const QBrush& back) {
    back_ = back;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The fill stops one unit short of each side, where the border is drawn.
    if (back_.color().alpha() != 0) painter.fillRect(rect().adjusted(1, 1, -1, -1), back_);
    AstrovaneControlStyle::DrawFrame(painter, rect(), kGridLine);
  }

 private:
  QBrush back_;
};

QString ListViewItem::ToString() const {
  QString text = Text;
  for (const QString& sub : SubItems) text += QStringLiteral("    ") + sub;
  return text;
}

ListView::ListView(QWidget* parent) : QWidget(parent), AstrovaneControlColors(Color::Black()) {
  AstrovaneControlStyle::InitializeControl(*this);
  // Subscribed before the parts below exist, which works because the handler runs only when items_
  // changes.
  items_.CollectionChanged.Add([this](const CollectionChangedEventArgs<ListViewItem>&) {
    if (updating_) return;
    // Columns has no notification of its own, so its pending changes are picked up here along with
    // the items.
    RebuildColumns();
    RebuildRows();
  });

  frame_ = new Frame(this);
  frame_->setObjectName(QStringLiteral("frame"));
  header_ = new QWidget(frame_);
  header_->setObjectName(QStringLiteral("header"));
  header_->setAutoFillBackground(true);
  QPalette headerPalette = header_->palette();
  headerPalette.setColor(QPalette::Window, kHeaderBack);
  header_->setPalette(headerPalette);

  scroll_ = new QScrollArea(frame_);
  scroll_->setObjectName(QStringLiteral("scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The panel follows the viewport's width and is at least as tall as its rows need, so the
  // vertical bar appears once they no longer fit.
  scroll_->setWidgetResizable(true);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);

  // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
  rowsPanel_ = new QWidget;
  rowsPanel_->setObjectName(QStringLiteral("rows"));
  rowsLayout_ = new QVBoxLayout(rowsPanel_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  // The stretch takes the spare height, keeping a few rows at the top. It must stay the last
  // layout item, so rows are inserted before it.
  rowsLayout_->addStretch(1);
  scroll_->setWidget(rowsPanel_);
  // setWidget turns the panel's own fill on; the frame paints the background behind the rows.
  rowsPanel_->setAutoFillBackground(false);

  LayoutParts();
  UpdateColors();
}

void ListView::EndUpdate() {
  updating_ = false;
  Rebuild();
}

void ListView::Rebuild() {
  RebuildColumns();
  RebuildRows();
}

// Rows and cells take their colours when they are built, so new colours need a rebuild as well as
// a new frame background.
void ListView::UpdateColors() {
  frame_->SetBackground(AstrovaneControlStyle::BackgroundBrush(BackColor(), isEnabled(), false));
  Rebuild();
}

// Skips the stretch, which has no widget. The result is a separate list, so RebuildRows can delete
// the rows while walking it, although each deletion also shortens the layout.
std::vector<QWidget*> ListView::Rows() const {
  std::vector<QWidget*> rows;
  for (int i = 0; i < rowsLayout_->count(); ++i) {
    if (QWidget* row = rowsLayout_->itemAt(i)->widget()) rows.push_back(row);
  }
  return rows;
}

// At ratio 1.5 a Width of 150 gives 100. The outer minimum catches widths that round to 0: 1 at
// ratio 3 is 0.33, rounded to 0, returned as 1. A ratio that is not positive counts as 1.
int ListView::ColumnWidth(const ColumnHeader& column) const {
  double ratio = devicePixelRatioF();
  if (!(ratio > 0)) ratio = 1.0;
  return std::max(1, static_cast<int>(std::lround(std::max(column.Width, 1) / ratio)));
}

void ListView::RebuildColumns() {
  // Direct children only: each header cell deletes its own label, so a recursive search would list
  // labels that are already gone when their turn comes.
  for (QWidget* cell : header_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete cell;
  int x = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const int width = ColumnWidth(columns_[i]);
    auto* cell = new HeaderCell(header_, i == 0);
    cell->setObjectName(QStringLiteral("columnHeader"));
    cell->setGeometry(x, 0, width, HeaderHeight);
    // The text stays clear of the left line and of the line underneath.
    MakeCell(cell, columns_[i].Text, kHeaderText, QRect(0, 0, width, HeaderHeight - 1), i == 0 ? 0 : 1);
    // A child added to a parent that is already visible stays hidden until shown. The label was
    // made before this call, so it appears with its cell.
    cell->show();
    x += width;
  }
}

void ListView::RebuildRows() {
  for (QWidget* row : Rows()) delete row;
  int index = 0;
  // Three items go in at 0, 1 and 2, which pushes the stretch to 3.
  for (const ListViewItem& item : items_) rowsLayout_->insertWidget(index++, BuildRow(item));
}

QWidget* ListView::BuildRow(const ListViewItem& item) {
  const bool enabled = isEnabled();
  auto* row = new Row(rowsPanel_, AstrovaneControlStyle::BackgroundBrush(BackColor(), enabled, false));
  row->setObjectName(QStringLiteral("row"));
  row->setFixedHeight(RowHeight);
  const QColor text = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled).color();
  int x = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const int width = ColumnWidth(columns_[i]);
    // Stays empty when the item has fewer texts than there are columns: with three columns and one
    // sub-item the third cell is blank. Sub-items beyond the last column are not shown.
    QString cellText;
    if (i == 0) {
      cellText = item.Text;
    } else if (i - 1 < item.SubItems.size()) {
      cellText = item.SubItems[i - 1];
    }
    MakeCell(row, cellText, text, QRect(x, 0, width, RowHeight), 0);
    x += width;
  }
  return row;
}

void ListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutParts();
}

// Leaves one unit for the border on each side. At 300 by 200 the header is 298 by 24 at (1, 1),
// and the scroll area starts at y 25 with height 200 - 2 - 24 = 174, ending just above the bottom
// line. The lower limits keep a tiny control from producing negative sizes.
void ListView::LayoutParts() {
  frame_->setGeometry(rect());
  const int inner = std::max(width() - 2, 0);
  header_->setGeometry(1, 1, inner, HeaderHeight);
  scroll_->setGeometry(1, 1 + HeaderHeight, inner, std::max(height() - 2 - HeaderHeight, 0));
}

}  // namespace astrovane::forms
