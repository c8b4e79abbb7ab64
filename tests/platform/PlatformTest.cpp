/*
 * Checks the folder paths and the one-holder lock against the real file system and environment.
 * Tests that need special folders build them in a fresh temporary folder. Environment variables
 * and the umask belong to the whole process, so a test that changes one saves it first and
 * restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {

TEST(Paths, FoldersFollowTheEnvironment) {
  // The three variables must be set before this test runs, since getenv returns null for an unset
  // one and that cannot be compared with a string.
  EXPECT_EQ(platform::LocalAppDataFolder(), std::getenv("XDG_DATA_HOME"));
  EXPECT_EQ(platform::TempFolder(), std::getenv("TMPDIR"));
  EXPECT_EQ(platform::PrivateRuntimeFolder(), std::getenv("XDG_RUNTIME_DIR"));
  // Slashes on both sides of the seam merge into one, and an empty first part adds none, so the
  // result stays relative.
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
  // Taken before the variable is restored, while the checks come after, so a failed assertion
  // cannot leave the changed value behind.
  std::string folder = platform::PrivateRuntimeFolder();
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder, open.string());
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link in place of a real folder would not pass
  // by its target's mode.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(Paths, CreateFoldersMakesTheMissingFoldersAndSaysWhetherAFolderIsThere) {
  const auto root = testing::MakeTempFolder("create-folders");
  // Mode 0700 differs from what new folders get below, so a changed mode on this one would show.
  ASSERT_EQ(::mkdir((root / "exists").c_str(), 0700), 0);
  { std::ofstream((root / "file").string()) << "x"; }
  // A relative target is resolved from the link's own folder, so this one leads to the folder made
  // above.
  ASSERT_EQ(::symlink("exists", (root / "link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (root / "dangling").c_str()), 0);
  // Fixes the outcome whatever the caller's umask is: 0777 without 022 leaves 0755.
  const mode_t savedMask = ::umask(022);
  struct Case {
    std::string path;  // under the root
    bool folder;
  };
  // The rows share one tree and run in order. The result tells whether a folder is there at the
  // end, so one that already existed counts as true, while a plain file or a link to nothing gives
  // false, also as a parent.
  const Case cases[] = {
      {"a/b/c", true},      {"trailing/slash/", true}, {"double//slash", true}, {"exists", true},
      {"exists/x/y", true}, {"link/under", true},      {"file", false},         {"file/x", false},
      {"dangling", false},  {"dangling/x", false},
  };
  for (const auto& c : cases) {
    const std::string path = (root / c.path).string();
    EXPECT_EQ(platform::CreateFolders(path), c.folder) << c.path;
  }
  ::umask(savedMask);
  // Created folders get the mode the umask leaves (through a link too); an existing folder keeps its own.
  for (const char* created : {"a", "a/b", "a/b/c", "exists/x/y", "exists/under"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((root / created).c_str(), &st), 0) << created;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << created;
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << created;
  }
  struct stat st {};
  ASSERT_EQ(::stat((root / "exists").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // An empty path leaves nothing to create and counts as success.
  EXPECT_TRUE(platform::CreateFolders(""));
}

// Both locks live in one process, so the name must be held per object; a lock owned by the process
// as a whole would let the second one in.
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
