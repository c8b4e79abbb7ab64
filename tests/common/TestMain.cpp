#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/TempEnvironment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  astrovane::testing::SetUpTempEnvironment();
  int rc = RUN_ALL_TESTS();
  // Keep the folder when asked to, for a look after a failure.
  if (!std::getenv("ASTROVANE_KEEP_TEST_FILES")) {
    std::error_code ec;
    std::filesystem::remove_all(astrovane::testing::TestRoot(), ec);
  }
  return rc;
}
