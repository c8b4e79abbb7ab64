#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "core/Log.h"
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

// Waits (up to a generous cap) for a condition another thread or the retry brings about.
bool WaitFor(const std::function<bool()>& condition) {
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > cap) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::size_t CountInLog(const std::string& text) {
  const std::string log = ReadFileText(Fundamentals::GetLogFilePath());
  std::size_t n = 0;
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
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

// The live status is set many times a second, mostly to what it already is: such a Set leaves the file
// alone (no new file, no sync), while a changed value, and one another process changed meanwhile, are written.
TEST_F(StoreFixture, ASetOfTheValueTheFileHoldsLeavesTheFileAlone) {
  store.Set("A", "1");
  store.Set("B", "2");
  const auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(json.c_str(), &st), 0);
    return st.st_ino;
  };
  const auto first = inode();
  store.Set("A", "1");
  store.Set("B", "2");
  EXPECT_EQ(inode(), first);
  // Another process wrote A = 5: setting 1 again is a change for the file.
  WriteFile(folder / "other.tmp", "{\r\n  \"A\": \"5\",\r\n  \"B\": \"2\"\r\n}");
  fs::rename(folder / "other.tmp", json);
  const auto theirs = inode();
  store.Set("A", "1");
  EXPECT_NE(inode(), theirs);
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"A\": \"1\",\r\n  \"B\": \"2\"\r\n}");
  // A key the file lacks is written even when empty.
  const auto before = inode();
  store.Set("C", "");
  EXPECT_NE(inode(), before);
  EXPECT_NE(ReadFileText(json).find("\"C\": \"\""), std::string::npos);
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
  EXPECT_EQ(store.Get("A"), "2");  // kept until it can be written
  c = 'y';
  (void)!::write(releaseFds[1], &c, 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(WaitFor([&] { return !store.HasPendingChanges(); }));
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"A\": \"2\"\r\n}");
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


// ---- changes that cannot be written at once ----

// Another process's hold of the lock file: flock on an open file of its own, which conflicts with the
// store's even within one process.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& lockFile) : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644)) {
    ::flock(fd_, LOCK_EX);
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A small tmpfs on a folder when this test may mount one (root with the right to mount); else nothing,
// and the faults are made by the store's test hook instead.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& folder)
      : folder_(folder), mounted_(::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {}
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool SetReadOnly(bool readOnly) {
    return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), "size=64k") == 0;
  }
  // Fills what space is left with one file.
  void Fill() {
    std::ofstream out(folder_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  void Empty() {
    std::error_code ec;
    fs::remove(folder_ / "filler", ec);
  }

 private:
  fs::path folder_;
  bool mounted_;
};

struct KeptChangesFixture : ::testing::Test {
  KeptChangesFixture() { ProfileSettingsStore::RetryIntervalMs() = 20; }
  ~KeptChangesFixture() override {
    ProfileSettingsStore::SetFileFaultForTesting({});
    ProfileSettingsStore::RetryIntervalMs() = ProfileSettingsStore::kRetryIntervalMs;
    ProfileSettingsStore::LockWaitMs() = ProfileSettingsStore::kLockWaitMs;
  }
  static void AddOne(ProfileSettingsStore& store) {
    store.Update([](ProfileSettingsStore::Editor& values) {
      values.Set("Count", std::to_string(std::stoi("0" + values.Get("Count")) + 1));
    });
  }
};

// Two instances of one file that meet only at the lock file, as two processes do, each adding one 200
// times: no addition is lost.
TEST_F(KeptChangesFixture, TwoInstancesCountingTogetherLoseNothing) {
  const fs::path folder = testing::MakeTempFolder("count");
  auto& first = ProfileSettingsStore::Open(folder.string(), "P");
  auto& second = ProfileSettingsStore::Open(folder.string() + "/.", "P");
  ASSERT_NE(&first, &second);
  auto count = [](ProfileSettingsStore* store) {
    for (int i = 0; i < 200; ++i) AddOne(*store);
  };
  std::thread a(count, &first), b(count, &second);
  a.join();
  b.join();
  // A write given up on a busy lock is kept and made later: the count is right once none is left.
  ASSERT_TRUE(WaitFor([&] { return !first.HasPendingChanges() && !second.HasPendingChanges(); }));
  EXPECT_EQ(ReadFileText(folder / "P.json"), "{\r\n  \"Count\": \"400\"\r\n}");
  EXPECT_EQ(first.Get("Count"), "400");
  EXPECT_EQ(second.Get("Count"), "400");
}

// A write that cannot be made is kept: it reads back, stands over the file's older values, keeps what
// another writer adds meanwhile, is logged once, and reaches the file once the cause is gone. Only a lock
// another process holds is waited for.
TEST_F(KeptChangesFixture, AChangeThatCannotBeWrittenIsKeptAndWrittenLater) {
  enum class Fault { LockHeld, FullDisk, ReadOnlyFolder };
  struct Case {
    const char* name;
    Fault fault;
    const char* logged;  // the reason in the log (either of two texts)
    const char* loggedOr;
  };
  const Case cases[] = {
      {"lock held elsewhere", Fault::LockHeld, "is held by another process", nullptr},
      {"full file system", Fault::FullDisk, "No space left on device", nullptr},
      {"read-only folder", Fault::ReadOnlyFolder, "Read-only file system", "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testing::MakeTempFolder("kept");
    SmallFileSystem small(folder);
    auto& store = ProfileSettingsStore::Open(folder.string(), "P");
    const fs::path json = folder / "P.json";
    store.Set("A", "1");
    AddOne(store);
    ASSERT_EQ(ReadFileText(json), "{\r\n  \"A\": \"1\",\r\n  \"Count\": \"1\"\r\n}");
    const std::string notWritten = "Settings file " + store.JsonPath() + " not written";
    const std::size_t loggedBefore = CountInLog(notWritten);

    std::optional<LockHolder> holder;
    switch (c.fault) {
      case Fault::LockHeld:
        holder.emplace(folder / "P.json.lock");
        break;
      case Fault::FullDisk:
        if (small.Mounted()) {
          small.Fill();
        } else {
          ProfileSettingsStore::SetFileFaultForTesting(
              [](ProfileSettingsStore::FileStep step) { return step == ProfileSettingsStore::FileStep::WriteTemporary ? ENOSPC : 0; });
        }
        break;
      case Fault::ReadOnlyFolder:
        if (small.Mounted()) {
          ASSERT_TRUE(small.SetReadOnly(true));
        } else if (::geteuid() != 0) {
          fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
          fs::permissions(folder / "P.json.lock", fs::perms::owner_read);
        } else {
          ProfileSettingsStore::SetFileFaultForTesting(
              [](ProfileSettingsStore::FileStep step) { return step == ProfileSettingsStore::FileStep::OpenLock ? EROFS : 0; });
        }
        break;
    }
    const long long waitsBefore = ProfileSettingsStore::LockWaitSteps().load();
    store.Set("A", "2");
    store.Set("B", "mine");
    AddOne(store);
    EXPECT_EQ(ProfileSettingsStore::LockWaitSteps().load() > waitsBefore, c.fault == Fault::LockHeld)
        << "only a lock held elsewhere is waited for";
    EXPECT_TRUE(store.HasPendingChanges());
    EXPECT_EQ(ReadFileText(json), "{\r\n  \"A\": \"1\",\r\n  \"Count\": \"1\"\r\n}");
    EXPECT_EQ(store.Get("A"), "2");
    EXPECT_EQ(store.Get("Count"), "2");

    std::string expected = "{\r\n  \"A\": \"2\",\r\n  \"Count\": \"2\",\r\n  \"B\": \"mine\"\r\n}";
    if (c.fault == Fault::LockHeld) {
      // The lock's holder writes: a key of its own, the count, and B, which it changes after us.
      WriteFile(folder / "other.tmp", "{\"A\": \"1\", \"Count\": \"5\", \"B\": \"theirs\", \"Theirs\": \"x\"}");
      fs::rename(folder / "other.tmp", json);
      EXPECT_EQ(store.Get("Theirs"), "x");
      EXPECT_EQ(store.Get("A"), "2") << "the kept change stands over the file's older value";
      EXPECT_EQ(store.Get("Count"), "6") << "the kept addition counts on the other writer's count";
      EXPECT_EQ(store.Get("B"), "theirs") << "a later change of the same key wins";
      expected = "{\r\n  \"A\": \"2\",\r\n  \"Count\": \"6\",\r\n  \"B\": \"theirs\",\r\n  \"Theirs\": \"x\"\r\n}";
    }
    // Failed retries meanwhile add nothing to the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountInLog(notWritten) - loggedBefore, 1u);
    const std::string log = ReadFileText(Fundamentals::GetLogFilePath());
    EXPECT_TRUE(log.find(c.logged) != std::string::npos || (c.loggedOr && log.find(c.loggedOr) != std::string::npos));

    holder.reset();
    ProfileSettingsStore::SetFileFaultForTesting({});
    if (small.Mounted()) {
      ASSERT_TRUE(small.SetReadOnly(false));
      small.Empty();
    } else if (c.fault == Fault::ReadOnlyFolder && ::geteuid() != 0) {
      fs::permissions(folder, fs::perms::owner_all);
      fs::permissions(folder / "P.json.lock", fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(json) == expected && !store.HasPendingChanges(); }))
        << ReadFileText(json);
    EXPECT_EQ(CountInLog("Settings file " + store.JsonPath() + " written again"), 1u);
  }
}

// Without the background retry, kept changes go with the next write of the store, and at shut-down.
TEST_F(KeptChangesFixture, KeptChangesGoWithTheNextWriteAndAtShutdown) {
  ProfileSettingsStore::RetryIntervalMs() = 3600000;
  ProfileSettingsStore::LockWaitMs() = 0;
  const fs::path folder = testing::MakeTempFolder("next");
  auto& store = ProfileSettingsStore::Open(folder.string(), "P");
  std::optional<LockHolder> holder(std::in_place, folder / "P.json.lock");
  store.Set("A", "1");
  holder.reset();
  store.Set("B", "2");
  EXPECT_EQ(ReadFileText(folder / "P.json"), "{\r\n  \"A\": \"1\",\r\n  \"B\": \"2\"\r\n}");

  holder.emplace(folder / "P.json.lock");
  AddOne(store);
  holder.reset();
  EXPECT_TRUE(store.HasPendingChanges());
  ProfileSettingsStore::WritePendingAtShutdown();
  EXPECT_EQ(ReadFileText(folder / "P.json"), "{\r\n  \"A\": \"1\",\r\n  \"B\": \"2\",\r\n  \"Count\": \"1\"\r\n}");
  EXPECT_FALSE(store.HasPendingChanges());
}

// ---- live status and settings ----

// The file steps the stores of this process take (a test uses one store).
class StepLog {
 public:
  using Step = ProfileSettingsStore::FileStep;
  StepLog() {
    ProfileSettingsStore::SetFileFaultForTesting([this](Step step) {
      std::lock_guard lock(mutex_);
      steps_.push_back(step);
      return 0;
    });
  }
  ~StepLog() { ProfileSettingsStore::SetFileFaultForTesting({}); }
  std::vector<Step> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(steps_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Step> steps_;
};

struct LiveStatusFixture : ::testing::Test {
  LiveStatusFixture() {
    // The status is written when a test asks for it, not when a second has passed.
    ProfileSettingsStore::StatusWriteIntervalMs() = 3600000;
    store.SetLiveStatusKeys([](const std::string& key) { return key.rfind("Status", 0) == 0; });
  }
  ~LiveStatusFixture() override {
    ProfileSettingsStore::StatusWriteIntervalMs() = ProfileSettingsStore::kStatusWriteIntervalMs;
    ProfileSettingsStore::LockWaitMs() = ProfileSettingsStore::kLockWaitMs;
  }
  fs::path folder = testing::MakeTempFolder("live");
  ProfileSettingsStore& store = ProfileSettingsStore::Open(folder.string(), "P");
  fs::path json = folder / "P.json";
};

// A setting is on disk, synced, when Set returns; a burst of status changes is seen at once in this process
// and costs one rewrite, the next one of the store, which syncs the folder only when it carries a setting.
TEST_F(LiveStatusFixture, AStatusBurstIsOneRewriteAndASettingIsSyncedBeforeSetReturns) {
  using Step = StepLog::Step;
  EXPECT_EQ(store.Get("Setting"), "");
  StepLog steps;
  store.Set("Setting", "a");
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"Setting\": \"a\"\r\n}");
  const std::vector<Step> synced = {Step::OpenLock,      Step::Read,    Step::CreateTemporary, Step::WriteTemporary,
                                    Step::SyncTemporary, Step::Replace, Step::SyncFolder};
  EXPECT_EQ(steps.Take(), synced);

  auto burst = [&](int round) {
    for (int i = 0; i < 50; ++i) {
      const std::string value = std::to_string(round * 100 + i);
      store.Set("StatusA", value);
      store.Update([&](ProfileSettingsStore::Editor& values) {
        values.Set("StatusB", value);
        values.Set("StatusBCommandExpireTime", values.Get("StatusA"));
      });
      EXPECT_EQ(store.Get("StatusA"), value);
      EXPECT_EQ(store.Get("StatusBCommandExpireTime"), value);
    }
  };
  burst(1);
  EXPECT_TRUE(steps.Take().empty()) << "status waits for the store's next rewrite";
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"Setting\": \"a\"\r\n}");
  EXPECT_TRUE(store.HasPendingChanges());

  // The next setting takes the status along in its one synced rewrite.
  store.Set("Setting", "b");
  EXPECT_EQ(steps.Take(), synced);
  EXPECT_EQ(ReadFileText(json), "{\r\n  \"Setting\": \"b\",\r\n  \"StatusA\": \"149\",\r\n  \"StatusB\": \"149\",\r\n"
                                "  \"StatusBCommandExpireTime\": \"149\"\r\n}");
  EXPECT_FALSE(store.HasPendingChanges());

  // Status alone: one rewrite when it is due (here at shut-down), without the folder sync.
  burst(2);
  ProfileSettingsStore::WritePendingAtShutdown();
  const auto taken = steps.Take();
  EXPECT_EQ(std::count(taken.begin(), taken.end(), Step::Replace), 1);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), Step::SyncFolder), 0);
  EXPECT_EQ(store.Get("StatusA"), "249");
  EXPECT_NE(ReadFileText(json).find("\"StatusBCommandExpireTime\": \"249\""), std::string::npos);
}

// What the store holds already costs no lock and no read: only the file's stamp is looked at, so a value
// another process changed since is written again.
TEST_F(LiveStatusFixture, AnUnchangedSetOrUpdateTouchesNoFile) {
  store.Set("Setting", "a");
  store.Set("StatusA", "1");
  ProfileSettingsStore::WritePendingAtShutdown();
  const std::string both = "{\r\n  \"Setting\": \"a\",\r\n  \"StatusA\": \"1\"\r\n}";
  ASSERT_EQ(ReadFileText(json), both);
  StepLog steps;
  store.Set("Setting", "a");
  store.Set("StatusA", "1");
  store.Update([](ProfileSettingsStore::Editor& values) { values.Set("Setting", values.Get("Setting")); });
  store.Update([](ProfileSettingsStore::Editor& values) {
    if (values.Get("StatusA") != "1") values.Set("StatusA", "1");
  });
  EXPECT_TRUE(steps.Take().empty());
  EXPECT_FALSE(store.HasPendingChanges());

  WriteFile(folder / "other.tmp", "{\"Setting\": \"z\", \"StatusA\": \"1\"}");
  fs::rename(folder / "other.tmp", json);
  store.Set("Setting", "a");
  EXPECT_EQ(ReadFileText(json), both);
}

// While another process holds the lock and a writer of this process waits for it, readers and status
// writers of this process go on: they finish while the writer still waits.
TEST_F(LiveStatusFixture, AReaderDoesNotWaitForTheFileLock) {
  store.Set("Setting", "a");
  ProfileSettingsStore::LockWaitMs() = 600000;
  LockHolder holder(folder / "P.json.lock");
  const long long waits = ProfileSettingsStore::LockWaitSteps().load();
  std::atomic<bool> written{false};
  std::thread writer([&] {
    store.Set("Setting", "b");
    written = true;
  });
  ASSERT_TRUE(WaitFor([&] { return ProfileSettingsStore::LockWaitSteps().load() > waits; }));
  std::atomic<bool> read{false};
  std::string seen;
  std::thread reader([&] {
    store.Set("StatusA", "moving");
    seen = store.Get("Setting") + " " + store.Get("StatusA");
    read = true;
  });
  EXPECT_TRUE(WaitFor([&] { return read.load(); })) << "the reader waited for the writer";
  EXPECT_FALSE(written.load());
  holder.Release();
  writer.join();
  reader.join();
  EXPECT_EQ(seen, "b moving");
  EXPECT_NE(ReadFileText(json).find("\"Setting\": \"b\""), std::string::npos);
}

TEST_F(StoreFixture, AWriterRemovesLeftoverTemporaryFilesOfItsStore) {
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const std::pair<std::string, bool> files[] = {
      {"P.json." + hex + ".tmp", true},
      {"P.json.fedcba9876543210fedcba9876543210.tmp", true},
      {"Q.json." + hex + ".tmp", false},                   // another store's
      {"P.json.0123456789ABCDEF0123456789ABCDEF.tmp", false},  // not a name this store makes
      {"P.json.123.tmp", false},
      {"P.json." + hex + ".tmp.keep", false},
  };
  for (const auto& [name, removed] : files) WriteFile(folder / name, "{}");
  store.Set("K", "v");
  for (const auto& [name, removed] : files) EXPECT_EQ(fs::exists(folder / name), !removed) << name;
}

// Every invalid file is kept under a name of its own, also when several come within one second.
TEST_F(StoreFixture, EveryInvalidFileIsKeptUnderANameOfItsOwn) {
  // The names of the coming seconds are taken already, so each copy needs a name past them.
  std::set<std::string> placeholders;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 5; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const std::string name = std::string("P.json.bad-") + stamp;
    WriteFile(folder / name, "placeholder");
    placeholders.insert(name);
  }
  const std::string bad[] = {"not json", "[1, 2]"};
  for (const auto& text : bad) {
    WriteFile(json, text);
    store.Set("K", "v");
  }
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("P.json.bad-", 0) == 0 && !placeholders.count(name)) {
      kept.push_back(ReadFileText(e.path()));
      EXPECT_EQ(CountInLog("kept as " + e.path().string() + "."), 1u) << name;
    }
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"[1, 2]", "not json"}));
  for (const auto& name : placeholders) EXPECT_EQ(ReadFileText(folder / name), "placeholder");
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
