#pragma once
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ProgramState.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/DesignerLayout.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/Label.h"
#include "forms/MaskedTextBox.h"
#include "forms/QtUiBridge.h"
#include "forms/RadioButton.h"
#include "forms/TextBox.h"
#include "platform/Clock.h"
#include "tests/common/ui/TestUiBridge.h"
#include "tests/common/ui/UiTestEnvironment.h"
#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {

// The Mount tab or one of its windows on a running relay against a simulated mount, with answered
// message boxes and a program clock the test can stop and move. A fixture says which commands are
// the relay's own polls, which query marks the end of the queue and how often its window refreshes.
class MountUiTest : public RelayTest {
 public:
  void SetUp() override {
    RelayTest::SetUp();
    boxes_ = std::make_shared<TestUiBridge>();
    ui::InstallUiBridge(boxes_);
    RelayDurations().idlePollIntervalMs = 150;
    Fundamentals::LanguageIndex = 0;
    Fundamentals::ColorScheme = true;
    clockOffsetTicks_ = 0;
    frozenAtTicks_ = 0;
    platform::SetUtcTicksSourceForTesting([this] {
      const std::int64_t frozen = frozenAtTicks_.load();
      return (frozen != 0 ? frozen : RealUtcTicks()) + clockOffsetTicks_.load();
    });
  }

  // Closes the window first; a fixture resets its own settings before calling this.
  void TearDown() override {
    SharedMountStatus().ParkCountdownActive = false;
    Fundamentals::LanguageIndex = 0;
    ui::InstallUiBridge(ui_);
    RelayTest::TearDown();
  }

  // The relay's own polls, left out of Sent().
  virtual bool IsRelayPoll(const std::string& command) const = 0;
  // A query (and its reply length) that, queued behind the others, shows they have all gone out.
  virtual std::pair<std::string, int> FlushMarker() const = 0;
  virtual int RefreshIntervalMs() const = 0;

  // Connects a simulated mount of the model, starts the relay and waits for the first status poll
  // (it fills the display texts the windows show).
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
    EXPECT_TRUE(WaitUntil([] { return SharedMountStatus().DisplayStrings.Get(MountText::RightAscension).has_value(); }));
    return sim;
  }

  void Adjust(const std::function<void(sim::MountState&)>& adjust) {
    auto state = mount_->GetState();
    adjust(state);
    mount_->SetState(state);
  }

  // Takes the window as the one under test and shows it in its host window.
  void ShowWindow(forms::Form* window) {
    window_ = window;
    window->EnsureHostWindow();
    window->HostWindow()->show();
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

  // Lets the window's refresh run a few times.
  void Refreshes(int count = 3) {
    for (int i = 0; i < count; ++i) {
      bool done = false;
      QTimer::singleShot(RefreshIntervalMs() + 5, [&done] { done = true; });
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
      if (!IsRelayPoll(c)) out.push_back(c);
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
  // Lets the commands queued so far reach the mount: the marker queued after them comes through last.
  void FlushQueue() {
    const auto [marker, replyLength] = FlushMarker();
    const int before = sim_->CountReceived(marker);
    MountDomeRelay::QueueMountCommand(marker, replyLength);
    EXPECT_TRUE(ProcessEventsUntil([&] { return sim_->CountReceived(marker) > before; }, std::chrono::seconds(10)));
  }
  std::vector<std::string> SentAfterFlush() {
    FlushQueue();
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

  // The program clock stands still from here on (the guards then measure only what MoveClock adds; the
  // relay's status polls, timed by the same clock, run once after each move).
  void FreezeClock() { frozenAtTicks_ = RealUtcTicks(); }
  void MoveClock(std::int64_t ms) { clockOffsetTicks_ += ms * 10000; }

  static std::int64_t RealUtcTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count() /
               100 +
           kTicksAtUnixEpoch;
  }

  std::shared_ptr<TestUiBridge> boxes_;
  QPointer<forms::Form> window_;
  sim::DeviceSimulator* sim_ = nullptr;
  sim::MountDevice* mount_ = nullptr;
  std::atomic<std::int64_t> clockOffsetTicks_{0};
  std::atomic<std::int64_t> frozenAtTicks_{0};
};

}  // namespace astrovane::testing
