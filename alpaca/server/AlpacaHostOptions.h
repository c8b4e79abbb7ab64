#pragma once
#include <optional>
#include <string>

namespace astrovane::alpaca {

inline constexpr int kAlpacaDiscoveryPort = 32227;

// The port chosen for one run of the host. The run announces the port it listens on instead when an
// address override chose another one.
struct AlpacaHostOptions {
  int Port = 33333;

  // A passed port unchanged; else the environment's port rule.
  static AlpacaHostOptions FromEnvironment(std::optional<int> port);
  // The variable read as a decimal int32 (blanks and one sign allowed), else the default.
  static AlpacaHostOptions FromEnvironmentVariable(const std::string& name, int defaultPort);
};

}  // namespace astrovane::alpaca
