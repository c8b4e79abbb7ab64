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
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/FormHostWindow.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/QtUiBridge.h"
#include "forms/RadioButton.h"
#include "forms/TextBox.h"
#include "mount/MountWindowSupport.h"
#include "platform/Clock.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {

// The program's UI bridge on the Qt thread; message boxes are recorded and answered by the test.
class ScriptedBoxBridge : public ui::UiBridge {
 public:
  PostResult Post(std::function<void()> work) override { return qt_.Post(std::move(work)); }
  bool IsUiThread() const override { return qt_.IsUiThread(); }
  int ShowMessageBoxOnUiThread(const ui::MessageBoxRequest& request) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(request);
    return answer_.load();
  }
  void AnswerWith(int answer) { answer_ = answer; }
  std::vector<ui::MessageBoxRequest> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& box : Shown()) out.push_back(box.text);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }

 private:
  forms::QtUiBridge qt_;
  mutable std::mutex mutex_;
  std::vector<ui::MessageBoxRequest> shown_;
  std::atomic<int> answer_{ui::kAnswerOk};
};

// A mount window against a running relay and a simulated mount, with a program clock the test can hold.
class TabWindowTest : public RelayTest {
 public:
  void SetUp() override {
    RelayTest::SetUp();
    boxes_ = std::make_shared<ScriptedBoxBridge>();
    ui::InstallUiBridge(boxes_);
    RelayDurations().idlePollIntervalMs = 150;
    mount::QueryTimeouts().queryMs = 2000;
    mount::QueryTimeouts().pointingModelMs = 5000;
    mount::QueryTimeouts().refreshMs = 20;
    Fundamentals::LanguageIndex = 0;
    Fundamentals::ColorScheme = true;
  }

  void TearDown() override {
    CloseWindow();
    ProcessPendingEvents();
    mount::QueryTimeouts().queryMs = 2000;
    mount::QueryTimeouts().pointingModelMs = 5000;
    mount::QueryTimeouts().refreshMs = 100;
    SharedMountStatus().ParkCountdownActive = false;
    SharedMountStatus().PecRecording = false;
    Fundamentals::LanguageIndex = 0;
    ui::InstallUiBridge(ui_);
    RelayTest::TearDown();
  }

  // Connects a simulated mount of the model and starts the relay; waits for the first status poll.
  sim::DeviceSimulator& StartMount(int model, const std::function<void(sim::MountState&)>& adjust = {}) {
    auto device = std::make_unique<sim::MountDevice>(model);
    if (adjust) {
      auto state = device->GetState();
      adjust(state);
      device->SetState(state);
    }
    auto& sim = ConnectMount(std::move(device));
    sim_ = &sim;
    mount_ = dynamic_cast<sim::MountDevice*>(&sim.Device());
    MakeRelay();
    EXPECT_TRUE(WaitUntil([] { return SharedMountStatus().DisplayStrings.Get(6).has_value(); }));
    return sim;
  }

  void Adjust(const std::function<void(sim::MountState&)>& adjust) {
    auto state = mount_->GetState();
    adjust(state);
    mount_->SetState(state);
  }

  // Makes the window (its constructor may wait for the mount), shows it and lets its texts be written.
  template <typename W>
  W& Open() {
    auto* window = new W();
    window_ = window;
    window->EnsureHostWindow();
    window->HostWindow()->show();
    Ticks();
    return *window;
  }

  void CloseWindow() {
    if (!window_) return;
    if (!window_->IsClosed()) window_->Close();
    ProcessPendingEvents();
    delete window_.data();
    window_ = nullptr;
  }
  bool WindowClosed() const { return !window_ || window_->IsClosed(); }

  template <typename T>
  T& Control(const char* name) {
    return forms::FindControl<T>(*window_, name);
  }

  // Lets the refresh tick run a few times.
  void Ticks(int count = 3) {
    for (int i = 0; i < count; ++i) {
      bool done = false;
      QTimer::singleShot(mount::QueryTimeouts().refreshMs.load() + 5, [&done] { done = true; });
      ProcessEventsUntil([&done] { return done; });
    }
  }

  void Click(const char* name) { QTest::mouseClick(&Control<forms::Button>(name), Qt::LeftButton); }
  void ClickRadio(const char* name) {
    auto& radio = Control<forms::RadioButton>(name);
    QTest::mouseClick(&radio, Qt::LeftButton, {}, QPoint(8, radio.height() / 2));
  }
  // Types into a masked box from its first position, as a user does.
  void Type(const char* name, const QString& keys) {
    auto& box = Control<forms::MaskedTextBox>(name);
    box.setFocus();
    box.setCursorPosition(0);
    QTest::keyClicks(&box, keys);
  }

  // The commands the mount received that are not the relay's own polls.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const std::string& c : sim_->ReceivedCommands()) {
      if (c == ":GLS#" || c == ":GUT#" || c == ":GEP#" || c == ":GAC#" || c.rfind(":FW", 0) == 0 ||
          c.rfind(":Device", 0) == 0 || c == ":QAP#") {
        continue;
      }
      out.push_back(c);
    }
    return out;
  }
  // Lets the commands queued so far reach the mount: a marker query queued after them comes through last.
  std::vector<std::string> SentAfterFlush() {
    const int before = sim_->CountReceived(":FW2#");
    MountDomeRelay::QueueMountCommand(":FW2#", 13);
    EXPECT_TRUE(ProcessEventsUntil([&] { return sim_->CountReceived(":FW2#") > before; }, std::chrono::seconds(10)));
    return Sent();
  }
  bool SentContains(const std::vector<std::string>& sent, const std::string& command) const {
    return std::find(sent.begin(), sent.end(), command) != sent.end();
  }
  // The order of the given commands among those sent ("" entries never match).
  static std::vector<std::string> Only(const std::vector<std::string>& sent, const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const auto& c : sent)
      if (std::find(wanted.begin(), wanted.end(), c) != wanted.end()) out.push_back(c);
    return out;
  }

  // Holds the program clock where it is now; MoveClock moves it on.
  void HoldClock() {
    heldTicks_ = CurrentUtcTicks();
    platform::SetUtcTicksSourceForTesting([this] { return heldTicks_.load(); });
  }
  void MoveClock(std::int64_t ms) { heldTicks_ += ms * 10000; }

  std::shared_ptr<ScriptedBoxBridge> boxes_;
  QPointer<forms::Form> window_;
  sim::DeviceSimulator* sim_ = nullptr;
  sim::MountDevice* mount_ = nullptr;
  std::atomic<std::int64_t> heldTicks_{0};
};

}  // namespace astrovane::testing
