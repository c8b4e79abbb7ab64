#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "forms/Color.h"
#include "forms/DrawnPictures.h"
#include "forms/Event.h"
#include "forms/IAstrovaneControl.h"
#include "forms/ObservableCollection.h"

namespace astrovane::forms {

// One page of a TabControl: a plain object, not a widget. Text, image, the two flags and the colours
// only store; whoever changes them calls TabControl::UpdateTabs afterwards. SetContent and
// RemoveContent raise Changed, which the tab control follows at once.
//
// The tab control never deletes a page's content: the code that made the content deletes it. While
// its page is not selected the content has no parent and is hidden.
class TabPage : public IAstrovaneControl {
 public:
  TabPage() = default;
  explicit TabPage(QString text) : text_(std::move(text)) {}
  TabPage(const TabPage&) = delete;
  TabPage& operator=(const TabPage&) = delete;

  const QString& Text() const { return text_; }
  void SetText(const QString& text) { text_ = text; }
  // The header icon; a null picture for none.
  const Picture& Image() const { return image_; }
  void SetImage(const Picture& image) { image_ = image; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  QWidget* Content() const { return content_; }
  // Makes the control the page's content (top-left corner of the page area, its own size).
  void SetContent(QWidget& control);
  // Clears the content only when it is this control.
  void RemoveContent(QWidget& control);

  Event<TabPage&, const EventArgs&> Changed;

  // ---- IAstrovaneControl (the colours are only stored)
  bool IsEnabled() const override { return enabled_; }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override { foreColor_ = color; }
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override { backColor_ = color; }

 private:
  QString text_;
  Picture image_;
  QPointer<QWidget> content_;
  bool enabled_ = true;
  bool visible_ = true;
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Black();
};

// The pages of a tab control, in header order. It holds no null page.
class TabPageCollection : public ObservableCollection<std::shared_ptr<TabPage>> {
 public:
  std::shared_ptr<TabPage> Find(const TabPage* page) const;

 protected:
  void ValidateItem(const std::shared_ptr<TabPage>& page) const override;
};

class TabControl;

// The header of one visible page, made anew by every TabControl::UpdateTabs. It is a button that
// carries the page's text (accessible name and object name) and draws the header frame, the icon
// and the text.
class TabHeader : public QAbstractButton {
 public:
  TabHeader(TabControl& owner, std::shared_ptr<TabPage> page, bool selected, int width, int height,
            double fontSize);

  const std::shared_ptr<TabPage>& Page() const { return page_; }
  bool IsSelectedHeader() const { return selected_; }
  // The icon's side: the header height less 8, within 16..32.
  static int IconSize(int headerHeight);
  // The header font: the default family at the size, bold for the selected header.
  static QFont HeaderFont(double fontSize, bool selected);
  // The width the text may take in a header of that size, with or without an icon.
  static int TextRoom(int headerWidth, int headerHeight, bool withImage);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<TabPage> page_;
  bool selected_;
};

// A strip of equal-width headers above a framed page area that shows the selected page's content.
// Hidden pages get no header; disabled pages get a dimmed header that cannot be clicked and are
// never selected. The selection is always a visible, enabled page, or none when there is no such
// page; SelectedIndexChanged follows every change of it, on the UI thread.
class TabControl : public QWidget, public IAstrovaneControl {
 public:
  static constexpr int SelectionBarHeight = 4;

  explicit TabControl(QWidget* parent = nullptr);
  ~TabControl() override;

  TabPageCollection& TabPages() { return pages_; }
  const TabPageCollection& TabPages() const { return pages_; }
  const std::shared_ptr<TabPage>& SelectedTab() const { return selected_; }

  // Selects a visible, enabled page of this control that is not selected yet, and raises
  // SelectedIndexChanged when asked; any other page is ignored. Null clears the selection, after
  // which the usual rule picks the first visible, enabled page again.
  void SelectTab(const TabPage* page, bool raiseEvent);
  // Settles the selection, rebuilds every header, places the selection bar and shows the selected
  // content; raises SelectedIndexChanged when the selection changed.
  void UpdateTabs();
  void UpdateColors();

  // Maximum header width and header height.
  Size ItemSize() const { return itemSize_; }
  void SetItemSize(std::int32_t maxWidth, std::int32_t height);
  double HeaderFontSize() const { return headerFontSize_; }
  void SetHeaderFontSize(double size);

  Event<TabControl&, const EventArgs&> SelectedIndexChanged;

  // ---- IAstrovaneControl
  bool IsEnabled() const override { return isEnabled(); }
  Color ForeColor() const override { return foreColor_; }
  void SetForeColor(const Color& color) override;
  Color BackColor() const override { return backColor_; }
  void SetBackColor(const Color& color) override;

  // The width of each header for n visible pages: the control's width shared out, at most the
  // maximum header width; the maximum when there is nothing to share.
  int GetTabWidth(int visibleCount) const;

  // The parts, for the gallery and tests.
  const std::vector<TabHeader*>& Headers() const { return headers_; }
  QWidget* SelectionBar() const { return selectionBar_; }
  QWidget* PageHost() const { return pageHost_; }
  QWidget* PageFrame() const { return pageFrame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  friend class TabHeader;

  void OnTabPagesChanged(const CollectionChangedEventArgs<std::shared_ptr<TabPage>>& e);
  void OnPageChanged(TabPage& page);
  void OnTabHeaderClick(const TabPage* page);
  void PlaceSelectionBar(int index, int width);
  void ShowSelectedContent();
  void LayoutParts();
  void DetachShownContent();

  TabPageCollection pages_;
  std::map<const TabPage*, EventToken> pageSubscriptions_;
  std::shared_ptr<TabPage> selected_;
  std::vector<TabHeader*> headers_;
  QPointer<QWidget> shownContent_;
  Size itemSize_{170, 40};
  double headerFontSize_ = 14;
  Color foreColor_ = Color::Red();
  Color backColor_ = Color::Black();
  int stripHeight_ = 0;
  QWidget* strip_ = nullptr;
  QWidget* pageFrame_ = nullptr;
  QWidget* pageHost_ = nullptr;
  QWidget* selectionBar_ = nullptr;
};

}  // namespace astrovane::forms
