#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "tests/common/FakeUiBridge.h"
#include "tests/common/FileText.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/TempEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"

namespace astrovane::testing {

using Fundamentals::SystemSerialPort;

// A device that answers fixed replies per command, for exchange cases the real devices never produce.
class ScriptedDevice : public sim::SimulatedDevice {
 public:
  ScriptedDevice() : SimulatedDevice(sim::Identity{26, 0, 0, 100}) {}
  std::string KindName() const override { return "scripted"; }
  void SetReply(const std::string& command, const std::string& reply) {
    std::lock_guard lock(mutex_);
    replies_[command] = reply;
  }

 protected:
  std::optional<std::string> HandleCommand(const std::string& command) override {
    auto it = replies_.find(command);
    if (it == replies_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> replies_;
};

// Every link test starts from closed links, short waits, a fake port list and a captured message box.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareLinks();
    Fundamentals::LinkDurations().bluetoothCacheMs = 0;
    ClearLinkSettings();
    Fundamentals::SetSerialPortSourceForTesting([this] { return ListPorts(); });
    bridge_ = std::make_shared<ui::FakeUiBridge>();
    ui::InstallUiBridge(bridge_);
    token_ = Fundamentals::AddConnectionStateChangedHandler([this](CommunicationDevice device, bool connected) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(DeviceName(device)) + (connected ? ":true" : ":false"));
    });
    logStart_ = LogSize();
  }

  void TearDown() override {
    Fundamentals::StopLinkBackgroundWork();
    Fundamentals::JoinBackgroundTasks();
    Fundamentals::RemoveConnectionStateChangedHandler(token_);
    Fundamentals::ResetLinksForTesting();
    Fundamentals::SetSerialPortSourceForTesting({});
    ui::InstallUiBridge(nullptr);
    bridge_->Stop();
    sims_.clear();
    Fundamentals::LanguageIndex = 0;
  }

  // A simulator whose pseudo-terminal (when active) the fake port list reports.
  sim::DeviceSimulator& AddSimulator(std::unique_ptr<sim::SimulatedDevice> device, bool listed = true) {
    sims_.push_back(std::make_unique<sim::DeviceSimulator>(std::move(device)));
    // Terminal numbers are shared by every process: the tests name their terminals by unique links.
    if (ptyLinks_.empty()) ptyLinks_ = MakeTempFolder("pty").string();
    sims_.back()->UsePtyLinksIn(ptyLinks_);
    std::lock_guard lock(mutex_);
    listedSims_.push_back(listed ? sims_.back().get() : nullptr);
    return *sims_.back();
  }
  // An extra entry of the port list (a Bluetooth port, a port held elsewhere).
  void AddListedPort(const std::string& name, bool bluetooth) {
    std::lock_guard lock(mutex_);
    extraPorts_.push_back({name, bluetooth});
  }
  std::vector<SystemSerialPort> ListPorts() {
    std::lock_guard lock(mutex_);
    std::vector<SystemSerialPort> out = extraPorts_;
    for (auto* s : listedSims_)
      if (s && s->PtyActive()) out.push_back({s->PtyPath(), false});
    return out;
  }

  // Network settings of the mount or dome pointing at a simulator's TCP port.
  static void UseTcp(CommunicationDevice device, int port) { UseLoopbackTcp(device, port); }

  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The message boxes shown so far, "caption|text"; waits a moment for posted ones.
  std::vector<std::string> Messages(std::size_t expected = 0) {
    if (expected > 0) bridge_->WaitForShown(expected, std::chrono::milliseconds(2000));
    std::vector<std::string> out;
    for (const auto& r : bridge_->Shown()) out.push_back(r.caption + "|" + r.text);
    return out;
  }
  ui::FakeUiBridge& Bridge() { return *bridge_; }
  void ClearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  static std::size_t LogSize() {
    std::ifstream f(Fundamentals::GetLogFilePath(), std::ios::binary | std::ios::ate);
    return f ? static_cast<std::size_t>(f.tellg()) : 0;
  }
  // The log written since the test started.
  std::string NewLog() const {
    const std::string all = testing::ReadFileText(Fundamentals::GetLogFilePath());
    return all.size() > logStart_ ? all.substr(logStart_) : std::string();
  }
  int CountInLog(const std::string& text) const {
    const std::string log = NewLog();
    int n = 0;
    for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
  }

  // Polls a condition every 10 ms for at most timeoutMs; the cap only guards against hanging.
  template <class F>
  static bool WaitUntil(F condition, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

  std::vector<std::unique_ptr<sim::DeviceSimulator>> sims_;

 private:
  std::string ptyLinks_;
  std::mutex mutex_;
  std::shared_ptr<ui::FakeUiBridge> bridge_;
  std::vector<sim::DeviceSimulator*> listedSims_;
  std::vector<SystemSerialPort> extraPorts_;
  std::vector<std::string> events_;
  std::int64_t token_ = 0;
  std::size_t logStart_ = 0;
};

}  // namespace astrovane::testing
