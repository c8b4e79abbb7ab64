#include "alpaca/server/AlpacaHostOptions.h"

#include "core/host/AlpacaHostControl.h"

namespace astrovane::alpaca {

AlpacaHostOptions AlpacaHostOptions::FromEnvironment(std::optional<int> port) {
  // The rule lives in one place, shared with the windowed program's display of the port.
  return AlpacaHostOptions{port ? *port : Fundamentals::AlpacaPortFromEnvironment()};
}

AlpacaHostOptions AlpacaHostOptions::FromEnvironmentVariable(const std::string& name, int defaultPort) {
  return AlpacaHostOptions{Fundamentals::ReadAlpacaPortVariable(name.c_str(), defaultPort)};
}

}  // namespace astrovane::alpaca
