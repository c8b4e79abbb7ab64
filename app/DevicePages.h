#pragma once
// Which device pages of the main window are given, and the panels they hold.
#include <array>
#include <functional>

#include <QPointer>

#include "app/WindowTexts.h"
#include "forms/Form.h"

namespace astrovane::app {

// What the page rules need of the window that shows the pages (the main window's tab control).
class DevicePageHost {
 public:
  virtual ~DevicePageHost() = default;
  virtual void SetPageEnabled(MainPage page, bool enabled) = 0;
  virtual bool IsPageEnabled(MainPage page) const = 0;
  // Places the panel as the page's content; the page's widget becomes its Qt parent.
  virtual void PlacePanel(MainPage page, forms::Form& panel) = 0;
  virtual void RemovePanel(MainPage page, forms::Form& panel) = 0;
  virtual MainPage SelectedPage() const = 0;
  // Selects the page and raises the selection event.
  virtual void SelectPage(MainPage page) = 0;
  virtual void RebuildTabs() = 0;
};

// The device panels of the main window's pages. The slots are class-wide, one main window at a time
// uses them; a closing window empties them (DisposeAll), so a restarted window starts clean and no
// panel of an old window, nor the relay it carries, keeps running.
class DevicePages {
 public:
  using Factory = std::function<forms::Form*()>;

  explicit DevicePages(DevicePageHost& host);
  ~DevicePages();
  DevicePages(const DevicePages&) = delete;
  DevicePages& operator=(const DevicePages&) = delete;

  // Mount and Dome: the page is given, its panel is made at the first selection. Focuser/Rotator and
  // Filter Wheel: the panel is made at once (it carries its device's relay). false withdraws the page
  // and disposes its panel; a withdrawn page that was showing hands the view back to Main.
  void SetTabEnabled(MainPage page, bool enabled);
  // The selection of a page: its panel is made and shown when the device is usable (connected or
  // being reconnected) and the page enabled; otherwise the Main page is selected.
  void ShowPanel(MainPage page);
  // Disposes every device panel and clears the slots.
  void DisposeAll();

  // The panel in the page's slot while it is not disposed, else null.
  static forms::Form* Panel(MainPage page);
  // The class that makes a page's panel (the empty page panel until the device's own panel exists).
  static void SetPanelFactory(MainPage page, Factory factory);
  // The device whose link a page shows.
  static CommunicationDevice DeviceOf(MainPage page);
  static bool IsDeviceUsable(MainPage page);

 private:
  static QPointer<forms::Form>& Slot(MainPage page);
  void CreatePanel(MainPage page);
  void DisposeTabPanel(MainPage page);

  DevicePageHost& host_;
};

}  // namespace astrovane::app
