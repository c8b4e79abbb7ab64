#include <thread>

#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/DomeDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;
using D = CommunicationDevice;

using LinkConcurrencyTest = LinkTest;

// The windows and the statistics read flags and counters while relay threads exchange, users connect
// and disconnect, and handlers come and go.
TEST_F(LinkConcurrencyTest, FlagsCountersAndHandlersAreSafeToUseFromOtherThreads) {
  auto& mount = AddSimulator(std::make_unique<sim::MountDevice>(26));
  auto& dome = AddSimulator(std::make_unique<sim::DomeDevice>(1));
  UseTcp(D::Mount, mount.StartTcp());
  dome.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Mount));
  ASSERT_TRUE(ConnectByUser(D::Dome));

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    // At least one round, however late the thread gets the processor.
    do {
      for (CommunicationDevice d : kAllDevices) {
        const auto s = GetStatistics(d);
        reads += s.TransmitCount >= 0 ? 1 : 0;
        reads += IsConnected(d) ? 1 : 0;
        reads += GetChannel(d).Recovering.load() ? 1 : 0;
        reads += static_cast<long>(GetChannel(d).LastResponse().size());
      }
      reads += SerialPortCount();
    } while (!stop.load());
  });
  std::thread subscriber([&] {
    while (!stop.load()) {
      const auto t = AddConnectionStateChangedHandler([](D, bool) {});
      RemoveConnectionStateChangedHandler(t);
    }
  });
  std::thread domeRelay([&] {
    for (int i = 0; i < 100; ++i) SendCommandAndReceive(D::Dome, ":DB#", 17);
  });
  for (int i = 0; i < 200; ++i) EXPECT_EQ(SendCommandAndReceive(D::Mount, ":GEP#", 21).size(), 21u);
  // A user reconnects the dome while its relay is busy: the link's lock keeps them apart.
  EXPECT_TRUE(ConnectByUser(D::Dome));
  domeRelay.join();
  DisconnectByUser(D::Mount);
  stop = true;
  reader.join();
  subscriber.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(GetChannel(D::Mount).ReceiveErrors.load(), 0);
  EXPECT_EQ(GetChannel(D::Dome).ReceiveErrors.load(), 0);
}

}  // namespace
}  // namespace astrovane::testing
