#include "forms/ComboBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <QWheelEvent>

#include "forms/AstrovaneControlStyle.h"

namespace astrovane::forms {
namespace {

// Inner spacing between the frame and the text, and the room the arrow takes at the right.
constexpr int kPadLeft = 4;
constexpr int kPadTop = 2;
constexpr int kPadRight = 4;
constexpr int kPadBottom = 2;
constexpr int kArrowWidth = 10;
constexpr int kArrowGap = 4;

class SyncScope {
 public:
  explicit SyncScope(int& depth) : depth_(depth) { ++depth_; }
  ~SyncScope() { --depth_; }
  SyncScope(const SyncScope&) = delete;
  SyncScope& operator=(const SyncScope&) = delete;

 private:
  int& depth_;
};

// The open list's frame, drawn over the list window's edge: Qt's own frame takes its colour from the
// list's background and vanishes on black, so the list would run into the text below it.
class PopupFrame : public QWidget {
 public:
  explicit PopupFrame(QWidget& popup) : QWidget(&popup) {
    setObjectName(QStringLiteral("popupFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    Follow();
  }
  void SetBrush(const QBrush& brush) {
    brush_ = brush;
    update();
  }
  // Covers the whole list window, above the list itself.
  void Follow() {
    setGeometry(parentWidget()->rect());
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    AstrovaneControlStyle::DrawFrame(painter, rect(), brush_);
  }

 private:
  QBrush brush_;
};

}  // namespace

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), AstrovaneControlColors(Color::Black()) {
  AstrovaneControlStyle::InitializeControl(*this);
  setEditable(false);
  items_.CollectionChanged.Add([this](const CollectionChangedEventArgs<QVariant>& e) { OnItemsChanged(e); });
  viewIndexWatch_ = connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { OnViewIndexChanged(index); });
  AstrovaneControlStyle::HookEnabledChanged(*this, [this] { UpdateColors(); });
  UpdateColors();
}

ComboBox::~ComboBox() {
  // QComboBox outlives our members while it is torn down; nothing of it may reach them then.
  disconnect(viewIndexWatch_);
  if (watchedPopup_ != nullptr) watchedPopup_->removeEventFilter(this);
}

void ComboBox::SetSelectedIndex(int index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  ChangeSelection(index);
}

QVariant ComboBox::SelectedItem() const { return selectedIndex_ < 0 ? QVariant() : items_[selectedIndex_]; }

void ComboBox::SetSelectedItem(const QVariant& item) { ChangeSelection(items_.IndexOf(item)); }

QString ComboBox::SelectedText() const { return selectedIndex_ < 0 ? QString() : items_[selectedIndex_].toString(); }

void ComboBox::ChangeSelection(int index) {
  if (index == selectedIndex_) return;
  selectedIndex_ = index;
  ShowSelectionInView();
  SelectedIndexChanged.Raise(*this, EventArgs{});
}

void ComboBox::ShowSelectionInView() {
  SyncScope scope(syncing_);
  QComboBox::setCurrentIndex(selectedIndex_);
  update();
}

void ComboBox::OnViewIndexChanged(int index) {
  // Qt's own moves (selecting the first item added, the neighbour of a removed one) are undone by
  // the item handler; what arrives here otherwise is the user's choice.
  if (syncing_ > 0) return;
  if (index == selectedIndex_) return;
  selectedIndex_ = index;
  update();
  SelectedIndexChanged.Raise(*this, EventArgs{});
}

void ComboBox::OnItemsChanged(const CollectionChangedEventArgs<QVariant>& e) {
  bool lost = false;
  {
    SyncScope scope(syncing_);
    switch (e.action) {
      case CollectionChangeAction::Add: {
        int at = e.newIndex;
        for (const QVariant& item : e.newItems) insertItem(at++, item.toString());
        if (selectedIndex_ >= e.newIndex) selectedIndex_ += static_cast<int>(e.newItems.size());
        break;
      }
      case CollectionChangeAction::Remove: {
        const int count = static_cast<int>(e.oldItems.size());
        for (int i = 0; i < count; ++i) removeItem(e.oldIndex);
        if (selectedIndex_ >= e.oldIndex && selectedIndex_ < e.oldIndex + count) {
          selectedIndex_ = -1;
          lost = true;
        } else if (selectedIndex_ >= e.oldIndex + count) {
          selectedIndex_ -= count;
        }
        break;
      }
      case CollectionChangeAction::Replace:
        setItemText(e.newIndex, e.newItems.front().toString());
        if (selectedIndex_ == e.newIndex) {
          selectedIndex_ = -1;
          lost = true;
        }
        break;
      case CollectionChangeAction::Move: {
        removeItem(e.oldIndex);
        insertItem(e.newIndex, e.newItems.front().toString());
        if (selectedIndex_ == e.oldIndex) {
          selectedIndex_ = e.newIndex;
        } else if (selectedIndex_ >= 0) {
          int shifted = selectedIndex_;
          if (e.oldIndex < shifted) --shifted;
          if (e.newIndex <= shifted) ++shifted;
          selectedIndex_ = shifted;
        }
        break;
      }
      case CollectionChangeAction::Reset:
        clear();
        if (selectedIndex_ != -1) {
          selectedIndex_ = -1;
          lost = true;
        }
        break;
    }
  }
  ShowSelectionInView();
  if (lost) SelectedIndexChanged.Raise(*this, EventArgs{});
}

void ComboBox::UpdateColors() {
  const bool enabled = isEnabled();
  const QColor text = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled).color();
  QColor back = AstrovaneControlStyle::BackgroundBrush(BackColor(), enabled, false).color();
  // The open list is a window of its own and needs a solid background even when ours is clear.
  if (back.alpha() == 0) back = AstrovaneControlStyle::ToBrush(Color::Black()).color();
  QPalette listPalette = view()->palette();
  AstrovaneControlStyle::SetInAllGroups(listPalette, {QPalette::Base, QPalette::Window}, back);
  AstrovaneControlStyle::SetInAllGroups(
      listPalette, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}, text);
  AstrovaneControlStyle::SetInAllGroups(listPalette, {QPalette::Highlight},
                                        AstrovaneControlStyle::DisabledBackColor.ToQColor());
  view()->setPalette(listPalette);
  view()->window()->setPalette(listPalette);
  if (popupFrame_) static_cast<PopupFrame*>(popupFrame_.data())->SetBrush(AstrovaneControlStyle::FrameBrush(enabled));
  update();
}

void ComboBox::showPopup() {
  if (!droppedDown_) {
    droppedDown_ = true;
    DropDown.Raise(*this, EventArgs{});
  }
  QWidget* popup = view()->window();
  if (popup != watchedPopup_) {
    if (watchedPopup_ != nullptr) watchedPopup_->removeEventFilter(this);
    watchedPopup_ = popup;
    popup->installEventFilter(this);
    if (!popupFrame_ || popupFrame_->parentWidget() != popup) {
      auto* frame = new PopupFrame(*popup);
      frame->SetBrush(AstrovaneControlStyle::FrameBrush(isEnabled()));
      popupFrame_ = frame;
    }
  }
  QComboBox::showPopup();
  // Qt opens no list without items (or when a DropDown handler disabled us): the drop-down is over.
  if (!popup->isVisible()) EndDropDown();
}

void ComboBox::hidePopup() {
  QComboBox::hidePopup();
  EndDropDown();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  // The list can also close without hidePopup (the window deactivates, the popup is closed by Qt).
  if (watched == watchedPopup_ && event->type() == QEvent::Hide) EndDropDown();
  if (watched == watchedPopup_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    if (popupFrame_) static_cast<PopupFrame*>(popupFrame_.data())->Follow();
  }
  return QComboBox::eventFilter(watched, event);
}

void ComboBox::EndDropDown() {
  if (!droppedDown_) return;
  droppedDown_ = false;
  DropDownClosed.Raise(*this, EventArgs{});
}

void ComboBox::wheelEvent(QWheelEvent* event) {
  // Scrolling past a closed list must not change a setting that goes straight to a device.
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QComboBox::wheelEvent(event);
}

QRect ComboBox::InnerArea() const {
  return rect().adjusted(1 + kPadLeft, 1 + kPadTop, -(1 + kPadRight), -(1 + kPadBottom));
}

QRect ComboBox::TextArea() const {
  // Left of the arrow, which takes the right end of the inner area, and a gap.
  QRect area = InnerArea();
  area.setRight(area.right() + 1 - kArrowWidth - kArrowGap);
  return area;
}

void ComboBox::paintEvent(QPaintEvent*) {
  const bool enabled = isEnabled();
  QPainter painter(this);
  const QRect all = rect();

  const QBrush back = AstrovaneControlStyle::BackgroundBrush(BackColor(), enabled, false);
  if (back.color().alpha() != 0) painter.fillRect(all, back);

  AstrovaneControlStyle::DrawFrame(painter, all, AstrovaneControlStyle::FrameBrush(enabled));

  const QColor text = AstrovaneControlStyle::ForegroundBrush(ForeColor(), enabled).color();
  const QRect inner = InnerArea();

  // The arrow: a small filled triangle pointing down at the right end.
  const double arrowRight = inner.right() + 1;
  const double arrowLeft = arrowRight - kArrowWidth;
  const double middle = all.height() / 2.0;
  QPolygonF arrow;
  arrow << QPointF(arrowLeft, middle - kArrowWidth / 4.0) << QPointF(arrowRight, middle - kArrowWidth / 4.0)
        << QPointF((arrowLeft + arrowRight) / 2.0, middle + kArrowWidth / 4.0);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(text);
  painter.drawPolygon(arrow);
  painter.setRenderHint(QPainter::Antialiasing, false);

  const QRect textRect = TextArea();
  if (textRect.width() > 0) {
    painter.setFont(font());
    painter.setPen(text);
    const QString shown = fontMetrics().elidedText(SelectedText(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }

  if (hasFocus()) {
    QPen focus(text, 1, Qt::DotLine);
    painter.setPen(focus);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(all.adjusted(2, 2, -3, -3));
  }
}

}  // namespace astrovane::forms
