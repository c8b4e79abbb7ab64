#pragma once
#include <string>

namespace astrovane::platform {

// The per-user local application-data folder: $XDG_DATA_HOME, else ~/.local/share; "" when neither
// names an absolute folder.
std::string LocalAppDataFolder();

// The user's temporary folder: $TMPDIR, else /tmp.
std::string TempFolder();

// A folder only this user can write: $XDG_RUNTIME_DIR when it is an absolute, private folder owned by
// us, else <TempFolder>/astrovane-<uid> created with mode 0700 and checked not to be a link or
// someone else's. "" when no such folder can be had.
std::string PrivateRuntimeFolder();

// Creates a folder and the folders above it that are missing (mode 0777 less the umask); true when it
// is a folder afterwards, "" counting as the current folder. Never throws.
bool CreateFolders(const std::string& folder);

// Joins two path parts with one '/' between them (no doubled separator; an empty part gives the other).
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace astrovane::platform
