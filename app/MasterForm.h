#pragma once
#include <array>
#include <atomic>
#include <memory>

#include <QPointer>

#include "app/DevicePages.h"
#include "app/MainPanel.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/TabControl.h"

namespace astrovane::app {

// The main window: the Main page with the Main tab, and one page for each device while it is usable.
class MasterForm : public forms::Form, private DevicePageHost {
 public:
  // closingWithoutQuestion (may be null): the windowed program's flag, set while it closes the window
  // because it was told to stop; the Main tab then closes without asking.
  explicit MasterForm(const std::atomic<bool>* closingWithoutQuestion = nullptr);
  ~MasterForm() override;

  void SetMountTabEnabled(bool enabled) { pages_.SetTabEnabled(MainPage::Mount, enabled); }
  void SetDomeTabEnabled(bool enabled) { pages_.SetTabEnabled(MainPage::Dome, enabled); }
  void SetFocuserRotatorTabEnabled(bool enabled) { pages_.SetTabEnabled(MainPage::FocuserRotator, enabled); }
  void SetFilterWheelTabEnabled(bool enabled) { pages_.SetTabEnabled(MainPage::FilterWheel, enabled); }
  void SetTabEnabled(CommunicationDevice device, bool enabled);
  // The five page texts in the current language.
  void ApplyTabTexts();

  MainPanel* GetMainPanel() const { return mainPanel_; }
  forms::TabControl& Tabs() { return *tabControl1_; }
  forms::TabPage& Page(MainPage page) { return *tabPages_[static_cast<int>(page)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetupTabs();
  void ApplyTheme();
  void tabControl1_SelectedIndexChanged();
  void MasterForm_FormClosing(forms::FormClosingEventArgs& e);

  // ---- DevicePageHost
  void SetPageEnabled(MainPage page, bool enabled) override;
  bool IsPageEnabled(MainPage page) const override;
  void PlacePanel(MainPage page, forms::Form& panel) override;
  void RemovePanel(MainPage page, forms::Form& panel) override;
  MainPage SelectedPage() const override;
  void SelectPage(MainPage page) override;
  void RebuildTabs() override;

  static const forms::DesignerControl kLayout[];

  forms::TabControl* tabControl1_ = nullptr;
  std::array<std::shared_ptr<forms::TabPage>, 5> tabPages_;
  QPointer<MainPanel> mainPanel_;
  DevicePages pages_;
  forms::EventToken selectionToken_{};
};

}  // namespace astrovane::app
