/*
 * Sends each log entry to one process-wide destination, either an installed sink or standard
 * error. One mutex guards both replacing the sink and writing, so entries from several threads
 * never interleave.
 */
#include "alpaca/server/AlpacaLog.h"

#include <cstdio>
#include <mutex>

namespace astrovane::alpaca {
namespace {
std::mutex g_sinkMutex;
std::function<void(const AlpacaLogEntry&)> g_sink;

const char* LevelText(AlpacaLogLevel level) {
  switch (level) {
    case AlpacaLogLevel::Debug: return "dbug";
    case AlpacaLogLevel::Information: return "info";
    case AlpacaLogLevel::Warning: return "warn";
    case AlpacaLogLevel::Error: return "fail";
  }
  return "info";
}
}  // namespace

void SetAlpacaLogSink(std::function<void(const AlpacaLogEntry&)> sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

void WriteAlpacaLog(const AlpacaLogEntry& entry) {
  std::lock_guard lock(g_sinkMutex);
  if (g_sink) {
    // The sink runs with the mutex held, so it must not log or replace the sink itself: the mutex
    // is not recursive.
    g_sink(entry);
    return;
  }
  if (entry.Level == AlpacaLogLevel::Debug) return;
  std::fprintf(stderr, "%s: %s[%d]\n      %s\n", LevelText(entry.Level), entry.Category.c_str(), entry.EventId,
               entry.Message.c_str());
  std::fflush(stderr);
}

}  // namespace astrovane::alpaca
