#include "core/ProfileSettingsStore.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "core/JsonMembers.h"
#include "core/JsonText.h"
#include "platform/Paths.h"

namespace astrovane {
namespace {

std::mutex g_registryMutex;
std::map<std::string, std::unique_ptr<ProfileSettingsStore>>& Registry() {
  static std::map<std::string, std::unique_ptr<ProfileSettingsStore>> registry;
  return registry;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CreateFolders(const std::string& folder) {
  if (folder.empty()) return true;
  std::string partial;
  std::size_t pos = 0;
  while (pos <= folder.size()) {
    auto next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    partial = folder.substr(0, next);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramFolderOfExecutable() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return FolderOf(std::string(buf, static_cast<std::size_t>(n)));
}

std::string RandomHex32() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", rng(), rng());
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string ProfileSettingsStore::GetDefaultBaseFolder() {
  std::string base = platform::LocalAppDataFolder();
  return base.empty() ? ProgramFolderOfExecutable() : base;
}

ProfileSettingsStore& ProfileSettingsStore::Open(const std::string& folder, const std::string& profile) {
  const std::string key = platform::JoinPath(folder, profile);
  std::lock_guard lock(g_registryMutex);
  auto& slot = Registry()[key];
  if (!slot) slot.reset(new ProfileSettingsStore(key + ".json"));
  return *slot;
}

ProfileSettingsStore& ProfileSettingsStore::OpenDefault(const std::string& profile) {
  const std::string folder = platform::JoinPath(GetDefaultBaseFolder(), profile);
  CreateFolders(folder);
  return Open(folder, profile);
}

ProfileSettingsStore::ProfileSettingsStore(std::string jsonPath)
    : jsonPath_(std::move(jsonPath)), lockPath_(jsonPath_ + ".lock") {}

std::string ProfileSettingsStore::FolderOfJson() const {
  std::string folder = FolderOf(jsonPath_);
  return folder.empty() ? platform::JoinPath(GetDefaultBaseFolder(), "Velsant Astrovane Nex") : folder;
}

std::string ProfileSettingsStore::Serialize(const std::vector<std::pair<std::string, std::string>>& values) {
  if (values.empty()) return "{}";
  std::string out = "{\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += "  \"";
    json::AppendEscaped(out, values[i].first);
    out += "\": \"";
    json::AppendEscaped(out, values[i].second);
    out += '"';
    if (i + 1 < values.size()) out += ',';
    out += "\r\n";
  }
  out += '}';
  return out;
}

ProfileSettingsStore::FileStamp ProfileSettingsStore::GetFileStamp() const {
  struct stat st {};
  if (::stat(jsonPath_.c_str(), &st) != 0) return FileStamp{};
  return FileStamp{st.st_mtim, static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size)};
}

ProfileSettingsStore::LoadResult ProfileSettingsStore::Load() const {
  LoadResult result;
  int fd = ::open(jsonPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.status = errno == ENOENT ? LoadStatus::Missing : LoadStatus::Unreadable;
    return result;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      result.status = LoadStatus::Unreadable;
      return result;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto members = json::ReadObjectMembers(text);
  if (!members) {
    result.status = LoadStatus::Malformed;
    return result;
  }
  result.status = LoadStatus::Ok;
  result.members = std::move(*members);
  return result;
}

void ProfileSettingsStore::SetValue(const std::string& key, const std::string& value) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    values_[it->second].second = value;
  } else {
    index_.emplace(key, values_.size());
    values_.emplace_back(key, value);
  }
}

void ProfileSettingsStore::ReplaceAll(const std::vector<std::pair<std::string, std::string>>& members) {
  values_.clear();
  index_.clear();
  for (const auto& [k, v] : members) SetValue(k, v);  // a repeated key keeps its first place, last value
}

void ProfileSettingsStore::ReloadIfChanged() {
  const FileStamp stamp = GetFileStamp();
  if (!loaded_ || !(stamp == lastStamp_)) {
    ReplaceAll(Load().members);
    lastStamp_ = stamp;
    loaded_ = true;
  }
}

std::string ProfileSettingsStore::Get(const std::string& key) {
  // The file is looked at before the lock, so readers on many threads do not queue behind one another's
  // look; when it differs from what is loaded, it is looked at again under the lock and read.
  const FileStamp seen = GetFileStamp();
  std::lock_guard lock(syncRoot_);
  if (!loaded_ || !(seen == lastStamp_)) ReloadIfChanged();
  auto it = index_.find(key);
  return it == index_.end() ? std::string() : values_[it->second].second;
}

std::atomic<int>& ProfileSettingsStore::LockWaitMs() {
  static std::atomic<int> waitMs{kLockWaitMs};
  return waitMs;
}

int ProfileSettingsStore::AcquireFileLock() {
  CreateFolders(FolderOf(lockPath_).empty() ? FolderOfJson() : FolderOf(lockPath_));
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      ::close(fd);
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(LockWaitMs().load())) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
  }
}

void ProfileSettingsStore::TryDeleteFile(const std::string& path) { ::unlink(path.c_str()); }

bool ProfileSettingsStore::KeepCopyOfBadFile() {
  // The unusable file is kept beside the store rather than lost to the next write.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  const std::string copy = jsonPath_ + ".bad-" + stamp;
  return ::link(jsonPath_.c_str(), copy.c_str()) == 0 || errno == EEXIST;
}

bool ProfileSettingsStore::WriteToDisk() {
  const std::string folder = FolderOfJson();
  CreateFolders(folder);
  const std::string text = Serialize(values_);
  for (int attempts = 0; attempts < 3; ++attempts) {
    if (attempts > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string tmp = platform::JoinPath(folder, FileNameOf(jsonPath_) + "." + RandomHex32() + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) continue;
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), jsonPath_.c_str()) == 0) return true;
    TryDeleteFile(tmp);
  }
  return false;
}

void ProfileSettingsStore::Set(const std::string& key, const std::string& value) {
  std::lock_guard lock(syncRoot_);
  const int lockFd = AcquireFileLock();
  LoadResult disk = Load();
  bool mayWrite = lockFd >= 0;
  if (disk.status == LoadStatus::Unreadable) {
    // Replacing a file we could not read would drop every other setting in it.
    mayWrite = false;
  } else {
    if (disk.status == LoadStatus::Malformed && mayWrite && !KeepCopyOfBadFile()) mayWrite = false;
    ReplaceAll(disk.members);
  }
  SetValue(key, value);
  loaded_ = true;
  if (mayWrite) WriteToDisk();
  // Taken while the file lock is still held: a write of another process can only come after it, and
  // then it changes the stamp and is read.
  lastStamp_ = GetFileStamp();
  if (lockFd >= 0) ::close(lockFd);
}

}  // namespace astrovane
