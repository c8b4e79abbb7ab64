#pragma once
#include <filesystem>
#include <string>

namespace astrovane::testing {

// The fresh folder this test program runs in; XDG_DATA_HOME, XDG_RUNTIME_DIR, TMPDIR and HOME
// point below it, so no test touches a real home and programs can run in parallel.
const std::filesystem::path& TestRoot();

// A new empty folder below TestRoot() for one test.
std::filesystem::path MakeTempFolder(const std::string& prefix);

// Points the environment at a fresh set of folders below TestRoot(); called by the test main.
void SetUpTempEnvironment();

}  // namespace astrovane::testing
