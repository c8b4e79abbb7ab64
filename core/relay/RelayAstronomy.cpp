/*
 * Keeps the installed astronomy functions behind a mutex and hands out copies, so callers compute
 * without holding the lock.
 */
#include "core/relay/RelayAstronomy.h"

#include <mutex>

namespace astrovane {
namespace {
std::mutex g_lock;
RelayAstronomy g_astronomy;
}  // namespace

void InstallRelayAstronomy(RelayAstronomy astronomy) {
  std::lock_guard lock(g_lock);
  g_astronomy = std::move(astronomy);
}

RelayAstronomy CurrentRelayAstronomy() {
  std::lock_guard lock(g_lock);
  return g_astronomy;
}

}  // namespace astrovane
