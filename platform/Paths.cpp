/*
 * Resolves per-user folders from the environment, taking a variable only when it holds an absolute
 * path, so a relative value cannot tie the result to the current directory. The runtime folder
 * builds on the temporary one and must pass the ownership and mode check before it is returned.
 * Failure is reported as an empty string or false, not by an exception.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace astrovane::platform {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// lstat does not follow a link, so a symbolic link fails S_ISDIR even when its target would pass.
// The mask 0077 covers the group and other bits: 0700 passes, 0750 does not.
bool IsPrivateFolderOfOurs(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
  return b.front() == '/' ? a + b : a + "/" + b;
}

bool CreateFolders(const std::string& folder) {
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories returns false for a folder that already exists, so its result is ignored
  // and this check decides.
  return std::filesystem::is_directory(folder, error);
}

std::string LocalAppDataFolder() {
  std::string xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = Env("HOME");
  if (home.empty() || home.front() != '/') {
    struct passwd* pw = ::getpwuid(::getuid());
    if (pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty() || home.front() != '/') return {};
  return JoinPath(home, ".local/share");
}

std::string TempFolder() {
  std::string t = Env("TMPDIR");
  if (!t.empty() && t.front() == '/') return t;
  return "/tmp";
}

std::string PrivateRuntimeFolder() {
  std::string xdg = Env("XDG_RUNTIME_DIR");
  if (!xdg.empty() && xdg.front() == '/' && IsPrivateFolderOfOurs(xdg)) return xdg;
  std::string own = JoinPath(TempFolder(), "astrovane-" + std::to_string(::getuid()));
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // An existing folder counts only when it is ours, private and not a link someone planted.
  return IsPrivateFolderOfOurs(own) ? own : std::string();
}

}  // namespace astrovane::platform
