#pragma once
#include <cstdint>
#include <optional>
#include <string>

// What the Alpaca server does when the system refuses it a thread for a waiting request: it says so once
// in full, then at most once a minute how many more refusals there were, and it asks for a thread again
// only after a pause that doubles with each refusal (up to kMaxPause), so a process limit that holds
// for hours costs neither a busy loop nor a log full of the same line. Times are steady milliseconds;
// the caller serialises the calls.
namespace astrovane::alpaca {

class ThreadStartBackoff {
 public:
  static constexpr std::int64_t kFirstPauseMs = 10;
  static constexpr std::int64_t kMaxPauseMs = 1000;
  static constexpr std::int64_t kCountIntervalMs = 60000;

  // Whether a thread may be asked for now.
  bool MayTry(std::int64_t nowMs) const { return nowMs >= nextTryMs_; }
  // A thread start failed with reason; answers the log line to write, if any.
  std::optional<std::string> Refused(std::int64_t nowMs, const std::string& reason);
  // A thread was made: the pause starts again from the shortest; answers a log line with the refusals
  // not yet told, when one is due.
  std::optional<std::string> Started(std::int64_t nowMs);

 private:
  std::optional<std::string> CountLine(std::int64_t nowMs);

  bool told_ = false;            // the first refusal has been logged
  std::int64_t lastLineMs_ = 0;  // when a line was last written
  std::uint64_t untold_ = 0;     // refusals since then
  std::int64_t pauseMs_ = 0;     // the pause after the last refusal; 0 after a start
  std::int64_t nextTryMs_ = 0;
};

}  // namespace astrovane::alpaca
