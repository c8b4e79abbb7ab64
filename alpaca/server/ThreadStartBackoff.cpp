/*
 * Spaces out thread requests after refusals and limits how often they are logged, working from
 * times the caller passes in. Refused lengthens the pause, Started clears it, and both can end in
 * CountLine, which releases the number of refusals not yet logged.
 */
#include "alpaca/server/ThreadStartBackoff.h"

#include <algorithm>

namespace astrovane::alpaca {

std::optional<std::string> ThreadStartBackoff::Refused(std::int64_t nowMs, const std::string& reason) {
  // The pause runs 10, 20, 40 and so on to 640, then stays at 1000.
  pauseMs_ = pauseMs_ == 0 ? kFirstPauseMs : std::min(2 * pauseMs_, kMaxPauseMs);
  nextTryMs_ = nowMs + pauseMs_;
  if (!told_) {
    told_ = true;
    lastLineMs_ = nowMs;
    return "The Alpaca server could not start a thread for a waiting request (" + reason +
           "); until that request is answered or a thread can be had, the other connections of its group "
           "wait, and new connections go to groups that are not waiting, while there are any.";
  }
  ++untold_;
  return CountLine(nowMs);
}

std::optional<std::string> ThreadStartBackoff::Started(std::int64_t nowMs) {
  pauseMs_ = 0;
  nextTryMs_ = 0;
  // Only the pause is reset; untold refusals are kept until a full interval has passed.
  return CountLine(nowMs);
}

std::optional<std::string> ThreadStartBackoff::CountLine(std::int64_t nowMs) {
  if (untold_ == 0 || nowMs - lastLineMs_ < kCountIntervalMs) return std::nullopt;
  std::string line = "The Alpaca server could not start a thread for a waiting request " + std::to_string(untold_) +
                     " more time(s) since its last message about it.";
  untold_ = 0;
  lastLineMs_ = nowMs;
  return line;
}

}  // namespace astrovane::alpaca
