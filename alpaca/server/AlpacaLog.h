#pragma once
#include <functional>
#include <string>

// The Alpaca side's structured log: category, event id and name, level and message, written to the
// console (standard error) the way a web host's console logger writes them. The program's own log file
// is not used. Text that came from a request must be passed through Fundamentals::EscapeForLog first.
namespace astrovane::alpaca {

enum class AlpacaLogLevel { Debug, Information, Warning, Error };

struct AlpacaLogEntry {
  AlpacaLogLevel Level;
  std::string Category;
  int EventId;
  std::string EventName;
  std::string Message;
};

// Writes one entry (Debug entries are dropped unless a sink is installed). Any thread.
void WriteAlpacaLog(const AlpacaLogEntry& entry);

// Tests and the program may route entries elsewhere; an empty function restores the console.
void SetAlpacaLogSink(std::function<void(const AlpacaLogEntry&)> sink);

}  // namespace astrovane::alpaca
