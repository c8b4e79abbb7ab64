#pragma once
#include "mount/MountManualMotion.h"
#include "mount/MountPanel.h"
#include "mount/MountWindowOpeners.h"
#include "mount/MountZeroPosition.h"
#include "tests/mount/windows/MountUiTestSupport.h"

namespace astrovane::testing {

// A window that stands in for one opened from the Mount tab.
class StandInWindow : public forms::Form {
 public:
  explicit StandInWindow(int* made = nullptr) {
    if (made) ++*made;
    SetClientSize(200, 100);
  }
};

// Whether a window of the kind is open; the PEC and pro features windows share one button.
inline bool WindowOpen(mount::MountWindowKind kind) { return mount::OpenMountWindow(kind) != nullptr; }
inline bool PecOrProFeaturesWindowOpen() {
  return WindowOpen(mount::MountWindowKind::PeriodicErrorCorrection) || WindowOpen(mount::MountWindowKind::ProFeatures);
}

// The Mount tab in a window of its own.
class MountPanelTest : public MountUiTest {
 public:
  void SetUp() override {
    MountUiTest::SetUp();
    mount::MountPanel::RefreshIntervalMs = 20;
    mount::ResetMountWindowFactories();
    SharedMountStatus().ZeroSearchStart = 0;
    SharedMountStatus().TargetRightAscensionSet = false;
    SharedMountStatus().TargetDeclinationSet = false;
  }

  void TearDown() override {
    CloseWindow();
    ProcessPendingEvents();
    mount::ResetMountWindowFactories();
    mount::MountPanel::RefreshIntervalMs = 100;
    mount::MountManualMotion::KeepMovingOnRelease = false;
    SharedMountStatus().ZeroSearchPending = false;
    MountUiTest::TearDown();
  }

  bool IsRelayPoll(const std::string& c) const override {
    return c.rfind(":G", 0) == 0 || c.rfind(":FW", 0) == 0 || c.rfind(":Device", 0) == 0 || c.rfind(":RT", 0) == 0;
  }
  std::pair<std::string, int> FlushMarker() const override { return {":GGF#", 1}; }
  int RefreshIntervalMs() const override { return mount::MountPanel::RefreshIntervalMs; }

  // Connects a simulated mount of the model, starts the relay and opens the Mount tab in a window.
  sim::DeviceSimulator& OpenPanel(int model, const std::function<void(sim::MountState&)>& adjust = {}) {
    auto& sim = StartMount(model, adjust);
    MakePanel();
    return sim;
  }

  // A target as a slew sends it (nullptr: that axis is not sent): the relay records it, then the
  // commands are forgotten.
  void SendTarget(const char* rightAscension, const char* declination) {
    for (const char* command : {rightAscension, declination})
      if (command) MountDomeRelay::QueueMountCommand(command, 1);
    FlushQueue();
    sim_->ClearReceived();
  }

  // The simulated mount tracks (whatever was clicked) and the live key says so.
  void MountKeepsTracking() {
    auto state = sim_->As<sim::MountDevice>().GetState();
    state.tracking = true;
    state.systemStatus = 1;
    sim_->As<sim::MountDevice>().SetState(state);
    Fundamentals::SetSetting("MountTracking", "1");
  }

  void MakePanel() {
    panel_ = new mount::MountPanel(guards_);
    ShowWindow(panel_);
    panel_->HostWindow()->activateWindow();
    QApplication::setActiveWindow(panel_->HostWindow());
    EXPECT_TRUE(ProcessEventsUntil([] { return mount::MountPanel::CaptionLanguage != 99; }));
    sim_->ClearReceived();
  }

  // Closes the tab as the main window does when the mount goes; the panel object stays until the end.
  void ClosePanelForTest() {
    if (panel_) panel_->Close();
    ProcessPendingEvents();
  }

  void ClosePanel() { CloseWindow(); }

  // The tab under test, as its own type (empty once it is deleted).
  QPointer<mount::MountPanel> panel_;
  // What the tabs of one test hand on to each other, as the windowed program's do.
  std::shared_ptr<mount::BasicInformationGuards> guards_ = std::make_shared<mount::BasicInformationGuards>();
};

}  // namespace astrovane::testing
