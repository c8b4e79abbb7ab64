#include <cstdio>
#include <string>
#include <vector>

#include "alpaca/devices/AlpacaDeviceRegistrations.h"
#include "alpaca/server/AlpacaHost.h"
#include "core/iers/Iers.h"
#include "core/Log.h"
#include "core/Startup.h"
#include "core/host/AlpacaHostControl.h"

namespace {

// What every run of the Alpaca host serves: the device adapters and their routes.
astrovane::alpaca::AlpacaHostSetup MakeAlpacaHostSetup() {
  astrovane::alpaca::AlpacaHostSetup setup;
  setup.Devices = astrovane::alpaca::AlpacaDeviceRegistrations();
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  namespace F = astrovane::Fundamentals;
  namespace Program = astrovane::alpaca::Program;
  std::vector<std::string> arguments(argv + 1, argv + argc);

  F::SetAlpacaHostRunner([](const std::vector<std::string>& args, std::optional<int> port, std::stop_token stop) {
    Program::Run(args, port, stop, MakeAlpacaHostSetup());
  });

  F::StartupHooks hooks;
  hooks.refreshIersDataAtStartup = F::RefreshIersDataAtStartup;
  // The server alone runs until SIGINT or SIGTERM; its failure leaves Main.
  hooks.runAlpacaServerAlone = [](const std::vector<std::string>& args) {
    Program::RunAsync(args, MakeAlpacaHostSetup()).get();
  };
  hooks.runWindowedProgram = [](const std::vector<std::string>& args) {
    F::StartAlpacaHostOnConfiguredPort(args);
    // The main-window loop comes here once the main window exists.
    F::WriteLog("ERROR: The main window is not available in this build.");
    std::fprintf(stderr, "The main window is not available in this build; start with --alpaca.\n");
    F::StopAlpacaHost();
    F::WaitForStoppedAlpacaHosts();
    return 1;
  };
  F::SetStartupHooks(std::move(hooks));
  const int rc = F::Main(arguments);
  // The earth-orientation download must not outlive the log and the settings it writes.
  F::StopIersRefresh();
  return rc;
}
