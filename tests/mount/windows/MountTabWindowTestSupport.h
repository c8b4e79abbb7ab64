#pragma once
#include "forms/GroupBox.h"
#include "mount/MountWindowSupport.h"
#include "tests/mount/windows/MountUiTestSupport.h"

namespace astrovane::testing {

// A window opened from the Mount tab, on its own.
class TabWindowTest : public MountUiTest {
 public:
  void SetUp() override {
    MountUiTest::SetUp();
    mount::QueryTimeouts().queryMs = 2000;
    mount::QueryTimeouts().pointingModelMs = 5000;
    mount::QueryTimeouts().refreshMs = 20;
  }

  void TearDown() override {
    CloseWindow();
    ProcessPendingEvents();
    mount::QueryTimeouts().queryMs = 2000;
    mount::QueryTimeouts().pointingModelMs = 5000;
    mount::QueryTimeouts().refreshMs = 100;
    SharedMountStatus().PecRecording = false;
    MountUiTest::TearDown();
  }

  bool IsRelayPoll(const std::string& c) const override {
    return c == ":GLS#" || c == ":GUT#" || c == ":GEP#" || c == ":GAC#" || c.rfind(":FW", 0) == 0 ||
           c.rfind(":Device", 0) == 0 || c == ":QAP#";
  }
  std::pair<std::string, int> FlushMarker() const override { return {":FW2#", 13}; }
  int RefreshIntervalMs() const override { return mount::QueryTimeouts().refreshMs.load(); }

  // Makes the window (its constructor may wait for the mount), shows it and lets its texts be written.
  template <typename W, typename... Args>
  W& Open(Args&&... args) {
    auto* window = new W(std::forward<Args>(args)...);
    ShowWindow(window);
    Refreshes();
    return *window;
  }
};

}  // namespace astrovane::testing
