#include <cstdio>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
#include "alpaca/server/AlpacaHostOptions.h"
#include "core/BackgroundTasks.h"
#include "core/ErrorText.h"
#include "core/iers/Iers.h"
#include "core/Log.h"
#include "core/ProgramSignals.h"
#include "core/Startup.h"
#include "core/host/AlpacaHostControl.h"
#ifdef ASTROVANE_HAVE_WINDOWS
#include "app/WindowedProgram.h"
#endif

namespace {

// What every run of the Alpaca host serves: the device adapters and their routes.
astrovane::alpaca::AlpacaHostSetup MakeAlpacaHostSetup() {
  astrovane::alpaca::AlpacaHostSetup setup;
  setup.Devices = astrovane::alpaca::AlpacaDeviceRegistrations();
  return setup;
}

// "port 5000" or "ports 5000, 5001" for the addresses the server alone would take; empty when the
// arguments name no usable address.
std::string DescribeServerPorts(const std::vector<std::string>& arguments) {
  namespace alpaca = astrovane::alpaca;
  try {
    const auto addresses =
        alpaca::Program::GetListenAddresses(arguments, std::nullopt, alpaca::AlpacaHostOptions::FromEnvironment(std::nullopt));
    std::string ports;
    for (const auto& address : addresses) ports += (ports.empty() ? "" : ", ") + std::to_string(address.Port);
    return (addresses.size() == 1 ? "port " : "ports ") + ports;
  } catch (...) {
    return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace F = astrovane::Fundamentals;
  namespace Program = astrovane::alpaca::Program;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // From here SIGINT and SIGTERM stop the program in order on every path.
  F::StopOnSignals signals;

  F::SetAlpacaHostRunner(
      [](const std::vector<std::string>& args, std::optional<int> port, std::stop_token stop) {
        Program::Run(args, port, stop, MakeAlpacaHostSetup());
      },
      Program::GetListeningPort);

  F::StartupHooks hooks;
  hooks.refreshIersDataAtStartup = F::RefreshIersDataAtStartup;
  // The server alone runs until SIGINT or SIGTERM; its failure leaves Main, which reports it.
  hooks.runAlpacaServerAlone = [&signals](const std::vector<std::string>& args) {
    try {
      Program::RunAsync(args, signals.Token(), MakeAlpacaHostSetup()).get();
    } catch (...) {
      const std::string ports = DescribeServerPorts(args);
      std::fprintf(stderr, "astrovane: the Alpaca server could not run%s%s: %s\n", ports.empty() ? "" : " on ",
                   ports.c_str(), F::DescribeInnermostError(std::current_exception()).c_str());
      throw;
    }
  };
#ifdef ASTROVANE_HAVE_WINDOWS
  hooks.runWindowedProgram = [&signals](const std::vector<std::string>& args) {
    return astrovane::app::RunWindowedProgram(args, signals.Token());
  };
#else
  hooks.runWindowedProgram = [](const std::vector<std::string>& args) {
    F::StartAlpacaHostOnConfiguredPort(args);
    F::WriteLog("ERROR: The main window is not available in this build.");
    std::fprintf(stderr, "The main window is not available in this build; start with --alpaca.\n");
    F::StopAlpacaHost();
    F::WaitForStoppedAlpacaHosts();
    return 1;
  };
#endif
  F::SetStartupHooks(std::move(hooks));
  const int rc = F::Main(arguments);
  // The earth-orientation download must not outlive the log and the settings it writes.
  F::StopIersRefresh();
  return F::FinishProgram(rc);
}
