#include <string>
#include <vector>

#include "core/Startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  astrovane::Fundamentals::StartupHooks hooks;
  astrovane::Fundamentals::SetStartupHooks(std::move(hooks));
  return astrovane::Fundamentals::Main(arguments);
}
