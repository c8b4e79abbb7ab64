#pragma once
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace astrovane {

// One settings file of string keys and string values, shared by path with other processes:
// values kept in memory, reloaded when the file's last-write time changes, every write made under
// the "<file>.lock" file lock through a temporary file that replaces the JSON file.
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

  const std::string& JsonPath() const { return jsonPath_; }
  const std::string& LockPath() const { return lockPath_; }

  // The file text of a set of values (indented, CR LF, escaped); exposed for tests and tools.
  static std::string Serialize(const std::vector<std::pair<std::string, std::string>>& values);

  // How long a writer waits for the lock file before it gives the write up (tests may lengthen it, so
  // that a writer the scheduler holds back on a busy machine does not count as lost), and its retry step.
  static constexpr int kLockWaitMs = 500;
  static std::atomic<int>& LockWaitMs();
  static constexpr int kLockRetryMs = 10;

  ProfileSettingsStore(const ProfileSettingsStore&) = delete;
  ProfileSettingsStore& operator=(const ProfileSettingsStore&) = delete;

 private:
  ProfileSettingsStore(std::string jsonPath);

  enum class LoadStatus { Ok, Missing, Unreadable, Malformed };
  struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    std::vector<std::pair<std::string, std::string>> members;
  };

  LoadResult Load() const;
  void ReplaceAll(const std::vector<std::pair<std::string, std::string>>& members);
  void ReloadIfChanged();
  bool WriteToDisk();
  int AcquireFileLock();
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
  bool KeepCopyOfBadFile();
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
};

}  // namespace astrovane
