#include "core/ProfileSettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "core/JsonMembers.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "platform/Paths.h"

namespace astrovane {
namespace {

std::mutex g_registryMutex;
std::map<std::string, std::unique_ptr<ProfileSettingsStore>>& Registry() {
  static std::map<std::string, std::unique_ptr<ProfileSettingsStore>> registry;
  return registry;
}

std::vector<ProfileSettingsStore*> AllStores() {
  std::lock_guard lock(g_registryMutex);
  std::vector<ProfileSettingsStore*> stores;
  for (auto& [key, store] : Registry()) stores.push_back(store.get());
  return stores;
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

constexpr std::size_t kTemporaryDigits = 32;

std::string RandomHex32() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", rng(), rng());
}

// "<json name>.<32 lower-case hex digits>.tmp": a temporary file of one of this store's writes.
bool IsTemporaryName(const std::string& name, const std::string& jsonName) {
  const std::string suffix = ".tmp";
  if (name.size() != jsonName.size() + 1 + kTemporaryDigits + suffix.size()) return false;
  if (name.compare(0, jsonName.size(), jsonName) != 0 || name[jsonName.size()] != '.') return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return std::all_of(name.begin() + static_cast<long>(jsonName.size() + 1),
                     name.begin() + static_cast<long>(jsonName.size() + 1 + kTemporaryDigits),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ErrnoText(int error) {
  char buf[256];
  return ::strerror_r(error, buf, sizeof buf);
}

// A write that fails for one of these fails the same way when tried again at once.
bool Lasting(int error) {
  return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES || error == EPERM;
}

std::atomic<bool> g_hasFileFault{false};
std::mutex g_fileFaultLock;
std::function<int(ProfileSettingsStore::FileStep)> g_fileFault;

// The errno a test makes this step fail with; 0 normally.
int InjectedFault(ProfileSettingsStore::FileStep step) {
  if (!g_hasFileFault.load()) return 0;
  std::function<int(ProfileSettingsStore::FileStep)> fault;
  {
    std::lock_guard lock(g_fileFaultLock);
    fault = g_fileFault;
  }
  return fault ? fault(step) : 0;
}

bool WriteAll(int fd, const std::string& data) {
  if (int fault = InjectedFault(ProfileSettingsStore::FileStep::WriteTemporary)) {
    errno = fault;
    return false;
  }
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

// Makes a rename in the folder survive a power loss; a file system that cannot sync a folder is left as is.
void SyncFolder(const std::string& folder) {
  if (InjectedFault(ProfileSettingsStore::FileStep::SyncFolder)) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::optional<std::string> FileValue(const std::vector<std::pair<std::string, std::string>>& members,
                                     const std::string& key) {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return it->second;
  return std::nullopt;
}

// Whether a rename that replaces a file in folder reaches the disk only after the new file's data: ext4
// with a journal in data=ordered (or data=journal) mode and auto_da_alloc, as the kernel lists its options.
bool RenameWaitsForData(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  char link[4096];
  const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  const ssize_t n = ::readlink(device.c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  const std::string name = FileNameOf(std::string(link, static_cast<std::size_t>(n)));
  std::ifstream options("/proc/fs/ext4/" + name + "/options");
  bool autoAlloc = false, ordered = false;
  for (std::string line; std::getline(options, line);) {
    if (line == "auto_da_alloc") autoAlloc = true;
    if (line == "data=ordered" || line == "data=journal") ordered = true;
  }
  return autoAlloc && ordered;
}

long long SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long NsAfter(int ms) { return SteadyNs() + static_cast<long long>(ms) * 1000000; }

}  // namespace

// The background writer of kept changes: one thread, which writes each store's live status when it is due
// and tries again what could not be written, and ends at shut-down.
class PendingRetries {
 public:
  static PendingRetries& Instance() {
    static PendingRetries retries;
    return retries;
  }
  // A store has kept changes with a new time to write them.
  void Wake() {
    std::lock_guard lock(mutex_);
    if (!worker_) {
      worker_ = std::make_unique<Worker>();
      worker_->thread = std::thread([this, w = worker_.get()] { Run(*w); });
    }
    worker_->woken = true;
    changed_.notify_all();
  }
  void Stop() {
    std::unique_ptr<Worker> worker;
    {
      std::lock_guard lock(mutex_);
      worker = std::move(worker_);
      if (worker) worker->stop = true;
    }
    changed_.notify_all();
    if (worker && worker->thread.joinable()) worker->thread.join();
  }
  ~PendingRetries() { Stop(); }

 private:
  struct Worker {
    std::thread thread;
    bool stop = false;   // under mutex_
    bool woken = false;  // under mutex_
  };

  // Writes the stores that are due; returns when the next one is (steady ns), 0 when none is.
  static long long WriteDue() {
    long long next = 0;
    for (ProfileSettingsStore* store : AllStores()) {
      long long due = store->dueNs_.load();
      if (due == 0) continue;
      if (due <= SteadyNs()) {
        store->WriteDue();
        due = store->dueNs_.load();
        if (due == 0) continue;
      }
      if (next == 0 || due < next) next = due;
    }
    return next;
  }

  void Run(Worker& self) {
    try {
      std::unique_lock lock(mutex_);
      for (;;) {
        self.woken = false;
        lock.unlock();
        const long long next = WriteDue();
        lock.lock();
        if (self.stop) return;
        if (self.woken) continue;
        const auto done = [&] { return self.stop || self.woken; };
        if (next == 0) {
          changed_.wait(lock, done);
        } else {
          changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)), done);
        }
        if (self.stop) return;
      }
    } catch (...) {
      Fundamentals::ReportUnhandledException(Fundamentals::kUnobservedTaskExceptionSource, std::current_exception(),
                                             false);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<Worker> worker_;  // under mutex_
};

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
  int fd = -1;
  if (int fault = InjectedFault(FileStep::Read)) {
    errno = fault;
  } else {
    fd = ::open(jsonPath_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    result.status = errno == ENOENT ? LoadStatus::Missing : LoadStatus::Unreadable;
    result.error = errno;
    return result;
  }
  std::string& text = result.text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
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

std::string ProfileSettingsStore::Editor::Get(const std::string& key) const {
  if (std::find(touched_.begin(), touched_.end(), key) == touched_.end()) touched_.push_back(key);
  auto it = store_.index_.find(key);
  return it == store_.index_.end() ? std::string() : store_.values_[it->second].second;
}

void ProfileSettingsStore::Editor::Set(const std::string& key, const std::string& value) {
  if (std::find(touched_.begin(), touched_.end(), key) == touched_.end()) touched_.push_back(key);
  if (before_ && std::none_of(before_->begin(), before_->end(), [&](const auto& b) { return b.first == key; })) {
    auto it = store_.index_.find(key);
    before_->emplace_back(key, it == store_.index_.end() ? std::nullopt
                                                         : std::optional<std::string>(store_.values_[it->second].second));
  }
  store_.SetValue(key, value);
}

void ProfileSettingsStore::ReplaceAll(const Members& members) {
  values_.clear();
  index_.clear();
  for (const auto& [k, v] : members) SetValue(k, v);  // a repeated key keeps its first place, last value
}

void ProfileSettingsStore::ApplyChange(PendingChange& change) {
  if (change.change) {
    change.touched.clear();
    Editor editor(*this, change.touched);
    change.change(editor);
  } else {
    SetValue(change.key, change.value);
  }
}

void ProfileSettingsStore::AdoptFile(const LoadResult& disk) {
  ReplaceAll(disk.members);
  // A file that could be read tells whether another writer changed a key since this process set it:
  // the later change wins. An unusable file tells nothing.
  const bool readable = disk.status == LoadStatus::Ok || disk.status == LoadStatus::Missing;
  lastFileKnown_ = readable;
  lastFile_.clear();
  if (readable)
    for (const auto& [k, v] : disk.members) lastFile_[k] = v;
  if (pending_.empty()) return;
  std::erase_if(pending_, [&](PendingChange& p) {
    // A setting not yet written takes its base when it is.
    if (p.change || !readable || p.baseAtCommit) return false;
    auto now = FileValue(disk.members, p.key);
    if (!p.baseKnown) {
      p.base = std::move(now);
      p.baseKnown = true;
      return false;
    }
    return now != p.base;
  });
  for (auto& p : pending_) ApplyChange(p);
  hasPending_.store(!pending_.empty());
}

void ProfileSettingsStore::ReloadIfChanged(const FileStamp& seen) {
  // While a writer of this process holds the file lock, only it changes the file, and it has taken the file in.
  if (committing_ || (loaded_ && seen == lastStamp_)) return;
  // Looked at again under the lock: another thread may have read the file since.
  const FileStamp stamp = GetFileStamp();
  if (loaded_ && stamp == lastStamp_) return;
  AdoptFile(Load());
  lastStamp_ = stamp;
  loaded_ = true;
}

std::string ProfileSettingsStore::Get(const std::string& key) {
  // The file is looked at before the lock, so readers on many threads do not queue behind one another's
  // look; when it differs from what is loaded, it is looked at again under the lock and read.
  const FileStamp seen = GetFileStamp();
  std::lock_guard lock(syncRoot_);
  ReloadIfChanged(seen);
  auto it = index_.find(key);
  return it == index_.end() ? std::string() : values_[it->second].second;
}

void ProfileSettingsStore::SetLiveStatusKeys(std::function<bool(const std::string&)> isLiveStatus) {
  std::lock_guard lock(syncRoot_);
  isLiveStatus_ = std::move(isLiveStatus);
}

bool ProfileSettingsStore::IsLiveStatus(const std::string& key) const { return isLiveStatus_ && isLiveStatus_(key); }

std::atomic<int>& ProfileSettingsStore::LockWaitMs() {
  static std::atomic<int> waitMs{kLockWaitMs};
  return waitMs;
}

std::atomic<int>& ProfileSettingsStore::RetryIntervalMs() {
  static std::atomic<int> intervalMs{kRetryIntervalMs};
  return intervalMs;
}

std::atomic<int>& ProfileSettingsStore::StatusWriteIntervalMs() {
  static std::atomic<int> intervalMs{kStatusWriteIntervalMs};
  return intervalMs;
}

std::atomic<long long>& ProfileSettingsStore::LockWaitSteps() {
  static std::atomic<long long> steps{0};
  return steps;
}

void ProfileSettingsStore::SetFileFaultForTesting(std::function<int(FileStep)> fault) {
  std::lock_guard lock(g_fileFaultLock);
  g_hasFileFault.store(static_cast<bool>(fault));
  g_fileFault = std::move(fault);
}

ProfileSettingsStore::LockResult ProfileSettingsStore::AcquireFileLock(int lockWaitMs) {
  CreateFolders(FolderOf(lockPath_).empty() ? FolderOfJson() : FolderOf(lockPath_));
  // Only a lock that another process holds is worth waiting for: a lock file that cannot be opened (a
  // read-only folder, no permission) stays so, and the write fails at once.
  int fd = -1;
  for (;;) {
    if (int fault = InjectedFault(FileStep::OpenLock)) {
      errno = fault;
    } else {
      fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    const int error = errno;
    return {-1, WriteFailure{"lock " + std::to_string(error),
                             "the lock file " + lockPath_ + " cannot be opened (" + ErrnoText(error) + ")"}};
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {fd, std::nullopt};
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      return {-1, WriteFailure{"lock " + std::to_string(error),
                               "the lock file " + lockPath_ + " cannot be locked (" + ErrnoText(error) + ")"}};
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(lockWaitMs)) {
      ::close(fd);
      return {-1, WriteFailure{"busy", "the lock file " + lockPath_ + " is held by another process"}};
    }
    LockWaitSteps().fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
  }
}

void ProfileSettingsStore::TryDeleteFile(const std::string& path) { ::unlink(path.c_str()); }

void ProfileSettingsStore::RemoveStaleTemporaryFiles(const std::string& folder) const {
  // Called with the lock held: no other writer is inside, so every temporary file of this store was left
  // by a writer that ended in the middle of its write.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string jsonName = FileNameOf(jsonPath_);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsTemporaryName(name, jsonName)) ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

std::optional<ProfileSettingsStore::WriteFailure> ProfileSettingsStore::KeepCopyOfBadFile() {
  // The unusable file is kept beside the store rather than lost to the next write, under a name of its
  // own even when several turn up within one second.
  const FileStamp bad = GetFileStamp();
  if (keptBadFile_ && *keptBadFile_ == bad) return std::nullopt;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  for (int n = 0; n < 10000; ++n) {
    const std::string copy = jsonPath_ + ".bad-" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n));
    if (::link(jsonPath_.c_str(), copy.c_str()) == 0) {
      keptBadFile_ = bad;
      Fundamentals::WriteLog("Settings file " + jsonPath_ + " is not a valid settings file; kept as " + copy + ".");
      return std::nullopt;
    }
    if (errno != EEXIST) {
      const int error = errno;
      return WriteFailure{"keep " + std::to_string(error),
                          "the invalid file cannot be kept aside (" + ErrnoText(error) + ")"};
    }
  }
  return WriteFailure{"keep", "the invalid file cannot be kept aside (every name is taken)"};
}

bool ProfileSettingsStore::RenameKeepsData() {
  if (!renameKeepsData_) renameKeepsData_ = RenameWaitsForData(FolderOfJson());
  return *renameKeepsData_;
}

std::optional<ProfileSettingsStore::WriteFailure> ProfileSettingsStore::WriteToDisk(const std::string& text,
                                                                                    bool statusOnly) {
  const std::string folder = FolderOfJson();
  CreateFolders(folder);
  // The syncs that keep the settings whole through a power cut (see the class comment).
  const bool syncData = !statusOnly || !RenameKeepsData();
  const bool syncFolder = !statusOnly;
  int error = 0;
  const char* what = "";
  for (int attempts = 0; attempts < 3; ++attempts) {
    if (attempts > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string tmp = platform::JoinPath(folder, FileNameOf(jsonPath_) + "." + RandomHex32() + ".tmp");
    int fd = -1;
    if (int fault = InjectedFault(FileStep::CreateTemporary)) {
      errno = fault;
    } else {
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    }
    if (fd < 0) {
      error = errno;
      what = "the temporary file cannot be created";
      if (Lasting(error)) break;
      continue;
    }
    bool ok = WriteAll(fd, text);
    if (ok && syncData) {
      if (int fault = InjectedFault(FileStep::SyncTemporary)) {
        errno = fault;
        ok = false;
      } else {
        ok = ::fsync(fd) == 0;
      }
    }
    if (!ok) error = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (ok) {
      if (int fault = InjectedFault(FileStep::Replace)) {
        errno = fault;
      } else if (::rename(tmp.c_str(), jsonPath_.c_str()) == 0) {
        if (syncFolder) SyncFolder(folder);
        return std::nullopt;
      }
      error = errno;
      what = "the file cannot be replaced";
    } else {
      what = "the temporary file cannot be written";
    }
    TryDeleteFile(tmp);
    if (Lasting(error)) break;
  }
  return WriteFailure{"write " + std::to_string(error), std::string(what) + " (" + ErrnoText(error) + ")"};
}

void ProfileSettingsStore::NoteWriteResult(const std::optional<WriteFailure>& failure) {
  if (!failure) {
    if (!loggedFailures_.empty()) {
      loggedFailures_.clear();
      Fundamentals::WriteLog("Settings file " + jsonPath_ + " written again; the changes kept meanwhile are in it.");
    }
    return;
  }
  // Once per kind of failure until a write succeeds again: a folder that stays read-only fills no log.
  if (std::find(loggedFailures_.begin(), loggedFailures_.end(), failure->kind) != loggedFailures_.end()) return;
  loggedFailures_.push_back(failure->kind);
  Fundamentals::WriteLog("ERROR: Settings file " + jsonPath_ + " not written: " + failure->reason +
                         ". The changes are kept and written as soon as that is possible.");
}

std::uint64_t ProfileSettingsStore::AddPending(PendingChange change) {
  if (!change.change) {
    // A later Set of the same key makes an earlier one unneeded, unless an Update after it uses the key;
    // so a folder that stays read-only does not collect every status write.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->change) {
        if (std::find(it->touched.begin(), it->touched.end(), change.key) != it->touched.end()) break;
      } else if (it->key == change.key) {
        pending_.erase(std::next(it).base());
        break;
      }
    }
  }
  change.seq = ++nextSeq_;
  pending_.push_back(std::move(change));
  hasPending_.store(true);
  return nextSeq_;
}

ProfileSettingsStore::PendingChange ProfileSettingsStore::StatusChange(const std::string& key,
                                                                      const std::string& value) const {
  PendingChange change;
  change.key = key;
  change.value = value;
  change.status = true;
  // Its base is the file as last read: a change another process made before it was read is older than this one.
  change.baseKnown = lastFileKnown_;
  if (lastFileKnown_) {
    auto held = lastFile_.find(key);
    if (held != lastFile_.end()) change.base = held->second;
  }
  return change;
}

bool ProfileSettingsStore::IsPending(std::uint64_t seq) const {
  return std::any_of(pending_.begin(), pending_.end(), [&](const PendingChange& p) { return p.seq == seq; });
}

bool ProfileSettingsStore::ScheduleStatusWrite() {
  if (dueNs_.load() != 0) return false;  // a write is due already, or a retry
  dueNs_.store(NsAfter(StatusWriteIntervalMs().load()));
  return true;
}

bool ProfileSettingsStore::Commit(int lockWaitMs) {
  LockResult lock = AcquireFileLock(lockWaitMs);
  std::optional<WriteFailure> failure = std::move(lock.failure);
  // Read under the file lock, so that changes of other processes survive the write.
  const FileStamp stampRead = GetFileStamp();
  const LoadResult disk = Load();
  std::uint64_t upTo = 0;
  Members written;
  std::string text;
  bool write = false;
  bool statusOnly = true;
  {
    std::lock_guard values(syncRoot_);
    upTo = nextSeq_;
    if (disk.status == LoadStatus::Unreadable) {
      // Replacing a file we could not read would drop every other setting in it; what is in memory stays.
      if (!failure)
        failure = WriteFailure{"read " + std::to_string(disk.error),
                               "the file cannot be read (" + ErrnoText(disk.error) + ")"};
    } else {
      const bool readable = disk.status == LoadStatus::Ok || disk.status == LoadStatus::Missing;
      for (auto& p : pending_) {
        if (!p.baseAtCommit) continue;
        p.baseAtCommit = false;
        p.baseKnown = readable;
        if (readable) p.base = FileValue(disk.members, p.key);
      }
      AdoptFile(disk);
      lastStamp_ = stampRead;
    }
    loaded_ = true;
    committing_ = lock.fd >= 0;
    if (!failure && !pending_.empty()) {
      text = Serialize(values_);
      written = values_;
      statusOnly = std::all_of(pending_.begin(), pending_.end(), [](const PendingChange& p) { return p.status; });
      // A file that holds all of it already is left alone: another write would cost a sync and change nothing.
      write = !(disk.status == LoadStatus::Ok && text == disk.text);
      if (!write) written = disk.members;
    }
  }
  if (write) {
    RemoveStaleTemporaryFiles(FolderOfJson());
    if (disk.status == LoadStatus::Malformed) failure = KeepCopyOfBadFile();
    if (!failure) failure = WriteToDisk(text, statusOnly);
  }
  bool left = false;
  {
    std::lock_guard values(syncRoot_);
    if (!failure) {
      std::erase_if(pending_, [&](const PendingChange& p) { return p.seq <= upTo; });
      // Changes made while the file was written go with a later write; the file now holds what this one
      // wrote, and a change another process makes after it wins over them.
      for (auto& p : pending_) {
        if (p.change || p.baseAtCommit) continue;
        p.baseKnown = true;
        p.base = FileValue(written, p.key);
      }
      if (write) {
        lastFile_.clear();
        for (const auto& [k, v] : written) lastFile_[k] = v;
        lastFileKnown_ = true;
      }
    }
    // Taken while the file lock is still held: a write of another process can only come after it, and
    // then it changes the stamp and is read.
    if (committing_) lastStamp_ = GetFileStamp();
    committing_ = false;
    left = !pending_.empty();
    hasPending_.store(left);
    retrying_ = left && failure;
    dueNs_.store(!left ? 0 : NsAfter(failure ? RetryIntervalMs().load() : StatusWriteIntervalMs().load()));
  }
  NoteWriteResult(failure);
  if (lock.fd >= 0) ::close(lock.fd);
  return !left;
}

void ProfileSettingsStore::WriteThrough(std::uint64_t seq) {
  std::lock_guard writer(writeMutex_);
  {
    std::lock_guard values(syncRoot_);
    if (!IsPending(seq)) return;  // an earlier write took it along
  }
  if (!Commit(LockWaitMs().load())) PendingRetries::Instance().Wake();
}

void ProfileSettingsStore::WriteDue() {
  std::lock_guard writer(writeMutex_);
  int lockWaitMs = 0;
  {
    std::lock_guard values(syncRoot_);
    if (pending_.empty()) {
      dueNs_.store(0);
      retrying_ = false;
      return;
    }
    if (dueNs_.load() > SteadyNs()) return;
    // A first try waits for a busy lock as a write of a setting does; a retry takes one look.
    lockWaitMs = retrying_ ? 0 : LockWaitMs().load();
  }
  Commit(lockWaitMs);
}

void ProfileSettingsStore::Set(const std::string& key, const std::string& value) {
  // One look at the file outside any lock: another process's change since the last read must be read,
  // or a value this process once held would count as unchanged.
  const FileStamp seen = GetFileStamp();
  std::uint64_t write = 0;  // the kept change to write now
  bool wake = false;
  {
    std::lock_guard values(syncRoot_);
    ReloadIfChanged(seen);
    const bool status = IsLiveStatus(key);
    auto it = index_.find(key);
    if (it != index_.end() && values_[it->second].second == value) {
      // The value held already: nothing to write, unless it is a setting whose earlier write failed.
      if (status) return;
      auto kept = std::find_if(pending_.rbegin(), pending_.rend(),
                               [&](const PendingChange& p) { return !p.change && p.key == key; });
      if (kept == pending_.rend()) return;
      write = kept->seq;
    } else {
      PendingChange change;
      if (status) {
        change = StatusChange(key, value);
      } else {
        change.key = key;
        change.value = value;
        change.baseAtCommit = true;
      }
      ApplyChange(change);
      const std::uint64_t added = AddPending(std::move(change));
      if (status) {
        wake = ScheduleStatusWrite();
      } else {
        write = added;
      }
    }
  }
  if (wake) PendingRetries::Instance().Wake();
  if (write != 0) WriteThrough(write);
}

void ProfileSettingsStore::Update(const std::function<void(Editor&)>& change) {
  const FileStamp seen = GetFileStamp();
  std::uint64_t seq = 0;
  bool wake = false;
  {
    std::lock_guard values(syncRoot_);
    ReloadIfChanged(seen);
    std::vector<std::string> touched;
    Editor::Before before;
    Editor editor(*this, touched, &before);
    try {
      change(editor);
    } catch (...) {
      for (const auto& [key, value] : before) {
        if (value) {
          SetValue(key, *value);
        } else {
          // A key the change added: the values are rebuilt without it.
          Members kept;
          for (auto& kv : values_)
            if (kv.first != key) kept.push_back(kv);
          ReplaceAll(kept);
        }
      }
      throw;
    }
    std::vector<std::string> changed;
    for (const auto& [key, old] : before) {
      auto it = index_.find(key);
      if (!old || values_[it->second].second != *old) changed.push_back(key);
    }
    if (changed.empty()) return;  // nothing to write
    const bool status = std::all_of(touched.begin(), touched.end(), [&](const std::string& key) { return IsLiveStatus(key); });
    if (status) {
      // Live status goes to the file as the values this change left, which are the ones every reader of this
      // process has seen since; the change is not made again on a later file.
      for (const auto& key : changed) AddPending(StatusChange(key, values_[index_.at(key)].second));
      wake = ScheduleStatusWrite();
    } else {
      PendingChange pending;
      pending.change = change;
      pending.touched = std::move(touched);
      seq = AddPending(std::move(pending));
    }
  }
  if (wake) PendingRetries::Instance().Wake();
  if (seq != 0) WriteThrough(seq);
}

void ProfileSettingsStore::WritePendingAtShutdown() {
  PendingRetries::Instance().Stop();
  for (ProfileSettingsStore* store : AllStores()) {
    if (!store->HasPendingChanges()) continue;
    std::lock_guard writer(store->writeMutex_);
    if (store->Commit(LockWaitMs().load())) continue;
    std::vector<std::string> names;
    {
      std::lock_guard values(store->syncRoot_);
      for (const auto& p : store->pending_)
        for (const auto& key : p.change ? p.touched : std::vector<std::string>{p.key})
          if (std::find(names.begin(), names.end(), key) == names.end()) names.push_back(key);
    }
    std::string keys;
    for (const auto& key : names) keys += (keys.empty() ? "" : ", ") + key;
    Fundamentals::WriteLog("ERROR: Settings file " + store->jsonPath_ + " could not be written before the program ended; "
                           "lost changes: " + keys + ".");
  }
}

}  // namespace astrovane
