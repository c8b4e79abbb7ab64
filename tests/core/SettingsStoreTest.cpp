#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/ProfileSettingsStore.h"
#include "tests/common/FileText.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {
namespace fs = std::filesystem;

using testing::ReadFileText;

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

struct StoreFixture : ::testing::Test {
  fs::path folder = testing::MakeTempFolder("store");
  ProfileSettingsStore& store = ProfileSettingsStore::Open(folder.string(), "P");
  fs::path json = folder / "P.json";
  ~StoreFixture() override { ProfileSettingsStore::LockWaitMs() = ProfileSettingsStore::kLockWaitMs; }
};

TEST_F(StoreFixture, WritesExactBytes) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> writes;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{{"Z", "1"}, {"A", "2"}}, "{\r\n  \"Z\": \"1\",\r\n  \"A\": \"2\"\r\n}"},
      {{{"K", "a&b\"c'd+e<f>g`h\\i"}},
       "{\r\n  \"K\": \"a\\u0026b\\u0022c\\u0027d\\u002Be\\u003Cf\\u003Eg\\u0060h\\\\i\"\r\n}"},
      {{{"K", "\b\f\n\r\t\x01\x7F"}}, "{\r\n  \"K\": \"\\b\\f\\n\\r\\t\\u0001\\u007F\"\r\n}"},
      {{{"Lang", "\xE4\xB8\xAD\xE6\x96\x87"}}, "{\r\n  \"Lang\": \"\\u4E2D\\u6587\"\r\n}"},
      {{{"Emoji", "\xF0\x9F\x94\xAD"}}, "{\r\n  \"Emoji\": \"\\uD83D\\uDD2D\"\r\n}"},
      {{{"A", "1"}, {"B", "2"}, {"A", "3"}}, "{\r\n  \"A\": \"3\",\r\n  \"B\": \"2\"\r\n}"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto f = testing::MakeTempFolder("bytes");
    auto& s = ProfileSettingsStore::Open(f.string(), "P" + std::to_string(n++));
    for (const auto& [k, v] : c.writes) s.Set(k, v);
    EXPECT_EQ(ReadFileText(s.JsonPath()), c.file);
    std::map<std::string, std::string> last;
    for (const auto& [k, v] : c.writes) last[k] = v;
    for (const auto& [k, v] : last) EXPECT_EQ(s.Get(k), v) << k;
  }
  EXPECT_EQ(ProfileSettingsStore::Serialize({}), "{}");
}

TEST_F(StoreFixture, ReadsEveryKindOfMember) {
  WriteFile(json, "\xEF\xBB\xBF{ \"A\": 1, \"B\": true, \"F\": false, \"C\": null, \"D\": {\"x\": [1, 2.50]},"
                  " \"E\": \"\", \"G\": -1.5e3, \"S\": \"a\\u0026\\n\\uD83D\\uDD2D\", \"A\": \"last\" }");
  const std::pair<const char*, const char*> expected[] = {
      {"A", "last"}, {"B", "True"}, {"F", "False"}, {"C", ""}, {"D", "{\"x\": [1, 2.50]}"},
      {"E", ""},     {"G", "-1.5e3"}, {"S", "a&\n\xF0\x9F\x94\xAD"}, {"missing", ""}};
  for (const auto& [k, v] : expected) EXPECT_EQ(store.Get(k), v) << k;
  EXPECT_EQ(store.Get("a"), "");  // keys are case-sensitive
}

TEST_F(StoreFixture, UnusableFileReadsEmptyAndIsKeptBeforeReplace) {
  for (const char* bad : {"[1, 2]", "not json", "{\"A\": 1,}", "{\"A\": 01}"}) {
    auto f = testing::MakeTempFolder("bad");
    auto& s = ProfileSettingsStore::Open(f.string(), "P");
    WriteFile(f / "P.json", bad);
    EXPECT_EQ(s.Get("A"), "") << bad;
    s.Set("K", "v");
    EXPECT_EQ(ReadFileText(f / "P.json"), "{\r\n  \"K\": \"v\"\r\n}") << bad;
    int copies = 0;
    for (const auto& e : fs::directory_iterator(f)) {
      if (e.path().filename().string().rfind("P.json.bad-", 0) == 0) {
        ++copies;
        EXPECT_EQ(ReadFileText(e.path()), bad);
      }
    }
    EXPECT_EQ(copies, 1) << bad;
  }
}

TEST_F(StoreFixture, UnreadableFileIsNotReplaced) {
  if (::geteuid() == 0) {
    // Root reads a file whatever its mode: make the path unreadable by making it a folder's name instead.
    fs::create_directories(json);
    store.Set("K", "v");
    EXPECT_TRUE(fs::is_directory(json));
    EXPECT_EQ(store.Get("K"), "v");
    fs::remove(json);
    return;
  }
  WriteFile(json, "{\"Keep\": \"me\"}");
  ::chmod(json.c_str(), 0);
  store.Set("K", "v");
  ::chmod(json.c_str(), 0644);
  EXPECT_EQ(ReadFileText(json), "{\"Keep\": \"me\"}");
}

TEST_F(StoreFixture, ReloadsOnlyWhenTheStampChanges) {
  store.Set("A", "1");
  EXPECT_EQ(store.Get("A"), "1");
  // Another writer rewrites the same file in place with content of the same size and puts the time
  // back: nothing tells the versions apart, so no reload.
  struct stat st {};
  ASSERT_EQ(::stat(json.c_str(), &st), 0);
  WriteFile(json, "{\r\n  \"A\": \"2\"\r\n}");
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, json.c_str(), times, 0), 0);
  EXPECT_EQ(store.Get("A"), "1");
  // A changed stamp is seen by the next read.
  const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, json.c_str(), later, 0), 0);
  EXPECT_EQ(store.Get("A"), "2");
}

// Another process that writes as soon as this one lets go of the file lock is always read afterwards,
// even when both writes fall into one tick of the file-time clock.
TEST_F(StoreFixture, AWriteRightAfterOursIsNeverTakenAsSeen) {
  for (int round = 0; round < 200; ++round) {
    const std::string mine = "mine" + std::to_string(round);
    const std::string theirs = "theirs" + std::to_string(round);
    std::thread other([&] {
      // Once our value is in the file, waits for the lock and replaces the file as the store does.
      while (ReadFileText(json).find(mine) == std::string::npos) std::this_thread::yield();
      const int fd = ::open((folder / "P.json.lock").c_str(), O_RDWR | O_CREAT, 0644);
      ::flock(fd, LOCK_EX);
      WriteFile(folder / "other.tmp", "{\"K\": \"" + theirs + "\"}");
      fs::rename(folder / "other.tmp", json);
      ::close(fd);
    });
    store.Set("K", mine);
    other.join();
    ASSERT_EQ(store.Get("K"), theirs) << "round " << round;
  }
}

TEST_F(StoreFixture, WriteKeepsWhatAnotherProcessWrote) {
  store.Set("Mine", "1");
  WriteFile(json, "{\r\n  \"Mine\": \"1\",\r\n  \"Theirs\": \"2\"\r\n}");
  store.Set("Mine", "3");
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"Mine\": \"3\",\r\n  \"Theirs\": \"2\"\r\n}");
  EXPECT_FALSE(fs::exists(folder / "P.json.tmp"));
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".tmp");
}

TEST_F(StoreFixture, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kKeys = 40;
  // Each writer may wait as long as the other is held back by the scheduler; the half-second
  // give-up has its own test.
  ProfileSettingsStore::LockWaitMs() = 120000;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh instance in the child, as another process would have.
    auto& s = ProfileSettingsStore::Open(folder.string() + "/", "P");
    for (int i = 0; i < kKeys; ++i) s.Set("Child" + std::to_string(i), std::to_string(i));
    ::_exit(0);
  }
  for (int i = 0; i < kKeys; ++i) store.Set("Parent" + std::to_string(i), std::to_string(i));
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  auto& fresh = ProfileSettingsStore::Open(folder.string() + "//", "P");
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_EQ(fresh.Get("Child" + std::to_string(i)), std::to_string(i));
    EXPECT_EQ(fresh.Get("Parent" + std::to_string(i)), std::to_string(i));
  }
}

TEST_F(StoreFixture, LockHeldElsewhereAbandonsTheWriteAfterHalfASecond) {
  store.Set("A", "1");
  const std::string before = ReadFileText(json);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int releaseFds[2];
  ASSERT_EQ(::pipe(releaseFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open((folder / "P.json.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ::flock(fd, LOCK_EX);
    char c = 'x';
    (void)!::write(pipeFds[1], &c, 1);
    // Holds the lock until the parent is done.
    (void)!::read(releaseFds[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  store.Set("A", "2");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(490));
  EXPECT_EQ(ReadFileText(json), before);
  EXPECT_EQ(store.Get("A"), "2");  // kept in memory until the file changes
  c = 'y';
  (void)!::write(releaseFds[1], &c, 1);
  ::waitpid(child, nullptr, 0);
  ::close(releaseFds[0]);
  ::close(releaseFds[1]);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST_F(StoreFixture, LeftoverLockFileDoesNotBlock) {
  WriteFile(folder / "P.json.lock", "");
  store.Set("A", "1");
  // Written: a lock held elsewhere would have abandoned the write.
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"A\": \"1\"\r\n}");
}

TEST_F(StoreFixture, MissingFileReadsEmptyAndFirstWriteCreatesFolders) {
  auto deep = testing::MakeTempFolder("deep") / "x" / "y";
  auto& s = ProfileSettingsStore::Open(deep.string(), "Q");
  EXPECT_EQ(s.Get("A"), "");
  s.Set("A", "");
  EXPECT_EQ(ReadFileText(deep / "Q.json"), "{\r\n  \"A\": \"\"\r\n}");
  EXPECT_TRUE(fs::exists(deep / "Q.json.lock"));
}

TEST(StoreRegistry, OneInstancePerPath) {
  auto f = testing::MakeTempFolder("reg");
  EXPECT_EQ(&ProfileSettingsStore::Open(f.string(), "P"), &ProfileSettingsStore::Open(f.string(), "P"));
  EXPECT_NE(&ProfileSettingsStore::Open(f.string(), "P"), &ProfileSettingsStore::Open(f.string(), "p"));
  auto& d = ProfileSettingsStore::OpenDefault("Velsant");
  EXPECT_EQ(d.JsonPath(), std::string(std::getenv("XDG_DATA_HOME")) + "/Velsant/Velsant.json");
  EXPECT_TRUE(fs::is_directory(std::string(std::getenv("XDG_DATA_HOME")) + "/Velsant"));
}

}  // namespace
}  // namespace astrovane
