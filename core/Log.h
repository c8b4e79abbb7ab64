#pragma once
#include <exception>
#include <string>

namespace astrovane::Fundamentals {

// Appends one entry "yyyy-MM-dd HH:mm:ss.fff <text>\r\n" to this run's daily log. Any thread; never fails.
void WriteLog(const std::string& text);

// This run's log file; fixed by the first write or by start-up.
std::string GetLogFilePath();

// The program folder "<LocalAppData>/Velsant Astrovane Nex/" (trailing separator); computed on first use.
std::string GetProgramFolder();

// Start-up fixes the log path in the program folder, or, when that cannot be written (a read-only settings
// folder), in the private runtime folder as a write before start-up does; returns it.
std::string FixLogFilePathAtStartup();

// Names of the two reporting events.
inline constexpr const char* kUnhandledExceptionSource = "UnhandledException";
inline constexpr const char* kUnobservedTaskExceptionSource = "UnobservedTaskException";

// Writes one "=== Unhandled Exception ===" report. error may be null ("Exception object was null.").
void ReportUnhandledException(const char* source, std::exception_ptr error, bool isTerminating);
// The same for an object that is not an error: its text stands as line 8.
void ReportUnhandledObject(const char* source, const std::string& objectText, bool isTerminating);

// The report's text, for tests.
std::string BuildExceptionReport(const char* source, std::exception_ptr error, bool isTerminating);

// Escapes control characters of outside text (device replies, request parameters) for a log line.
std::string EscapeForLog(const std::string& text);

// For tests: forget the fixed path so the next write computes it again.
void ResetLogForTesting();

}  // namespace astrovane::Fundamentals
