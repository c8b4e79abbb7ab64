// astrovane-devsim: serves simulated devices for trying the program by hand.
//   astrovane-devsim mount --tcp 8080
//   astrovane-devsim focuser:rotator --pty
// Prints where each device listens and every command it receives; runs until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/simulator/DeviceSimulator.h"

namespace {
// A signal handler may do very little, so it only sets this flag; the loop in main sees it after
// its current sleep.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// A port as written on the command line: decimal digits only, 0 (any free port) to 65535.
std::optional<int> ParsePort(const std::string& text) {
  // Digits only and at most five of them means std::stoi below cannot throw or overflow; "99999"
  // gets through here and fails the range check.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int port = std::stoi(text);
  if (port > 65535) return std::nullopt;
  return port;
}

void Usage() {
  std::fprintf(stderr,
               "usage: astrovane-devsim DEVICE [--tcp PORT] [--pty] [DEVICE [--tcp PORT] [--pty] ...]\n"
               "DEVICE: mount, mount:<model code>, dome:<type 1-6>, focuser, focuser:rotator,\n"
               "        filterwheel:5, filterwheel:8\n"
               "Without --tcp or --pty a device is served on a pseudo-terminal.\n");
}
}  // namespace

int main(int argc, char** argv) {
  using astrovane::sim::DeviceSimulator;
  struct Entry {
    std::string name;
    // -1 stands for no --tcp, since 0 is a valid request for any free port.
    int tcpPort = -1;
    bool pty = false;
  };
  std::vector<Entry> entries;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options belong to the device named last before them. One that comes before any device, or a
    // --tcp with no value after it, falls through to the usage text and exit code 2.
    if (a == "--tcp" && i + 1 < argc && !entries.empty()) {
      const std::string value = argv[++i];
      const auto port = ParsePort(value);
      if (!port) {
        std::fprintf(stderr, "astrovane-devsim: --tcp takes a port from 0 to 65535 (0: any free port), not \"%s\"\n",
                     value.c_str());
        return 2;
      }
      entries.back().tcpPort = *port;
    } else if (a == "--pty" && !entries.empty()) {
      entries.back().pty = true;
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] != '-') {
      entries.push_back({a});
    } else {
      Usage();
      return 2;
    }
  }
  if (entries.empty()) {
    Usage();
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  std::vector<std::unique_ptr<DeviceSimulator>> sims;
  try {
    for (auto& e : entries) {
      auto device = astrovane::sim::MakeDevice(e.name);
      if (!device) {
        std::fprintf(stderr, "unknown device: %s\n", e.name.c_str());
        return 2;
      }
      // sims grows in step with entries, so the same index gives a simulator and its name in the
      // loop below.
      sims.push_back(std::make_unique<DeviceSimulator>(std::move(device)));
      if (e.tcpPort >= 0) std::printf("%s: tcp 127.0.0.1:%d\n", e.name.c_str(), sims.back()->StartTcp(e.tcpPort));
      // A device with both options is served both ways; one with neither gets a pseudo-terminal.
      if (e.pty || e.tcpPort < 0) std::printf("%s: serial %s\n", e.name.c_str(), sims.back()->StartPty().c_str());
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "%s\n", ex.what());
    return 1;
  }
  // Output to a pipe or file is buffered, so without this the addresses would not appear before
  // the first pass of the loop.
  std::fflush(stdout);

  // Counts the commands already printed for each device: with 3 shown and 5 received, the next
  // pass prints those at index 3 and 4.
  std::vector<std::size_t> shown(sims.size(), 0);
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (std::size_t i = 0; i < sims.size(); ++i) {
      const auto commands = sims[i]->ReceivedCommands();
      for (; shown[i] < commands.size(); ++shown[i])
        std::printf("%s <- %s\n", entries[i].name.c_str(), commands[shown[i]].c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
