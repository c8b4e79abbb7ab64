#include "core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/ErrorText.h"
#include "core/ProgramInfo.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace astrovane::Fundamentals {
namespace {

std::mutex g_logLock;        // around each append
std::mutex g_pathLock;       // around the path fields
// Never destroyed: a report written while the process runs its exit handlers (a thread still running
// when the toolkit calls exit, say) must still find its file instead of a freed path.
std::string& g_programFolder = *new std::string;
std::string& g_logFilePath = *new std::string;

std::string LocalDateForFileName() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:04}_{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string LogFileName() { return "Velsant Astrovane Nex_Log_" + LocalDateForFileName() + ".txt"; }

std::string ProgramFolderLocked() {
  if (g_programFolder.empty()) {
    std::string base = platform::LocalAppDataFolder();
    g_programFolder = platform::JoinPath(base.empty() ? std::string() : base, "Velsant Astrovane Nex") + "/";
  }
  return g_programFolder;
}

bool EnsureFolder(const std::string& folder) {
  std::string partial;
  for (std::size_t pos = 0; pos <= folder.size();) {
    auto next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    partial = folder.substr(0, next);
    if (!partial.empty()) ::mkdir(partial.c_str(), 0755);
    pos = next + 1;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LocalTimestamp() {
  const auto ticks = CurrentUtcTicks();
  const std::time_t secs = static_cast<std::time_t>((ticks - kTicksAtUnixEpoch) / 10000000);
  const int ms = static_cast<int>(((ticks - kTicksAtUnixEpoch) / 10000) % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
}

std::string UtcTimestamp7() {
  const auto ticks = CurrentUtcTicks();
  const auto sinceUnix = ticks - kTicksAtUnixEpoch;
  std::time_t secs = static_cast<std::time_t>(sinceUnix / 10000000);
  long long frac = sinceUnix % 10000000;
  if (frac < 0) {
    frac += 10000000;
    --secs;
  }
  std::tm utc{};
  gmtime_r(&secs, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, frac);
}

std::string StackTrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; symbols && i < n; ++i) out += std::string("\r\n   at ") + symbols[i];
  std::free(symbols);
  return out;
}

std::string ReportHeader(const char* source, bool isTerminating) {
  std::string text = "=== Unhandled Exception ===\r\n";
  text += fmt::format("Source: {}\r\n", source);
  text += fmt::format("IsTerminating: {}\r\n", isTerminating ? "True" : "False");
  text += fmt::format("ProcessId: {}\r\n", ::getpid());
  text += fmt::format("ThreadId: {}\r\n", static_cast<long>(::syscall(SYS_gettid)));
  text += fmt::format("TimestampUtc: {}\r\n", UtcTimestamp7());
  if (!ProgramVersionText().empty()) text += fmt::format("Version: {}\r\n", ProgramVersionText());
  return text;
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  return s;
}

// The log folder in the program folder when it can be written to; else the private runtime folder (never
// a shared temporary folder another user could have planted a file in), or "" when there is none.
std::string LogFolderLocked() {
  const std::string logs = ProgramFolderLocked() + "Logs";
  if (EnsureFolder(logs) && ::access(logs.c_str(), W_OK) == 0) return logs;
  return platform::PrivateRuntimeFolder();
}

}  // namespace

std::string GetProgramFolder() {
  std::lock_guard lock(g_pathLock);
  return ProgramFolderLocked();
}

std::string GetLogFilePath() {
  std::lock_guard lock(g_pathLock);
  if (!g_logFilePath.empty()) return g_logFilePath;
  // Before start-up the program folder must be an absolute path.
  const std::string folder = ProgramFolderLocked().front() == '/' ? LogFolderLocked() : platform::PrivateRuntimeFolder();
  if (folder.empty()) return {};
  g_logFilePath = platform::JoinPath(folder, LogFileName());
  return g_logFilePath;
}

std::string FixLogFilePathAtStartup() {
  std::lock_guard lock(g_pathLock);
  // A settings folder the program cannot write to (read-only) sends the log to the runtime folder, as for
  // the Alpaca server alone.
  std::string folder = LogFolderLocked();
  if (folder.empty()) folder = ProgramFolderLocked() + "Logs";
  g_logFilePath = platform::JoinPath(folder, LogFileName());
  return g_logFilePath;
}

void ResetLogForTesting() {
  std::lock_guard lock(g_pathLock);
  g_logFilePath.clear();
  g_programFolder.clear();
}

void WriteLog(const std::string& text) {
  try {
    const std::string line = LocalTimestamp() + " " + text + "\r\n";
    const std::string path = GetLogFilePath();
    if (path.empty()) return;
    std::lock_guard lock(g_logLock);
    // One write per entry on an O_APPEND descriptor: two processes never interleave within a line.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    ssize_t n;
    do {
      n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
  } catch (...) {
    // A log write never fails towards its caller.
  }
}

std::string BuildExceptionReport(const char* source, std::exception_ptr error, bool isTerminating) {
  std::string text = ReportHeader(source, isTerminating);
  if (!error) {
    text += "Exception object was null.";
  } else {
    AppendErrorChain(error, text);
    text += StackTrace();
  }
  return TrimEnd(text);
}

void ReportUnhandledException(const char* source, std::exception_ptr error, bool isTerminating) {
  try {
    WriteLog(BuildExceptionReport(source, error, isTerminating));
  } catch (...) {
    // The log itself failed: nothing is left to report to.
  }
}

void ReportUnhandledObject(const char* source, const std::string& objectText, bool isTerminating) {
  try {
    WriteLog(TrimEnd(ReportHeader(source, isTerminating) + objectText));
  } catch (...) {
    // The log itself failed: nothing is left to report to.
  }
}

std::string EscapeForLog(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\x{:02X}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace astrovane::Fundamentals
