#pragma once
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace astrovane {

// One settings file of string keys and string values, shared by path with other processes:
// values kept in memory, reloaded when the file's last-write time changes, every write made under
// the "<file>.lock" file lock through a temporary file that replaces the JSON file.
//
// A change that cannot reach the file (the lock held elsewhere, a read-only folder, a full disk) is
// kept: it stands over the file's older values on every reload, goes with the next write of the
// store, is retried in the background every second and once more at shut-down. Set and Update
// still return normally; the first failure of each kind and the recovery are logged.
class ProfileSettingsStore {
 public:
  // The per-user local application-data folder; the program's own folder when there is none.
  static std::string GetDefaultBaseFolder();
  // The one instance for folder joined with profile; no file access here.
  static ProfileSettingsStore& Open(const std::string& folder, const std::string& profile);
  // Folder = default base folder joined with the profile name, created when missing.
  static ProfileSettingsStore& OpenDefault(const std::string& profile);

  std::string Get(const std::string& key);
  void Set(const std::string& key, const std::string& value);

  // What an Update reads and changes: the values as the file holds them now, with this process's
  // unwritten changes over them.
  class Editor {
   public:
    std::string Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);

   private:
    friend class ProfileSettingsStore;
    Editor(ProfileSettingsStore& store, std::vector<std::string>& touched) : store_(store), touched_(touched) {}
    ProfileSettingsStore& store_;
    std::vector<std::string>& touched_;  // the keys the change read or wrote
  };
  // Reads, changes and writes as one step under the file lock, so that a count other processes change
  // too loses nothing. While the write cannot be made the change is kept and runs again on the values of
  // each later reload, so it must depend on nothing but what it reads; it must not call the store.
  void Update(const std::function<void(Editor&)>& change);

  // This process has changes the file does not hold yet.
  bool HasPendingChanges() const { return hasPending_.load(); }

  const std::string& JsonPath() const { return jsonPath_; }
  const std::string& LockPath() const { return lockPath_; }

  // The file text of a set of values (indented, CR LF, escaped); exposed for tests and tools.
  static std::string Serialize(const std::vector<std::pair<std::string, std::string>>& values);

  // How long a writer waits for the lock file before it gives the write up (tests may lengthen it, so
  // that a writer the scheduler holds back on a busy machine does not count as lost), and its retry step.
  static constexpr int kLockWaitMs = 500;
  static std::atomic<int>& LockWaitMs();
  static constexpr int kLockRetryMs = 10;
  // How often kept changes are tried again in the background (tests shorten it).
  static constexpr int kRetryIntervalMs = 1000;
  static std::atomic<int>& RetryIntervalMs();
  // How many times writers of this process slept waiting for a lock another process held.
  static std::atomic<long long>& LockWaitSteps();

  // Shut-down: ends the background retries and tries every store's kept changes once more, waiting for
  // a busy lock as a write does; what still cannot be written is logged as lost.
  static void WritePendingAtShutdown();

  // Tests: makes a file step fail with the errno the function answers (0: the step runs as usual).
  enum class FileStep { OpenLock, CreateTemporary, WriteTemporary, Replace };
  static void SetFileFaultForTesting(std::function<int(FileStep)> fault);

  ProfileSettingsStore(const ProfileSettingsStore&) = delete;
  ProfileSettingsStore& operator=(const ProfileSettingsStore&) = delete;

 private:
  ProfileSettingsStore(std::string jsonPath);
  friend class PendingRetries;

  enum class LoadStatus { Ok, Missing, Unreadable, Malformed };
  struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    int error = 0;  // errno of an unreadable file
    std::vector<std::pair<std::string, std::string>> members;
  };
  // Why a write could not be made: kind tells failures apart for the log, reason is the log's text.
  struct WriteFailure {
    std::string kind;
    std::string reason;
  };
  // A change the file does not hold yet: an Update's function, or a Set of key to value together with
  // what the file held for key then (another writer's later change of that key wins over it).
  struct PendingChange {
    std::function<void(Editor&)> change;
    std::vector<std::string> touched;  // an Update's keys, as of its last run
    std::string key;
    std::string value;
    bool baseKnown = false;
    std::optional<std::string> base;
  };
  struct LockResult {
    int fd = -1;
    std::optional<WriteFailure> failure;
  };

  LoadResult Load() const;
  void ReplaceAll(const std::vector<std::pair<std::string, std::string>>& members);
  // Takes a freshly read file as the values, then lays the kept changes over it.
  void AdoptFile(const LoadResult& disk);
  void ReloadIfChanged();
  // One write under the lock (waiting up to lockWaitMs for a lock held elsewhere), with change added to
  // the kept changes first; true when nothing is left unwritten.
  bool Commit(std::optional<PendingChange> change, int lockWaitMs);
  void ApplyChange(PendingChange& change);
  std::optional<WriteFailure> WriteToDisk();
  LockResult AcquireFileLock(int lockWaitMs);
  void RemoveStaleTemporaryFiles(const std::string& folder) const;
  // What tells one version of the file from the next. Every write replaces the file by a new one, so
  // the file number changes even when two writes fall into one tick of the file-time clock.
  struct FileStamp {
    timespec modified{};
    unsigned long long fileNumber = 0;
    long long size = -1;
    bool operator==(const FileStamp& other) const {
      return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
             fileNumber == other.fileNumber && size == other.size;
    }
  };
  FileStamp GetFileStamp() const;
  static void TryDeleteFile(const std::string& path);
  std::optional<WriteFailure> KeepCopyOfBadFile();
  void NoteWriteResult(const std::optional<WriteFailure>& failure);
  void SetValue(const std::string& key, const std::string& value);
  std::string FolderOfJson() const;

  std::mutex syncRoot_;
  // Insertion-ordered values: the order of the file last read, then keys added since.
  std::vector<std::pair<std::string, std::string>> values_;
  std::unordered_map<std::string, std::size_t> index_;
  std::string jsonPath_;
  std::string lockPath_;
  bool loaded_ = false;
  FileStamp lastStamp_{};
  std::vector<PendingChange> pending_;  // in the order they were made
  std::atomic<bool> hasPending_{false};
  std::vector<std::string> loggedFailures_;  // kinds logged since the last successful write
  std::optional<FileStamp> keptBadFile_;     // the invalid file last kept aside
};

}  // namespace astrovane
