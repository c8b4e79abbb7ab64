#pragma once
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <cctype>

#include "alpaca/devices/AlpacaTelescope.h"
#include "tests/alpaca/devices/DeviceTestSupport.h"
#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {

struct TelescopeCase;

// The whole road of a telescope request: an Alpaca server with every device, the mount relay and a
// simulated mount (model 26, German equatorial) behind it, with short waits.
class TelescopeTest : public RelayTest {
 protected:
  void SetUp() override {
    RelayTest::SetUp();
    // A relay always runs here and answers; the wait only guards against hanging on a loaded machine.
    AlpacaQueueTimeoutMs() = 60000;
    Fundamentals::Durations().commandExpireMs = 400;
    auto& d = alpaca::TelescopeDurations();
    d.predictionHoldMs = 300;
    d.siteHoldMs = 2000;
    d.syncPauseMs = 100;
    d.slewWaitMs = 10000;
    d.targetWaitMs = 3000;
    d.parkWaitMs = 10000;
    d.findHomeWaitMs = 10000;
    Fundamentals::SetSetting("ASCOMConnections", "0");
    Fundamentals::SetSetting("AstrovaneReady", "1");
  }

  void TearDown() override {
    server_.reset();
    RelayTest::TearDown();
    Fundamentals::Durations().commandExpireMs = 2000;
    auto& d = alpaca::TelescopeDurations();
    d.predictionHoldMs = 2000;
    d.slewWaitMs = 180000;
    d.targetWaitMs = 10000;
    d.parkWaitMs = 180000;
    d.findHomeWaitMs = 60000;
  }

  // The mount connected, the relay running and its first poll written, the server up.
  void StartAll(int model = 26) {
    sim_ = &ConnectMount(model);
    MakeRelay();
    EXPECT_TRUE(WaitUntil([] { return !Key("MountRightAscension").empty() && !Key("MountSlewing").empty(); }));
    StartServer();
  }
  void StartServer() { server_ = std::make_unique<AlpacaServerFixture>(); }

  // Stops the relay's idle polls so a test can set the position keys itself; returns once a poll that
  // was already under way has ended (a quiet spell without status queries), however slow the machine.
  void StopPolling() {
    RelayDurations().idlePollIntervalMs = 1 << 30;
    const auto queries = [this] {
      return sim_->CountReceived(":GLS#") + sim_->CountReceived(":GEP#") + sim_->CountReceived(":GAC#") +
             sim_->CountReceived(":GUT#");
    };
    for (int round = 0; round < 50; ++round) {
      const int before = queries();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (queries() == before) return;
    }
  }

  // Holds the program clock still while it lives (the relay's polls run on the steady clock and go on),
  // so a time window of the program cannot close while a slow machine works through a test.
  class FrozenProgramClock {
   public:
    FrozenProgramClock() : ticks_(CurrentUtcTicks()) {
      platform::SetUtcTicksSourceForTesting([this] { return ticks_.load(); });
    }
    ~FrozenProgramClock() { platform::SetUtcTicksSourceForTesting(nullptr); }
    FrozenProgramClock(const FrozenProgramClock&) = delete;
    FrozenProgramClock& operator=(const FrozenProgramClock&) = delete;
    void Advance(std::int64_t ms) { ticks_ += ms * 10000; }

   private:
    std::atomic<std::int64_t> ticks_;
  };

  static std::string Path(const std::string& member) { return "/api/v1/telescope/0/" + member; }
  Reply Get(const std::string& member) { return server_->Get(Path(member)); }
  Reply Put(const std::string& member, const FormParams& form = {}) { return server_->Put(Path(member), form); }

  // The commands the simulated mount received, without the relay's own polls and follow-ups.
  std::vector<std::string> PeekCommands() const {
    std::vector<std::string> out;
    for (const auto& c : sim_->ReceivedCommands()) {
      static const char* const kPolls[] = {":GLS#", ":GUT#", ":GEP#", ":GAC#", ":FW1#", ":FW2#", ":DeviceInfo#"};
      if (std::find(std::begin(kPolls), std::end(kPolls), c) != std::end(kPolls)) continue;
      if (c.rfind(":RT", 0) == 0 || c.rfind(":SHE", 0) == 0) continue;
      out.push_back(c);
    }
    return out;
  }
  // Those commands once at least expected of them have come (commands queued without a reply reach the
  // mount a little later), then forgets them.
  std::vector<std::string> Commands(std::size_t expected = 0) {
    WaitUntil([&] { return PeekCommands().size() >= expected; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto out = PeekCommands();
    sim_->ClearReceived();
    return out;
  }

  Reply Send(const char* verb, const std::string& member, const FormParams& form) {
    if (std::string(verb) == "PUT") return Put(member, form);
    std::string query;
    for (const auto& [key, value] : form) query += (query.empty() ? "?" : "&") + key + "=" + EncodeQuery(value);
    return Get(member + query);
  }
  static std::string EncodeQuery(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else {
        out += fmt::format("%{:02X}", c);
      }
    }
    return out;
  }

  // Runs a table in order: each reply, then exactly the commands that reached the mount.
  void RunCases(const std::vector<TelescopeCase>& cases);

  sim::MountDevice& Mount() { return sim_->As<sim::MountDevice>(); }
  template <class F>
  void ChangeMount(F change) {
    auto state = Mount().GetState();
    change(state);
    Mount().SetState(state);
  }

  sim::DeviceSimulator* sim_ = nullptr;
  std::unique_ptr<AlpacaServerFixture> server_;
};

// One request of a table: the verb, the member, the form, and what must come back.
struct TelescopeCase {
  const char* verb;  // "GET" or "PUT"
  const char* member;
  FormParams form;
  int errorNumber;                    // 0: success
  std::string message;                // the error message; on success the Value's JSON text, if not empty
  std::vector<std::string> commands;  // what reached the mount, in order
};

inline void TelescopeTest::RunCases(const std::vector<TelescopeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.member + (c.form.empty() ? "" : " " + c.form.begin()->second));
    const Reply r = Send(c.verb, c.member, c.form);
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.ErrorNumber(), c.errorNumber) << r.text;
    if (c.errorNumber != 0) {
      EXPECT_EQ(r.ErrorMessage(), c.message);
    } else if (!c.message.empty()) {
      EXPECT_EQ(r.Value().dump(), c.message) << r.text;
    }
    EXPECT_EQ(Commands(c.commands.size()), c.commands);
  }
}

}  // namespace astrovane::testing
