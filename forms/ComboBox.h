#pragma once
#include <QComboBox>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include "forms/AstrovaneItemCollection.h"
#include "forms/AstrovaneControlColors.h"
#include "forms/Color.h"
#include "forms/Event.h"

namespace astrovane::forms {

// A drop-down list. Unlike a bare QComboBox it starts with nothing selected and stays so when items
// are added; it loses its selection when the selected item is removed or the list is cleared, and
// reports each change of the selected item (by the user or by code) once through SelectedIndexChanged.
// The items live in Items(); every change there shows at once.
class ComboBox : public QComboBox, public AstrovaneControlColors<ComboBox> {
 public:
  explicit ComboBox(QWidget* parent = nullptr);
  ~ComboBox() override;

  AstrovaneItemCollection& Items() { return items_; }
  const AstrovaneItemCollection& Items() const { return items_; }

  // -1 while nothing is selected.
  int SelectedIndex() const { return selectedIndex_; }
  // An index outside the items clears the selection.
  void SetSelectedIndex(int index);
  // Null while nothing is selected.
  QVariant SelectedItem() const;
  // Selects the first equal item; clears the selection when no item is equal.
  void SetSelectedItem(const QVariant& item);
  // The text form of the selected item; empty while nothing is selected.
  QString SelectedText() const;
  // Where the selected item's text is drawn: inside the frame and the padding, left of the arrow.
  QRect TextArea() const;

  bool DroppedDown() const { return droppedDown_; }

  Event<ComboBox&, const EventArgs&> SelectedIndexChanged;
  // Raised each time the list opens, before it shows, and each time it closes.
  Event<ComboBox&, const EventArgs&> DropDown;
  Event<ComboBox&, const EventArgs&> DropDownClosed;
  EventToken AddDropDown(Event<ComboBox&, const EventArgs&>::Handler handler) {
    return DropDown.Add(std::move(handler));
  }

  // Re-applies the text, background and frame colours for the current enabled state, then redraws.
  void UpdateColors();

  void showPopup() override;
  void hidePopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect InnerArea() const;
  void OnItemsChanged(const CollectionChangedEventArgs<QVariant>& e);
  void OnViewIndexChanged(int index);
  void ShowSelectionInView();
  void ChangeSelection(int index);
  void EndDropDown();

  AstrovaneItemCollection items_;
  int selectedIndex_ = -1;
  int syncing_ = 0;  // > 0 while we change the Qt list ourselves
  bool droppedDown_ = false;
  QObject* watchedPopup_ = nullptr;
  // The frame drawn over the open list's edge; a child of the list window, made when it first opens.
  QPointer<QWidget> popupFrame_;
  QMetaObject::Connection viewIndexWatch_;
};

}  // namespace astrovane::forms
