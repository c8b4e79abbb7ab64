/*
 * Creates, shows and disposes the device panels of the main window, one slot to a page. Enabling a
 * page makes the panel at once for two of the pages and leaves it to the first ShowPanel for the
 * others; disabling it disposes the panel. The host places and removes panels and switches pages,
 * while this class decides when. The slots and factories are static, so they outlive a single
 * DevicePages object, and both its constructor and its destructor clear the slots.
 */
#include "app/DevicePages.h"

#include "core/FailureLog.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "forms/WindowLife.h"

namespace astrovane::app {
namespace {

// Indexed by the value of MainPage, so the order has to stay that of the enumeration.
constexpr const char* kPanelClass[5] = {"MainPanel", "MountPanel", "DomePanel", "FocuserRotatorPanel",
                                        "FilterWheelPanel"};

// A QPointer turns null when its object is deleted, so a panel that went away with its Qt parent
// reads as an empty slot and not as a dangling pointer.
std::array<QPointer<forms::Form>, 5>& Slots() {
  static std::array<QPointer<forms::Form>, 5> panels;
  return panels;
}

std::array<DevicePages::Factory, 5>& Factories() {
  static std::array<DevicePages::Factory, 5> factories;
  return factories;
}

bool IsDevicePage(MainPage page) { return page != MainPage::Main; }

}  // namespace

DevicePages::DevicePages(DevicePageHost& host) : host_(host) {
  // Panels an earlier window left behind would never be shown again: end them before this window starts.
  for (auto page : {MainPage::Mount, MainPage::Dome, MainPage::FocuserRotator, MainPage::FilterWheel}) {
    if (Slot(page)) {
      forms::Form* old = Slot(page);
      // Cleared before Dispose, so that code run by the disposal finds no panel in the slot.
      Slot(page) = nullptr;
      if (!old->IsDisposed()) old->Dispose();
      forms::ReleaseLater(old);
    }
  }
}

DevicePages::~DevicePages() { DisposeAll(); }

QPointer<forms::Form>& DevicePages::Slot(MainPage page) { return Slots()[static_cast<int>(page)]; }

forms::Form* DevicePages::Panel(MainPage page) {
  forms::Form* panel = Slots()[static_cast<int>(page)];
  // Slot returns whatever is stored, including a disposed panel; Panel hides such a one. Code that
  // wants to use a panel asks Panel, code that cleans up asks Slot.
  return panel && !panel->IsDisposed() ? panel : nullptr;
}

void DevicePages::SetPanelFactory(MainPage page, Factory factory) {
  Factories()[static_cast<int>(page)] = std::move(factory);
}

CommunicationDevice DevicePages::DeviceOf(MainPage page) {
  switch (page) {
    case MainPage::Dome:
      return CommunicationDevice::Dome;
    case MainPage::FocuserRotator:
      return CommunicationDevice::Focuser;
    case MainPage::FilterWheel:
      return CommunicationDevice::FilterWheel;
    default:
      return CommunicationDevice::Mount;
  }
}

bool DevicePages::IsDeviceUsable(MainPage page) {
  const auto device = DeviceOf(page);
  return Fundamentals::IsConnected(device) || Fundamentals::GetChannel(device).Recovering.load();
}

void DevicePages::CreatePanel(MainPage page) {
  if (Slot(page)) DisposeTabPanel(page);  // a disposed panel still in its slot
  const auto& factory = Factories()[static_cast<int>(page)];
  forms::Form* panel = factory ? factory() : new forms::Form();
  if (panel->objectName().isEmpty()) panel->setObjectName(QString::fromUtf8(kPanelClass[static_cast<int>(page)]));
  panel->SetFormBorderStyle(forms::FormBorderStyle::None);
  // The slot is filled before the host places the panel, so a call to Panel made during the
  // placing finds it and no second one is created.
  Slot(page) = panel;
  host_.PlacePanel(page, *panel);
}

void DevicePages::DisposeTabPanel(MainPage page) {
  forms::Form* panel = Slot(page);
  // The slot is emptied before the host and the clean-up run. If either leads back here for the
  // same page, that call finds null and returns, and the panel isn't disposed twice.
  Slot(page) = nullptr;
  if (!panel) return;
  try {
    host_.RemovePanel(page, *panel);
    // A panel has no window: its FormClosed clean-up runs directly.
    if (!panel->IsDisposed()) panel->Dispose();
    Fundamentals::ClearFailure("Device page removal");
  } catch (...) {
    Fundamentals::LogFailure("Device page removal");
    // The slot is cleared all the same.
  }
  // Out of its page now; freed once no handler of it can be running (it may have a message box open).
  panel->setParent(nullptr);
  forms::ReleaseLater(panel);
}

void DevicePages::SetTabEnabled(MainPage page, bool enabled) {
  if (!IsDevicePage(page)) return;
  host_.SetPageEnabled(page, enabled);
  const bool eager = page == MainPage::FocuserRotator || page == MainPage::FilterWheel;
  // Asking Panel makes a repeated enabling harmless: a live panel is kept, and a disposed one
  // counts as none and is replaced.
  if (enabled && eager && !Panel(page)) CreatePanel(page);
  if (!enabled) {
    DisposeTabPanel(page);
    if (host_.SelectedPage() == page) host_.SelectPage(MainPage::Main);
  }
  host_.RebuildTabs();
}

void DevicePages::ShowPanel(MainPage page) {
  if (!IsDevicePage(page)) return;
  if (IsDeviceUsable(page) && host_.IsPageEnabled(page)) {
    if (!Panel(page)) CreatePanel(page);
    // SelectPage raises the selection event. Skipping it for the page already selected keeps a
    // ShowPanel called from that event from raising it again.
    if (host_.SelectedPage() != page) host_.SelectPage(page);
    return;
  }
  // A ShowPanel call for Main returns at its first test, so this fallback can't go round in
  // circles.
  host_.SelectPage(MainPage::Main);
}

// May run more than once: an empty slot returns at once, so the destructor's call after an earlier
// one does nothing.
void DevicePages::DisposeAll() {
  for (auto page : {MainPage::Mount, MainPage::Dome, MainPage::FocuserRotator, MainPage::FilterWheel})
    DisposeTabPanel(page);
}

}  // namespace astrovane::app
