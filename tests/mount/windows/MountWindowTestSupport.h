#pragma once
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "core/relay/MountStatus.h"
#include "forms/Button.h"
#include "forms/DesignerLayout.h"
#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {

// The mount windows against the mount/dome relay and a simulated mount: what the user does goes
// through the window, what arrives at the mount is read from the simulator.
class MountWindowTest : public RelayTest {
 protected:
  void SetUp() override {
    RelayTest::SetUp();
    Fundamentals::LanguageIndex = 0;
    mountSim_ = &ConnectMount();
    MakeRelay();
    mountSim_->ClearReceived();
  }

  void TearDown() override {
    Fundamentals::LanguageIndex = 0;
    RelayTest::TearDown();
  }

  sim::MountDevice& Mount() { return mountSim_->As<sim::MountDevice>(); }

  // The commands that reached the mount, without the relay's own status polls.
  std::vector<std::string> MountCommands(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const std::string& command : mountSim_->ReceivedCommands()) {
      for (const std::string& prefix : prefixes) {
        if (command.rfind(prefix, 0) == 0) {
          out.push_back(command);
          break;
        }
      }
    }
    return out;
  }

  // Waits until the mount has received at least count of the commands with these prefixes.
  bool WaitForMountCommands(const std::vector<std::string>& prefixes, std::size_t count) {
    return WaitUntil([&] { return MountCommands(prefixes).size() >= count; });
  }

  static void Click(QWidget& form, const char* name) {
    QTest::mouseClick(&forms::FindControl<forms::Button>(form, name), Qt::LeftButton);
  }

  sim::DeviceSimulator* mountSim_ = nullptr;
};

}  // namespace astrovane::testing
