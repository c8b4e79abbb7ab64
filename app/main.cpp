#include <string>
#include <vector>

#include "astronomy/Iers.h"
#include "core/Startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  astrovane::Fundamentals::StartupHooks hooks;
  hooks.refreshIersDataAtStartup = astrovane::Fundamentals::RefreshIersDataAtStartup;
  astrovane::Fundamentals::SetStartupHooks(std::move(hooks));
  const int rc = astrovane::Fundamentals::Main(arguments);
  // The earth-orientation download must not outlive the log and the settings it writes.
  astrovane::Fundamentals::StopIersRefresh();
  return rc;
}
