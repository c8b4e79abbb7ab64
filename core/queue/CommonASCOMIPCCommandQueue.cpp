/*
 * Keeps one process-wide atomic time-out that Alpaca queue handles read for each send.
 */
#include "core/queue/CommonASCOMIPCCommandQueue.h"

namespace astrovane {

std::atomic<int>& AlpacaQueueTimeoutMs() {
  static std::atomic<int> timeoutMs{3000};
  return timeoutMs;
}

}  // namespace astrovane
