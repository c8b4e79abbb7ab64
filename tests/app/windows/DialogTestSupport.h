#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QTest>

#include "core/BackgroundTasks.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/ui/UiBridge.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "forms/QtUiBridge.h"
#include "forms/UiDispatcher.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/ui/TestUiBridge.h"
#include "tests/simulator/DeviceSimulator.h"

namespace astrovane::testing {

// Each dialog test: open stores, English, the program's colours, message boxes recorded.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fundamentals::OpenStores();
    Fundamentals::Durations().confirmMs = 50;
    Fundamentals::LanguageIndex = 0;
    Fundamentals::ColorScheme = true;
    bridge_ = std::make_shared<TestUiBridge>();
    ui::InstallUiBridge(bridge_);
  }
  void TearDown() override {
    ui::InstallUiBridge(std::make_shared<forms::QtUiBridge>());
    Fundamentals::LanguageIndex = 0;
  }

  std::vector<std::string> Messages() const { return bridge_->Messages(); }

  // Shows the form in its own window, as an opener shows a modeless window, and waits until it is up.
  static void Show(forms::Form& form) {
    form.EnsureHostWindow();
    form.HostWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.HostWindow()));
  }

  // The position kept for windows of class W under its two keys, as the store holds it.
  using Place = std::pair<std::string, std::string>;
  template <class W>
  static void SavePlace(const Place& place) {
    Fundamentals::SetSetting(W::kPositionKeyX, place.first);
    Fundamentals::SetSetting(W::kPositionKeyY, place.second);
  }
  template <class W>
  static Place SavedPlace() {
    return {Fundamentals::GetSetting(W::kPositionKeyX), Fundamentals::GetSetting(W::kPositionKeyY)};
  }
  // Where the form stands on the screen.
  static std::pair<int, int> PlaceOf(forms::Form& form) { return {form.Location().X, form.Location().Y}; }

  std::shared_ptr<TestUiBridge> bridge_;
};

// A simulated mount on loopback TCP, connected as the Main tab's connect button does; everything of the
// links is reset again when it goes.
class SimulatedMountLink {
 public:
  SimulatedMountLink() : sim_(sim::MakeDevice("mount")) {
    Fundamentals::ComputeProgramVersion();
    Fundamentals::ResumeLinkBackgroundWork();
    Fundamentals::ResetLinksForTesting();
    Fundamentals::SetSerialPortSourceForTesting([] { return std::vector<Fundamentals::SystemSerialPort>{}; });
    auto& d = Fundamentals::LinkDurations();
    d.socketFirstAttemptTimeoutMs = 300;
    d.socketConnectTimeoutMs = 500;
    d.identifyFirstPauseMs = 10;
    d.identifyNextPauseMs = 10;
    const int port = sim_.StartTcp();
    UseLoopbackTcp(CommunicationDevice::Mount, port);
    connected_ = Fundamentals::ConnectByUser(CommunicationDevice::Mount);
  }
  ~SimulatedMountLink() {
    Fundamentals::StopLinkBackgroundWork();
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::ResetLinksForTesting();
    Fundamentals::SetSerialPortSourceForTesting({});
    for (const char* suffix : {"Type", "EthernetPreset", "IPSegment1", "IPSegment2", "IPSegment3", "IPSegment4", "Socket"})
      Fundamentals::SetCommunicationSetting(CommunicationDevice::Mount, suffix, "");
  }
  bool Connected() const { return connected_; }
  sim::DeviceSimulator& Sim() { return sim_; }

 private:
  sim::DeviceSimulator sim_;
  bool connected_ = false;
};

}  // namespace astrovane::testing
