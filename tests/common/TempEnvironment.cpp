/*
 * Builds a private folder tree for one test process and points the environment at it.
 * SetUpTempEnvironment must run before MakeTempFolder, which puts its folders below the root set
 * there.
 */
#include "tests/common/TempEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace astrovane::testing {
namespace fs = std::filesystem;

namespace {
fs::path g_root;
std::atomic<int> g_counter{0};
}  // namespace

const fs::path& TestRoot() { return g_root; }

fs::path MakeTempFolder(const std::string& prefix) {
  // The atomic counter keeps names apart even for equal prefixes: "qpa-0", then "qpa-1".
  fs::path p = g_root / (prefix + "-" + std::to_string(g_counter.fetch_add(1)));
  fs::create_directories(p);
  return p;
}

void SetUpTempEnvironment() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/astrovane-test-XXXXXX";
  // mkdtemp replaces the six X in place, so tmpl then holds the real path.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create the test folder");
  g_root = tmpl;
  for (const char* sub : {"data", "runtime", "tmp", "home"}) fs::create_directories(g_root / sub);
  ::chmod((g_root / "runtime").c_str(), 0700);
  ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (g_root / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
  ::setenv("HOME", (g_root / "home").c_str(), 1);
}

}  // namespace astrovane::testing
