/*
 * Keeps a per-user lock for as long as one descriptor stays open: fd_ is -1 while nothing is held,
 * and closing it gives the flock up.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace astrovane::platform {

SingleInstanceLock::~SingleInstanceLock() { Release(); }

bool SingleInstanceLock::TryAcquire(const std::string& name) {
  if (fd_ >= 0) return true;
  std::string folder = PrivateRuntimeFolder();
  if (folder.empty()) return true;
  std::string path = JoinPath(folder, name + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close can change it; EWOULDBLOCK alone means that another holder has
    // the lock.
    int err = errno;
    ::close(fd);
    return err != EWOULDBLOCK;
  }
  fd_ = fd;
  return true;
}

void SingleInstanceLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace astrovane::platform
