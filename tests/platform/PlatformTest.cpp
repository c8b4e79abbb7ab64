#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {

TEST(Paths, FoldersFollowTheEnvironment) {
  EXPECT_EQ(platform::LocalAppDataFolder(), std::getenv("XDG_DATA_HOME"));
  EXPECT_EQ(platform::TempFolder(), std::getenv("TMPDIR"));
  EXPECT_EQ(platform::PrivateRuntimeFolder(), std::getenv("XDG_RUNTIME_DIR"));
  EXPECT_EQ(platform::JoinPath("a/", "/b"), "a/b");
  EXPECT_EQ(platform::JoinPath("a", "b"), "a/b");
  EXPECT_EQ(platform::JoinPath("", "b"), "b");
}

TEST(Paths, RuntimeFolderRefusesAFolderOthersCanWrite) {
  // A world-writable XDG_RUNTIME_DIR is not trusted; our own private folder in TMPDIR is used instead.
  const std::string saved = std::getenv("XDG_RUNTIME_DIR");
  auto open = testing::MakeTempFolder("open-runtime");
  ::chmod(open.c_str(), 0777);
  ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  std::string folder = platform::PrivateRuntimeFolder();
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder, open.string());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(SingleInstance, SecondHolderIsRefusedUntilRelease) {
  platform::SingleInstanceLock first;
  platform::SingleInstanceLock second;
  ASSERT_TRUE(first.TryAcquire("InstanceTest"));
  EXPECT_FALSE(second.TryAcquire("InstanceTest"));
  first.Release();
  EXPECT_TRUE(second.TryAcquire("InstanceTest"));
}

}  // namespace
}  // namespace astrovane
