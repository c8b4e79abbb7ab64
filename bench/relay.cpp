// A command from the Alpaca side through the command queue and the mount relay to the simulated mount
// and back, against the same exchange made directly on the link. The relay wakes on the queue's signal,
// so the queue should add well under a millisecond, never the relay's 50 ms period.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/link/Links.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/relay/MountDomeRelay.h"
#include "tests/common/LinkTestSetup.h"
#include "tests/common/TempEnvironment.h"
#include "tests/simulator/DeviceSimulator.h"
#include "tests/simulator/MountDevice.h"

namespace {
using namespace astrovane;
using Clock = std::chrono::steady_clock;

struct Figures {
  double median = 0, p90 = 0, p99 = 0;
};

template <class F>
Figures Measure(int samples, F exchange) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const auto start = Clock::now();
    exchange();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[static_cast<std::size_t>(q * (us.size() - 1))]; };
  return {at(0.5), at(0.9), at(0.99)};
}

}  // namespace

int main() {
  testing::SetUpTempEnvironment();
  Fundamentals::OpenStores();
  Fundamentals::ComputeProgramVersion();
  Fundamentals::LinkDurations().identifyFirstPauseMs = 10;

  sim::DeviceSimulator simulator(std::make_unique<sim::MountDevice>(26));
  const int port = simulator.StartTcp();
  using D = CommunicationDevice;
  testing::UseLoopbackTcp(D::Mount, port);
  if (!Fundamentals::ConnectByUser(D::Mount)) {
    std::fprintf(stderr, "the simulated mount did not connect\n");
    return 1;
  }

  const int samples = 3000;
  const std::string command = ":FW1#";
  const int length = 13;
  int bad = 0;
  const Figures direct = Measure(samples, [&] {
    if (Fundamentals::SendCommandAndReceive(D::Mount, command, length).size() != 13) ++bad;
  });

  // The relay without its idle poll, so only queued commands use the link.
  RelayDurations().idlePollIntervalMs = 1 << 30;
  MountDomeRelay relay;
  relay.Start();
  CommonASCOMIPCCommandQueue queue(kMountCommandQueueName);
  const Figures relayed = Measure(samples, [&] {
    std::string reply;
    if (!queue.TrySend(command, length, reply) || reply.size() != 13) ++bad;
  });
  relay.Shutdown();
  Fundamentals::DisconnectByUser(D::Mount);

  std::printf("exchange of %s with the simulated mount over loopback TCP, %d samples each\n", command.c_str(), samples);
  std::printf("%-28s median %8.1f us   p90 %8.1f us   p99 %8.1f us\n", "direct SendCommandAndReceive", direct.median,
              direct.p90, direct.p99);
  std::printf("%-28s median %8.1f us   p90 %8.1f us   p99 %8.1f us\n", "Alpaca queue through relay", relayed.median,
              relayed.p90, relayed.p99);
  std::printf("added by queue and relay: median %.1f us; ratio of medians %.2f\n", relayed.median - direct.median,
              relayed.median / direct.median);
  if (bad) std::printf("bad replies: %d\n", bad);
  return 0;
}
