#pragma once
#include <atomic>
#include <cstdint>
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
// Two kinds of change. A setting (anything the store's live-status keys do not name) is written before
// Set or Update returns. Live status is only kept in memory at first, where every reader of this process
// sees it at once, and goes to the file with the store's next rewrite: the next setting, or a background
// write at most one interval (about a second) after the first unwritten status change. A burst of status
// changes so costs one rewrite, and the file is rewritten at most about once a second for status. A Set of
// the value the store holds, and an Update that changes nothing, write nothing.
//
// A power cut must leave a complete file that holds every setting. Every rewrite carries the whole file,
// settings included, into a temporary file that then replaces the file by a rename, so the one danger is a
// rename that reaches the disk before the data it names. A rewrite that carries a setting syncs the data
// before the rename and the folder after it, so the setting is on disk when the call returns. A status-only
// rewrite syncs nothing on ext4 in its default mode (journalled, data=ordered, auto_da_alloc): a rename
// that replaces a file there makes the journal commit that records it wait for the new file's data, so
// after a crash the name holds the old complete file or the new one, and the old one holds every setting,
// each having been synced when it was made. Other file systems (XFS, ext4 without a journal or with
// noauto_da_alloc or data=writeback, ...) give no such order, and there a status-only rewrite syncs the
// data before the rename; the folder sync is left out, since a rename lost in a crash loses only status.
//
// Readers never wait for the file lock: a writer waits for it, and reads and writes the file, without
// holding the lock that guards the values in memory.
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

  // Names the keys that are live status (see above); without it every key is a setting.
  void SetLiveStatusKeys(std::function<bool(const std::string&)> isLiveStatus);

  // What an Update reads and changes: the values as the file holds them now, with this process's
  // unwritten changes over them.
  class Editor {
   public:
    std::string Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);

   private:
    friend class ProfileSettingsStore;
    using Before = std::vector<std::pair<std::string, std::optional<std::string>>>;
    Editor(ProfileSettingsStore& store, std::vector<std::string>& touched, Before* before = nullptr)
        : store_(store), touched_(touched), before_(before) {}
    ProfileSettingsStore& store_;
    std::vector<std::string>& touched_;  // the keys the change read or wrote
    Before* before_;                     // the values of the keys it wrote, as they were before it
  };
  // Reads and changes as one step under the store's lock. A change of settings is made again on the file
  // as it is under the file lock and written, so that a count other processes change too loses nothing;
  // while that write cannot be made the change is kept and runs again on the values of each later reload,
  // so it must depend on nothing but what it reads; it must not call the store. A change that reads and
  // writes only live status is written as its resulting values, with the store's next rewrite.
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
  // How long after the first unwritten live-status change the store rewrites the file (tests change it).
  static constexpr int kStatusWriteIntervalMs = 1000;
  static std::atomic<int>& StatusWriteIntervalMs();
  // How many times writers of this process slept waiting for a lock another process held.
  static std::atomic<long long>& LockWaitSteps();

  // Shut-down: ends the background retries and tries every store's kept changes once more, waiting for
  // a busy lock as a write does; what still cannot be written is logged as lost.
  static void WritePendingAtShutdown();

  // Tests: makes a file step fail with the errno the function answers (0: the step runs as usual); it
  // also tells which steps ran. A failed folder sync is ignored, as a real one is.
  enum class FileStep { OpenLock, Read, CreateTemporary, WriteTemporary, SyncTemporary, Replace, SyncFolder };
  static void SetFileFaultForTesting(std::function<int(FileStep)> fault);

  ProfileSettingsStore(const ProfileSettingsStore&) = delete;
  ProfileSettingsStore& operator=(const ProfileSettingsStore&) = delete;

 private:
  ProfileSettingsStore(std::string jsonPath);
  friend class PendingRetries;

  using Members = std::vector<std::pair<std::string, std::string>>;
  enum class LoadStatus { Ok, Missing, Unreadable, Malformed };
  struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    int error = 0;  // errno of an unreadable file
    Members members;
    std::string text;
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
    bool baseAtCommit = false;  // a setting: its base is what the file holds under the lock of its write
    bool status = false;        // live status, written with the next rewrite
    std::uint64_t seq = 0;      // in the order made
  };
  struct LockResult {
    int fd = -1;
    std::optional<WriteFailure> failure;
  };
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

  // ---- under syncRoot_ ----
  LoadResult Load() const;
  void ReplaceAll(const Members& members);
  // Takes a freshly read file as the values, then lays the kept changes over it.
  void AdoptFile(const LoadResult& disk);
  // Reloads when the file is not the one last read (seen: its stamp, looked at before the lock).
  void ReloadIfChanged(const FileStamp& seen);
  void ApplyChange(PendingChange& change);
  // Adds a change that is already in the values to the kept ones; returns its number.
  std::uint64_t AddPending(PendingChange change);
  bool IsPending(std::uint64_t seq) const;
  // A live-status Set of key to value, written with the store's next rewrite.
  PendingChange StatusChange(const std::string& key, const std::string& value) const;
  bool IsLiveStatus(const std::string& key) const;
  // A status change waits for the store's next rewrite: true when the background writer must be woken.
  bool ScheduleStatusWrite();
  void SetValue(const std::string& key, const std::string& value);

  // ---- under writeMutex_, without syncRoot_ ----
  // One write of every kept change under the file lock (waiting up to lockWaitMs for a lock held
  // elsewhere); true when nothing is left unwritten.
  bool Commit(int lockWaitMs);
  // Writes a setting's change unless an earlier write took it along already.
  void WriteThrough(std::uint64_t seq);
  // The background writer's turn: the kept changes are due.
  void WriteDue();
  std::optional<WriteFailure> WriteToDisk(const std::string& text, bool statusOnly);
  bool RenameKeepsData();
  LockResult AcquireFileLock(int lockWaitMs);
  void RemoveStaleTemporaryFiles(const std::string& folder) const;
  std::optional<WriteFailure> KeepCopyOfBadFile();
  void NoteWriteResult(const std::optional<WriteFailure>& failure);

  FileStamp GetFileStamp() const;
  static void TryDeleteFile(const std::string& path);
  std::string FolderOfJson() const;

  // Guards the values and the kept changes; held only for work in memory and for reading a file another
  // process changed, never while waiting for the file lock or writing.
  mutable std::mutex syncRoot_;
  // One writer of this instance at a time; readers never take it.
  std::mutex writeMutex_;

  // Insertion-ordered values: the order of the file last read, then keys added since.
  Members values_;
  std::unordered_map<std::string, std::size_t> index_;
  std::unordered_map<std::string, std::string> lastFile_;  // the values of the file last read or written
  bool lastFileKnown_ = false;                             // false: it could not be read
  std::string jsonPath_;
  std::string lockPath_;
  bool loaded_ = false;
  FileStamp lastStamp_{};
  // A writer of this process holds the file lock and has taken the file in: the values are at least as new
  // as the file, which only that writer may change now.
  bool committing_ = false;
  std::vector<PendingChange> pending_;  // in the order they were made
  std::uint64_t nextSeq_ = 0;
  bool retrying_ = false;  // the kept changes failed to be written; tried again without waiting for the lock
  std::function<bool(const std::string&)> isLiveStatus_;
  std::atomic<bool> hasPending_{false};
  // When the background writer takes the kept changes (steady clock, ns); 0: nothing kept.
  std::atomic<long long> dueNs_{0};

  // Under writeMutex_.
  std::vector<std::string> loggedFailures_;  // kinds logged since the last successful write
  std::optional<FileStamp> keptBadFile_;     // the invalid file last kept aside
  std::optional<bool> renameKeepsData_;
};

}  // namespace astrovane
