#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accessories/relay/FilterWheelRelay.h"
#include "accessories/relay/FocuserRotatorRelay.h"
#include "core/link/LinkDurations.h"
#include "core/relay/MountDomeRelay.h"
#include "tests/accessories/relay/RelayTestSupport.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::testing {
namespace {

using D = CommunicationDevice;

// A command's prediction of a live-status key raced against the status poll that writes what the device
// says: whichever comes first, the prediction must stand until its companion's time. The program clock
// stands still within a round, so no claim lapses however slow the machine; between rounds it moves past
// the claim, so every round starts with a poll that is free to write.
class LiveStatusRace : public AccessoryRelayTest {
 protected:
  void SetUp() override {
    AccessoryRelayTest::SetUp();
    platform::SetUtcTicksSourceForTesting([this] { return ticks_.load(); });
    auto& mount = AddSimulator(std::make_unique<sim::MountDevice>(26));
    UseTcp(D::Mount, mount.StartTcp());
    ASSERT_TRUE(Fundamentals::ConnectByUser(D::Mount));
    mount_ = &mount.As<sim::MountDevice>();
    Connect(std::make_unique<sim::FocuserDevice>(true), D::Focuser);
    Connect(std::make_unique<sim::FilterWheelDevice>(5), D::FilterWheel);
    // A reply a loaded machine reads late must not count as missing (a poll without a reply writes nothing).
    Fundamentals::LinkDurations().serialConnectedTimeoutMs = 60000;
    Fundamentals::LinkDurations().socketTimeoutMs = 60000;
    focuser_ = std::make_unique<accessories::FocuserRotatorRelay>();
    wheel_ = std::make_unique<accessories::FilterWheelRelay>();
    // The firmware checks; the focuser's polls compare with the time of this pass.
    focuser_->OnRelayTimerElapsed(false);
    wheel_->OnRelayTimerElapsed(false);
    ASSERT_TRUE(Fundamentals::FocuserConnected.load() && Fundamentals::RotatorPresent.load());
    ASSERT_TRUE(Fundamentals::FilterWheelConnected.load());
  }
  void TearDown() override {
    focuser_.reset();
    wheel_.reset();
    platform::SetUtcTicksSourceForTesting(nullptr);
    AccessoryRelayTest::TearDown();
  }

  void MountReports(int systemStatus) {
    auto state = mount_->GetState();
    state.systemStatus = systemStatus;
    state.tracking = systemStatus == 1;
    mount_->SetState(state);
  }

  struct Row {
    const char* name;
    ProfileSettingsStore* (*store)();
    std::string key;
    std::string deviceSays;  // what the poll writes when nothing claims the key
    std::string predicted;
    std::function<void()> predict;
    std::function<void()> poll;
    int mountStatus = -1;  // the simulated mount's system status for the row, when it polls the mount
  };

  std::vector<Row> Rows() {
    auto* focuser = focuser_.get();
    auto* wheel = wheel_.get();
    auto pollMount = [] { MountDomeRelay::PollMountLocationAndStatus(); };
    return {
        {"mount tracking", Fundamentals::MountStore, "MountTracking", "0", "1",
         [] { Fundamentals::SetMountTracking(true); }, pollMount, 0},
        // The declination axis is kept: the prediction reads the key it writes.
        {"mount slewing", Fundamentals::MountStore, "MountSlewing", "00", "10",
         [] { Fundamentals::SetMountSlewing(1, 9); }, pollMount, 0},
        {"mount parked", Fundamentals::MountStore, "MountParked", "1", "0", [] { Fundamentals::ClearMountParked(); },
         pollMount, 6},
        {"focuser", Fundamentals::FocuserStore, "FocuserInMotion", "0", "1",
         [focuser] { focuser->SendFocuserPanelCommand(":FM+000100#", 1); }, [focuser] { focuser->PollFocuserInfo(); }},
        {"rotator", Fundamentals::FocuserStore, "RotatorInMotion", "0", "1",
         [focuser] { focuser->SendFocuserPanelCommand(":RM032400000#", 1); },
         [focuser] { focuser->PollRotatorInfo(); }},
        {"filter wheel", Fundamentals::FilterWheelStore, "FilterWheelInMotion", "0", "1",
         [wheel] { wheel->QueueFilterWheelCommand(":WM03#", 1); }, [wheel] { wheel->PollFilterWheelPosition(); }},
    };
  }

  // A new round: any earlier claim has lapsed and the key holds what the device says.
  void StartRound(const Row& row) {
    ticks_ += (Fundamentals::Durations().commandExpireMs.load() +
               accessories::RelayDurations().commandExpireMs.load() + 1) * 10000LL;
    row.store()->Update([key = row.key, value = row.deviceSays](ProfileSettingsStore::Editor& values) {
      values.Set(key, value);
      values.Set(key + "CommandExpireTime", "0");
    });
  }

  std::atomic<std::int64_t> ticks_{CurrentUtcTicks()};
  sim::MountDevice* mount_ = nullptr;
  std::unique_ptr<accessories::FocuserRotatorRelay> focuser_;
  std::unique_ptr<accessories::FilterWheelRelay> wheel_;
};

void SpinFor(std::chrono::microseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
  }
}

TEST_F(LiveStatusRace, APredictionIsNeverLostToThePoll) {
  const std::thread::id testThread = std::this_thread::get_id();
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    if (row.mountStatus >= 0) MountReports(row.mountStatus);

    // The poll right where it could fall between the prediction's parts: at its first write that another
    // writer could follow (a prediction made as one step has none, and the poll comes after it).
    StartRound(row);
    std::atomic<bool> pollPending{true};
    Fundamentals::SetBeforeConfirmHookForTesting([&] {
      if (std::this_thread::get_id() == testThread && pollPending.exchange(false)) row.poll();
    });
    row.predict();
    Fundamentals::SetBeforeConfirmHookForTesting(nullptr);
    if (pollPending.exchange(false)) row.poll();
    EXPECT_EQ(row.store()->Get(row.key), row.predicted) << "with the poll inside the prediction";
    // Once the claim has lapsed, the poll does write what the device says.
    StartRound(row);
    row.store()->Set(row.key, row.predicted);
    row.poll();
    EXPECT_EQ(row.store()->Get(row.key), row.deviceSays) << "the poll did not write what the device says";

    // On two threads, one of them held back by a varied offset each round (up to 1.5 ms either way).
    std::vector<int> lost;
    for (int round = 0; round < 62; ++round) {
      StartRound(row);
      const auto offset = std::chrono::microseconds((round % 31 - 15) * 100);
      std::atomic<int> ready{0};
      auto start = [&ready](std::chrono::microseconds wait) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        SpinFor(wait);
      };
      std::thread predictor([&] {
        start(offset < offset.zero() ? -offset : offset.zero());
        row.predict();
      });
      std::thread poller([&] {
        start(offset > offset.zero() ? offset : offset.zero());
        row.poll();
      });
      predictor.join();
      poller.join();
      if (row.store()->Get(row.key) != row.predicted) lost.push_back(round);
    }
    EXPECT_EQ(lost, std::vector<int>{}) << "rounds whose prediction the poll replaced";
  }
}

}  // namespace
}  // namespace astrovane::testing
