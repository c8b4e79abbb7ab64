#include "core/FailureLog.h"

#include <map>
#include <mutex>
#include <set>

#include "core/ErrorText.h"
#include "core/Log.h"

namespace astrovane::Fundamentals {
namespace {

// More kinds than this at one place are messages that carry changing values; one line per pass of
// them would flood the log as surely as one kind would.
constexpr std::size_t kKindsPerPlace = 4;

std::mutex g_lock;
std::map<std::string, std::set<std::string>, std::less<>> g_written;  // place -> kinds written

}  // namespace

void LogFailure(std::string_view place, std::exception_ptr error) {
  const std::string kind = error ? DescribeOutermostError(error) : std::string("unknown error");
  {
    std::lock_guard lock(g_lock);
    auto it = g_written.find(place);
    if (it == g_written.end()) it = g_written.emplace(std::string(place), std::set<std::string>{}).first;
    auto& kinds = it->second;
    if (kinds.count(kind) != 0 || kinds.size() >= kKindsPerPlace) return;
    kinds.insert(kind);
  }
  WriteLog("ERROR: " + std::string(place) + " failed: " + EscapeForLog(kind));
}

void ClearFailure(std::string_view place) {
  std::lock_guard lock(g_lock);
  if (g_written.empty()) return;
  if (auto it = g_written.find(place); it != g_written.end()) g_written.erase(it);
}

}  // namespace astrovane::Fundamentals
