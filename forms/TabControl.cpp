#include "forms/TabControl.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QFontMetrics>
#include <QPainter>

#include "forms/AstrovaneControlStyle.h"
#include "forms/DrawnPictures.h"

namespace astrovane::forms {
namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
// Inside a header: the frame line, then 4 units of inner spacing; a text without icon keeps another
// 4 units from that on each side.
constexpr int kHeaderBorder = 1;
constexpr int kHeaderPadding = 4;
constexpr int kTextMargin = 4;
// Between a header's icon and its text: the icons fill their square to the edge, and a text that
// starts right there reads as touching it.
constexpr int kIconTextGap = 4;

// The framed area below the headers: the background colour and a one-unit line around it.
class PageArea : public QWidget {
 public:
  explicit PageArea(QWidget* parent) : QWidget(parent) {}
  void SetBrushes(const QBrush& back, const QBrush& line) {
    back_ = back;
    line_ = line;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect all = rect();
    if (back_.color().alpha() != 0) painter.fillRect(all, back_);
    AstrovaneControlStyle::DrawFrame(painter, all, line_);
  }

 private:
  QBrush back_;
  QBrush line_;
};

int HeaderPixelSize(double size) {
  const double rounded = std::nearbyint(size);
  if (!(rounded >= 1)) return 1;
  return rounded > 4096 ? 4096 : static_cast<int>(rounded);
}

}  // namespace

// ---- TabPage

void TabPage::SetContent(QWidget& control) {
  content_ = &control;
  Changed.Raise(*this, EventArgs{});
}

void TabPage::RemoveContent(QWidget& control) {
  if (content_ != &control) return;
  content_ = nullptr;
  Changed.Raise(*this, EventArgs{});
}

std::shared_ptr<TabPage> TabPageCollection::Find(const TabPage* page) const {
  for (const auto& candidate : *this) {
    if (candidate.get() == page) return candidate;
  }
  return nullptr;
}

void TabPageCollection::ValidateItem(const std::shared_ptr<TabPage>& page) const {
  if (!page) throw std::invalid_argument("A tab page collection holds no null page.");
}

// ---- TabHeader

TabHeader::TabHeader(TabControl& owner, std::shared_ptr<TabPage> page, bool selected, int width, int height,
                     double fontSize)
    : QAbstractButton(owner.strip_), page_(std::move(page)), selected_(selected) {
  setObjectName(page_->Text());
  setText(page_->Text());
  setAccessibleName(page_->Text());
  setFixedSize(width, height);
  setEnabled(page_->Enabled());
  // Reached by the Tab key; a click selects the page without leaving a focus mark on the header.
  setFocusPolicy(Qt::TabFocus);
  setFont(HeaderFont(fontSize, selected_));
  const TabPage* target = page_.get();
  TabControl* control = &owner;
  connect(this, &QAbstractButton::clicked, this, [control, target] { control->OnTabHeaderClick(target); });
}

int TabHeader::IconSize(int headerHeight) { return std::clamp(headerHeight - 8, 16, 32); }

QFont TabHeader::HeaderFont(double fontSize, bool selected) {
  QFont font = AstrovaneControlStyle::DefaultFont(HeaderPixelSize(fontSize));
  font.setWeight(selected ? QFont::Bold : QFont::Normal);
  return font;
}

int TabHeader::TextRoom(int headerWidth, int headerHeight, bool withImage) {
  const int inner = headerWidth - 2 * (kHeaderBorder + kHeaderPadding);
  if (!withImage) return std::max(inner - 2 * kTextMargin, 0);
  const int s = IconSize(headerHeight);
  return std::max(std::min(std::max(headerWidth - s - 16, 1), inner - s - kIconTextGap), 0);
}

void TabHeader::paintEvent(QPaintEvent*) {
  const TabPage& page = *page_;
  const int w = width();
  const int h = height();
  QPainter painter(this);
  painter.setOpacity(page.Enabled() ? 1.0 : 0.5);

  painter.fillRect(rect(), AstrovaneControlStyle::ToBrush(page.BackColor()));
  // The frame's bottom line lies one unit lower, on the page area's top line, so only three sides
  // are drawn here.
  const QBrush line = selected_ ? QBrush(kWhite) : AstrovaneControlStyle::ForegroundBrush(page.ForeColor(), page.Enabled());
  AstrovaneControlStyle::DrawFrame(painter, rect(), line, Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge);

  // The inner area: inside the line and the spacing, from the top line to the page area's line.
  const QRect inner(kHeaderBorder + kHeaderPadding, kHeaderBorder, w - 2 * (kHeaderBorder + kHeaderPadding),
                    h - kHeaderBorder);
  if (inner.width() <= 0 || inner.height() <= 0) return;
  const QColor text = AstrovaneControlStyle::ForegroundBrush(page.ForeColor(), page.Enabled()).color();
  const QFontMetrics metrics(font());
  painter.setFont(font());
  painter.setPen(text);

  if (page.Image().IsNull()) {
    const QRect textRect = inner.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (textRect.width() <= 0) return;
    const QString shown = metrics.elidedText(page.Text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
  } else {
    const int s = IconSize(h);
    const int room = TextRoom(w, h, true);
    const QString shown = room > 0 ? metrics.elidedText(page.Text(), Qt::ElideRight, room) : QString();
    const int textWidth = shown.isEmpty() ? 0 : std::min(metrics.horizontalAdvance(shown), room);
    const int gap = textWidth > 0 ? kIconTextGap : 0;
    const int groupLeft = inner.left() + (inner.width() - (s + gap + textWidth)) / 2;
    const double middle = inner.top() + inner.height() / 2.0;
    PaintPicture(painter, QRectF(groupLeft, std::floor(middle - s / 2.0), s, s), page.Image());
    if (textWidth > 0) {
      painter.drawText(QRect(groupLeft + s + gap, inner.top(), textWidth, inner.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
  }

  if (hasFocus()) {
    painter.setOpacity(1.0);
    painter.setPen(QPen(text, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(3, 3, -4, -5));
  }
}

// ---- TabControl

void TabControl::OnTabHeaderClick(const TabPage* page) {
  // A click leaves no focus mark of its own, but a header that holds the focus hands it to the clicked
  // one: a mark left behind would sit on a page that is not shown.
  for (TabHeader* header : headers_) {
    if (!header->hasFocus() || header->Page().get() == page) continue;
    for (TabHeader* clicked : headers_)
      if (clicked->Page().get() == page) clicked->setFocus(Qt::MouseFocusReason);
    break;
  }
  SelectTab(page, true);
}

TabControl::TabControl(QWidget* parent) : QWidget(parent) {
  AstrovaneControlStyle::InitializeControl(*this);
  // Drawing order: the page area, the headers over it, the selection bar over both.
  pageFrame_ = new PageArea(this);
  pageFrame_->setObjectName(QStringLiteral("pageFrame"));
  pageHost_ = new QWidget(pageFrame_);
  pageHost_->setObjectName(QStringLiteral("pageHost"));
  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("headerStrip"));
  selectionBar_ = new QWidget(this);
  selectionBar_->setObjectName(QStringLiteral("selectionBar"));
  selectionBar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  selectionBar_->setAutoFillBackground(true);
  QPalette barPalette = selectionBar_->palette();
  AstrovaneControlStyle::SetInAllGroups(barPalette, {QPalette::Window}, kWhite);
  selectionBar_->setPalette(barPalette);
  selectionBar_->hide();

  pages_.CollectionChanged.Add(
      [this](const CollectionChangedEventArgs<std::shared_ptr<TabPage>>& e) { OnTabPagesChanged(e); });
  LayoutParts();
  UpdateColors();
}

TabControl::~TabControl() {
  for (const auto& page : pages_) {
    auto found = pageSubscriptions_.find(page.get());
    if (found != pageSubscriptions_.end()) page->Changed.Remove(found->second);
  }
  // The contents belong to whoever made them, not to us.
  DetachShownContent();
}

void TabControl::SetItemSize(std::int32_t maxWidth, std::int32_t height) {
  if (itemSize_.Width == maxWidth && itemSize_.Height == height) return;
  itemSize_ = Size{maxWidth, height};
  UpdateTabs();
}

void TabControl::SetHeaderFontSize(double size) {
  if (std::fabs(size - headerFontSize_) < 0.1) return;
  headerFontSize_ = size;
  UpdateTabs();
}

void TabControl::SetForeColor(const Color& color) {
  foreColor_ = color;
  UpdateColors();
  UpdateTabs();
}

void TabControl::SetBackColor(const Color& color) {
  backColor_ = color;
  UpdateColors();
  UpdateTabs();
}

void TabControl::UpdateColors() {
  static_cast<PageArea*>(pageFrame_)
      ->SetBrushes(AstrovaneControlStyle::ToBrush(backColor_), AstrovaneControlStyle::ForegroundBrush(foreColor_, isEnabled()));
  update();
}

int TabControl::GetTabWidth(int visibleCount) const {
  const int maximum = itemSize_.Width;
  if (visibleCount <= 0) return maximum;
  const int available = width();
  if (available <= 0) return maximum;
  const int share = available / visibleCount;
  if (share <= 0) return maximum;
  return std::min(share, maximum);
}

void TabControl::UpdateTabs() {
  // The old headers go only after the new ones exist (so a focused header can hand its focus to
  // its successor), and are deleted later: this may run inside the click of one of them.
  std::vector<TabHeader*> old;
  old.swap(headers_);
  const TabPage* focusedPage = nullptr;
  for (TabHeader* header : old) {
    if (header->hasFocus()) focusedPage = header->Page().get();
  }

  UpdateColors();

  std::shared_ptr<TabPage> chosen;
  if (selected_ && pages_.Contains(selected_) && selected_->Visible() && selected_->Enabled()) {
    chosen = selected_;
  } else {
    for (const auto& page : pages_) {
      if (page->Visible() && page->Enabled()) {
        chosen = page;
        break;
      }
    }
  }

  int visible = 0;
  for (const auto& page : pages_) visible += page->Visible() ? 1 : 0;
  const int width = GetTabWidth(visible);
  stripHeight_ = visible > 0 ? itemSize_.Height : 0;
  LayoutParts();

  int chosenIndex = -1;
  int index = 0;
  for (const auto& page : pages_) {
    if (!page->Visible()) continue;
    auto* header = new TabHeader(*this, page, page == chosen, width, itemSize_.Height, headerFontSize_);
    header->move(index * width, 0);
    header->show();
    if (focusedPage != nullptr && page.get() == focusedPage && header->isEnabled()) header->setFocus(Qt::OtherFocusReason);
    headers_.push_back(header);
    if (page == chosen) chosenIndex = index;
    ++index;
  }
  for (TabHeader* header : old) {
    header->setObjectName(QString());  // so that a search by page text finds only the new one
    header->hide();
    header->deleteLater();
  }

  const bool changed = chosen != selected_;
  selected_ = chosen;
  PlaceSelectionBar(chosenIndex, width);
  ShowSelectedContent();
  if (changed) SelectedIndexChanged.Raise(*this, EventArgs{});
}

void TabControl::SelectTab(const TabPage* page, bool raiseEvent) {
  if (page != nullptr) {
    std::shared_ptr<TabPage> found = pages_.Find(page);
    if (!found || !found->Visible() || !found->Enabled()) return;
    if (found == selected_) return;
    selected_ = std::move(found);
  } else {
    selected_.reset();
  }
  UpdateTabs();
  if (raiseEvent) SelectedIndexChanged.Raise(*this, EventArgs{});
}

void TabControl::PlaceSelectionBar(int index, int width) {
  if (index >= 0 && selected_ && width > 0) {
    selectionBar_->setGeometry(index * width, stripHeight_ - 3, width, SelectionBarHeight);
    selectionBar_->show();
    selectionBar_->raise();
  } else {
    selectionBar_->hide();
  }
}

void TabControl::DetachShownContent() {
  if (shownContent_) {
    shownContent_->hide();
    shownContent_->setParent(nullptr);
  }
  shownContent_ = nullptr;
}

void TabControl::ShowSelectedContent() {
  QWidget* wanted = selected_ ? selected_->Content() : nullptr;
  if (shownContent_ != wanted) DetachShownContent();
  if (wanted == nullptr) return;
  if (wanted->parentWidget() != pageHost_) wanted->setParent(pageHost_);
  wanted->move(0, 0);
  wanted->show();
  shownContent_ = wanted;
}

void TabControl::OnTabPagesChanged(const CollectionChangedEventArgs<std::shared_ptr<TabPage>>& e) {
  for (const auto& page : e.oldItems) {
    auto found = pageSubscriptions_.find(page.get());
    if (found == pageSubscriptions_.end() || pages_.Contains(page)) continue;
    page->Changed.Remove(found->second);
    pageSubscriptions_.erase(found);
  }
  for (const auto& page : e.newItems) {
    if (pageSubscriptions_.count(page.get()) != 0) continue;  // the same page twice, or a move
    pageSubscriptions_[page.get()] = page->Changed.Add([this](TabPage& changed, const EventArgs&) { OnPageChanged(changed); });
  }
  UpdateTabs();
}

void TabControl::OnPageChanged(TabPage& page) {
  if (selected_.get() == &page) ShowSelectedContent();
}

void TabControl::LayoutParts() {
  const int w = width();
  const int h = height();
  strip_->setGeometry(0, 0, w, stripHeight_);
  pageFrame_->setGeometry(0, stripHeight_, w, std::max(h - stripHeight_, 0));
  pageHost_->setGeometry(1, 1, std::max(w - 2, 0), std::max(h - stripHeight_ - 2, 0));
}

void TabControl::paintEvent(QPaintEvent*) {
  const QBrush back = AstrovaneControlStyle::ToBrush(backColor_);
  if (back.color().alpha() == 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), back);
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateTabs();
}

void TabControl::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  UpdateTabs();
}

}  // namespace astrovane::forms
