/*
 * Puts together the main window: a tab control with five pages, the first holding the Main panel
 * and the other four belonging to the devices. The device pages are run by pages_, which works
 * back on this window through the host methods at the end; enabling a device's page and selecting
 * it both go that way. The layout and the pages must exist before anything else in the constructor
 * uses them. Closing asks the Main panel first, and the device panels are disposed once it has
 * agreed or a restart overrides its refusal.
 */
#include "app/MasterForm.h"

#include <QResizeEvent>

#include "app/WindowTexts.h"
#include "core/ProgramState.h"
#include "core/link/LinkState.h"
#include "forms/DesignerLayout.h"
#include "forms/WindowHelpers.h"

namespace astrovane::app {
namespace {

constexpr int kWidth = 874;
constexpr int kHeight = 505;

// Indexed by page number. The Main page has no icon, so entry 0 is null and SetupTabs starts its
// loop at 1.
constexpr const char* kIcons[5] = {nullptr, "Torvel110-HR.ico", "Velsant Dome.ico",
                                   "Velsant Focuser with Rotator.ico", "Velsant Filter Wheel.ico"};
// A device without a case of its own lands on the Mount page, so a new device with its own page
// needs a case here.
MainPage PageOf(CommunicationDevice device) {
  switch (device) {
    case CommunicationDevice::Dome:
      return MainPage::Dome;
    case CommunicationDevice::Focuser:
      return MainPage::FocuserRotator;
    case CommunicationDevice::FilterWheel:
      return MainPage::FilterWheel;
    default:
      return MainPage::Mount;
  }
}

}  // namespace

const forms::DesignerControl MasterForm::kLayout[] = {
    forms::Row<&MasterForm::tabControl1_>("tabControl1", 0, 0, kWidth, kHeight),
};

// pages_ receives this window while tabControl1_ is still null and the page pointers are empty, so
// its constructor must not call back into the host methods.
MasterForm::MasterForm(const std::atomic<bool>* closingWithoutQuestion) : pages_(*this) {
  forms::DesignerLayoutBuilder(*this).Build(kLayout, *this);
  for (int i = 0; i < 5; ++i) {
    tabPages_[i] = std::make_shared<forms::TabPage>(
        QString::fromStdString(texts::PageText(static_cast<MainPage>(i), 0)));
  }
  SetClientSize(kWidth, kHeight);
  SetMinimumSize(kWidth, kHeight);
  setObjectName(QStringLiteral("MasterForm"));
  SetText(QStringLiteral("Velsant Astrovane"));
  AddFormClosing([this](forms::Form&, forms::FormClosingEventArgs& e) { MasterForm_FormClosing(e); });

  SetupTabs();
  ApplyTabTexts();
  ApplyTheme();

  auto* panel = new MainPanel(this, closingWithoutQuestion);
  mainPanel_ = panel;
  panel->SetFormBorderStyle(forms::FormBorderStyle::None);
  Page(MainPage::Main).SetContent(*panel);
  tabControl1_->UpdateTabs();
  SetText(panel->Text());

  // A device can be connected before the window exists, so the pages start from the state found
  // now.
  SetMountTabEnabled(Fundamentals::MountConnected.load());
  SetDomeTabEnabled(Fundamentals::DomeConnected.load());
  SetFocuserRotatorTabEnabled(Fundamentals::IsConnected(CommunicationDevice::Focuser));
  SetFilterWheelTabEnabled(Fundamentals::FilterWheelConnected.load());
}

MasterForm::~MasterForm() {
  // The handler goes first, so a tab change during the teardown cannot reach ShowPanel.
  tabControl1_->SelectedIndexChanged.Remove(selectionToken_);
  pages_.DisposeAll();
  if (mainPanel_) {
    if (!mainPanel_->IsDisposed()) mainPanel_->RaiseFormClosed();
    Page(MainPage::Main).RemoveContent(*mainPanel_);
    // A page that is not shown keeps no parent for its content.
    if (!mainPanel_->parent()) delete mainPanel_.data();
  }
}

void MasterForm::SetupTabs() {
  if (tabControl1_->ItemSize().Width != 160 || tabControl1_->ItemSize().Height != 80) {
    tabControl1_->SetItemSize(160, 80);
  }
  tabControl1_->SetHeaderFontSize(14);
  for (int i = 1; i < 5; ++i) {
    const forms::Picture icon = Fundamentals::LoadPicture(kIcons[i]);
    if (!icon.IsNull()) tabPages_[i]->SetImage(icon);
  }
  // A second call adds neither the pages nor another handler: the pages are added only when the
  // Main page is absent, and the old handler is removed before the new one is attached.
  bool hasMain = false;
  for (const auto& page : tabControl1_->TabPages()) hasMain |= page == tabPages_[0];
  if (!hasMain) {
    for (const auto& page : tabPages_) tabControl1_->TabPages().Add(page);
  }
  tabControl1_->SelectedIndexChanged.Remove(selectionToken_);
  selectionToken_ = tabControl1_->SelectedIndexChanged.Add(
      [this](forms::TabControl&, const forms::EventArgs&) { tabControl1_SelectedIndexChanged(); });
  tabControl1_->SelectTab(tabPages_[0].get(), true);
}

void MasterForm::ApplyTabTexts() {
  const int language = Fundamentals::LanguageIndex.load();
  for (int i = 0; i < 5; ++i) {
    tabPages_[i]->SetText(QString::fromStdString(texts::PageText(static_cast<MainPage>(i), language)));
  }
  tabControl1_->UpdateTabs();
  tabControl1_->update();
}

void MasterForm::ApplyTheme() {
  forms::ApplyFormTheme(*this);
  tabControl1_->SetForeColor(Fundamentals::ProgramForeColor());
  tabControl1_->SetBackColor(Fundamentals::ProgramBackColor());
  for (const auto& page : tabPages_) {
    page->SetForeColor(Fundamentals::ProgramForeColor());
    page->SetBackColor(Fundamentals::ProgramBackColor());
  }
  tabControl1_->UpdateTabs();
}

void MasterForm::SetTabEnabled(CommunicationDevice device, bool enabled) { pages_.SetTabEnabled(PageOf(device), enabled); }

void MasterForm::resizeEvent(QResizeEvent* event) {
  forms::Form::resizeEvent(event);
  if (tabControl1_) tabControl1_->setGeometry(0, 0, width(), height());
}

void MasterForm::tabControl1_SelectedIndexChanged() {
  const MainPage page = SelectedPage();
  if (page != MainPage::Main) pages_.ShowPanel(page);
}

void MasterForm::MasterForm_FormClosing(forms::FormClosingEventArgs& e) {
  if (!mainPanel_) return;
  const bool cancelled = mainPanel_->RaiseFormClosing();
  // RestartRequested wins over a refusal: with both set the closing goes on, otherwise the window
  // stays open and nothing has been disposed.
  if (cancelled && !Fundamentals::RestartRequested.load()) {
    e.Cancel = true;
    return;
  }
  // The Main tab has asked already; its closing ends with its FormClosed clean-up.
  mainPanel_->RaiseFormClosed();
  // Device panels end with their window, so their relays do not outlive it.
  pages_.DisposeAll();
}

// ---------------------------------------------------------------- pages

void MasterForm::SetPageEnabled(MainPage page, bool enabled) { Page(page).SetEnabled(enabled); }

// The cast needs MainPage to run from 0 to 4 in the order of tabPages_.
bool MasterForm::IsPageEnabled(MainPage page) const { return tabPages_[static_cast<int>(page)]->Enabled(); }

void MasterForm::PlacePanel(MainPage page, forms::Form& panel) { Page(page).SetContent(panel); }

void MasterForm::RemovePanel(MainPage page, forms::Form& panel) { Page(page).RemoveContent(panel); }

// Falls back to Main when no page matches the selected tab, which the selection handler treats as
// nothing to show.
MainPage MasterForm::SelectedPage() const {
  const auto& selected = tabControl1_->SelectedTab();
  for (int i = 0; i < 5; ++i)
    if (selected == tabPages_[i]) return static_cast<MainPage>(i);
  return MainPage::Main;
}

void MasterForm::SelectPage(MainPage page) { tabControl1_->SelectTab(tabPages_[static_cast<int>(page)].get(), true); }

void MasterForm::RebuildTabs() {
  tabControl1_->UpdateTabs();
  tabControl1_->update();
}

}  // namespace astrovane::app
