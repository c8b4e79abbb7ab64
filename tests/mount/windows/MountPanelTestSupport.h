#pragma once
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/QtUiBridge.h"
#include "forms/TextBox.h"
#include "mount/MountPanel.h"
#include "mount/MountWindowOpeners.h"
#include "mount/MountZeroPosition.h"
#include "platform/Clock.h"
#include "tests/core/relay/sim/RelayTestSupport.h"
#include "tests/common/ui/UiTestEnvironment.h"

namespace astrovane::testing {

// The program's UI bridge on the Qt thread, with message boxes answered by the test instead of a user
// (or shown for real, for the cases where an open box is what the test is about).
class AnsweringUiBridge : public ui::UiBridge {
 public:
  PostResult Post(std::function<void()> work) override { return qt_.Post(std::move(work)); }
  bool IsUiThread() const override { return qt_.IsUiThread(); }
  int ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(request);
    }
    if (showReal_) return qt_.ShowMessageBoxOnUiThread(request);
    return answer_.load();
  }
  void AnswerWith(int answer) { answer_ = answer; }
  void ShowRealBoxes(bool on) { showReal_ = on; }
  std::vector<ui::MessageBoxRequest> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  void ClearShown() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }

 private:
  forms::QtUiBridge qt_;
  mutable std::mutex mutex_;
  std::vector<ui::MessageBoxRequest> shown_;
  std::atomic<int> answer_{ui::kAnswerOk};
  std::atomic<bool> showReal_{false};
};

// A window that stands in for one opened from the Mount tab.
class StandInWindow : public forms::Form {
 public:
  explicit StandInWindow(int* made = nullptr) {
    if (made) ++*made;
    SetClientSize(200, 100);
  }
};

// The Mount tab on a running relay against a simulated mount, with a program clock the test can move.
class MountPanelTest : public RelayTest {
 public:
  void SetUp() override {
    RelayTest::SetUp();
    boxes_ = std::make_shared<AnsweringUiBridge>();
    ui::InstallUiBridge(boxes_);
    RelayDurations().idlePollIntervalMs = 150;
    mount::MountPanel::RefreshIntervalMs = 20;
    mount::ResetMountWindowFactories();
    MountZeroPosition::ZeroSearchStartTime = 0;
    Fundamentals::LanguageIndex = 0;
    Fundamentals::ColorScheme = true;
    clockOffsetMs_ = 0;
    frozenAtMs_ = 0;
    platform::SetUtcTicksSourceForTesting([this] {
      const std::int64_t frozen = frozenAtMs_.load();
      return ((frozen != 0 ? frozen : RealUnixMs()) + clockOffsetMs_.load()) * 10000 + kTicksAtUnixEpoch;
    });
  }

  static std::int64_t RealUnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  void TearDown() override {
    ClosePanel();
    ProcessPendingEvents();
    mount::ResetMountWindowFactories();
    mount::MountPanel::RefreshIntervalMs = 100;
    mount::MountPanel::KeepMovingOnRelease = false;
    SharedMountStatus().ParkCountdownActive = false;
    SharedMountStatus().ZeroSearchPending = false;
    Fundamentals::LanguageIndex = 0;
    ui::InstallUiBridge(ui_);
    RelayTest::TearDown();
  }

  // Connects a simulated mount of the model, starts the relay and opens the Mount tab in a window.
  sim::DeviceSimulator& OpenPanel(int model, const std::function<void(sim::MountState&)>& adjust = {}) {
    auto device = std::make_unique<sim::MountDevice>(model);
    if (adjust) {
      auto state = device->GetState();
      adjust(state);
      device->SetState(state);
    }
    auto& sim = ConnectMount(std::move(device));
    sim_ = &sim;
    MakeRelay();
    // The first status poll fills the display texts the tab shows.
    EXPECT_TRUE(WaitUntil([] { return SharedMountStatus().DisplayStrings.Get(6).has_value(); }));
    MakePanel();
    return sim;
  }

  void MakePanel() {
    panel_ = new mount::MountPanel();
    panel_->EnsureHostWindow();
    panel_->HostWindow()->show();
    panel_->HostWindow()->activateWindow();
    QApplication::setActiveWindow(panel_->HostWindow());
    EXPECT_TRUE(ProcessEventsUntil([this] { return mount::MountPanel::CaptionLanguage != 99; }));
    sim_->ClearReceived();
  }

  // Closes the tab as the main window does when the mount goes; the panel object stays until the end.
  void ClosePanelForTest() {
    if (panel_) panel_->Close();
    ProcessPendingEvents();
  }

  void ClosePanel() {
    if (!panel_) return;
    panel_->Close();
    ProcessPendingEvents();
    delete panel_.data();
    panel_ = nullptr;
  }

  template <typename T>
  T& Control(const char* name) {
    return forms::FindControl<T>(*panel_, name);
  }

  // Lets the refresh run a few times.
  void Refreshes(int count = 3) {
    for (int i = 0; i < count; ++i) {
      bool done = false;
      QTimer::singleShot(mount::MountPanel::RefreshIntervalMs + 5, [&done] { done = true; });
      ProcessEventsUntil([&done] { return done; });
    }
  }

  // The commands the mount received that are not the relay's own polls.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const std::string& c : sim_->ReceivedCommands()) {
      if (c.rfind(":G", 0) == 0 || c.rfind(":FW", 0) == 0 || c.rfind(":Device", 0) == 0 || c.rfind(":RT", 0) == 0) {
        continue;
      }
      out.push_back(c);
    }
    return out;
  }
  int SentCount(const std::string& command) const {
    const auto sent = Sent();
    return static_cast<int>(std::count(sent.begin(), sent.end(), command));
  }
  // Waits until the mount has received at least count non-poll commands.
  bool WaitSent(std::size_t count) {
    return ProcessEventsUntil([&] { return Sent().size() >= count; }, std::chrono::seconds(10));
  }
  // Lets the commands queued so far reach the mount: a query queued after them comes through last.
  void FlushQueue() {
    const int before = sim_->CountReceived(":GGF#");
    MountDomeRelay::QueueMountCommand(":GGF#", 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return sim_->CountReceived(":GGF#") > before; }, std::chrono::seconds(10)));
  }
  std::vector<std::string> SentAfterFlush() {
    FlushQueue();
    return Sent();
  }

  // The program clock stands still from here on (the guards then measure only what MoveClock adds; the
  // relay's status polls, timed by the same clock, run once after each move).
  void FreezeClock() { frozenAtMs_ = RealUnixMs(); }
  void MoveClock(std::int64_t ms) { clockOffsetMs_ += ms; }

  std::shared_ptr<AnsweringUiBridge> boxes_;
  QPointer<mount::MountPanel> panel_;
  sim::DeviceSimulator* sim_ = nullptr;
  std::atomic<std::int64_t> clockOffsetMs_{0};
  std::atomic<std::int64_t> frozenAtMs_{0};
};

}  // namespace astrovane::testing
