/*
 * Checks the log's path, entry format, concurrent writers, fallback folder, exception reports and
 * escaping. The tests share one process-wide log state and the folders named by the environment,
 * so XDG_DATA_HOME and XDG_RUNTIME_DIR must be set. Tests that read the log file call
 * ResetLogForTesting first, and those that count entries delete the file as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/BackgroundTasks.h"
#include "core/Log.h"
#include "core/ProgramInfo.h"
#include "platform/Clock.h"
#include "tests/common/FileText.h"

namespace astrovane {
namespace {
using namespace Fundamentals;
namespace fs = std::filesystem;

using testing::ReadFileText;

TEST(Log, PathLiesInTheProgramFolder) {
  ResetLogForTesting();
  const std::string path = GetLogFilePath();
  const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Velsant Astrovane Nex/Logs/";
  // An ASSERT, because the substr below would throw on a path shorter than the folder.
  ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
  EXPECT_TRUE(std::regex_match(path.substr(folder.size()), std::regex(R"(Velsant Astrovane Nex_Log_\d{4}_\d{4}\.txt)")))
      << path;
  EXPECT_EQ(GetProgramFolder(), std::string(std::getenv("XDG_DATA_HOME")) + "/Velsant Astrovane Nex/");
}

TEST(Log, EntryFormatAndAppending) {
  ResetLogForTesting();
  const std::string path = GetLogFilePath();
  fs::remove(path);
  WriteLog("first");
  WriteLog("a\r\nb\r\nc");
  // A second run of the same day appends to the same file.
  ResetLogForTesting();
  EXPECT_EQ(GetLogFilePath(), path);
  WriteLog("\xE4\xB8\xAD");
  const std::string text = ReadFileText(path);
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, line));
  EXPECT_EQ(m.position(0), 0);
  EXPECT_NE(text.find(" first\r\n"), std::string::npos);
  EXPECT_NE(text.find(" a\r\nb\r\nc\r\n"), std::string::npos);
  EXPECT_NE(text.find(" \xE4\xB8\xAD\r\n"), std::string::npos);
  // The file must not start with a UTF-8 byte order mark.
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  // Three calls give three time stamps: the text with line breaks is one entry and is stamped only
  // on its first line.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 3);
}

TEST(Log, ManyThreadsAndAProcessLoseNoLine) {
  ResetLogForTesting();
  const std::string path = GetLogFilePath();
  fs::remove(path);
  constexpr int kLines = 200;
  // Forked before this test starts its threads: a child has only the forking thread, so a lock
  // held by another would stay locked in it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it neither runs the remaining tests nor the exit handlers
  // it got from the parent.
  if (child == 0) {
    for (int i = 0; i < kLines; ++i) WriteLog("child " + std::to_string(i));
    ::_exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) WriteLog("thread" + std::to_string(t) + " " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  ::waitpid(child, nullptr, 0);
  const std::string text = ReadFileText(path);
  std::istringstream in(text);
  std::string l;
  int count = 0;
  // getline removes the line feed but leaves the carriage return, hence the \r at the end. Two
  // entries mixed into one line would not match.
  const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} (child|thread\d) \d+\r)");
  while (std::getline(in, l)) {
    EXPECT_TRUE(std::regex_match(l, shape)) << l;
    ++count;
  }
  // Four threads and one child with 200 lines each make 1000.
  EXPECT_EQ(count, 5 * kLines);
}

// A log folder that cannot be written (a read-only settings folder, a file in its place) sends the log of the
// windowed program, as that of the server alone, to the private runtime folder.
TEST(Log, AnUnwritableLogFolderSendsTheLogToTheRuntimeFolder) {
  const fs::path program = fs::path(std::getenv("XDG_DATA_HOME")) / "Velsant Astrovane Nex";
  const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
  enum class Fault { LogsIsAFile, ReadOnlyFolder };
  // Each fault starts from an emptied program folder, so the first one's file does not stand in
  // the way of the second one's folder.
  for (Fault fault : {Fault::LogsIsAFile, Fault::ReadOnlyFolder}) {
    SCOPED_TRACE(fault == Fault::LogsIsAFile ? "Logs is a file" : "read-only folder");
    fs::remove_all(program);
    fs::create_directories(program);
    bool mounted = false;
    if (fault == Fault::LogsIsAFile) {
      std::ofstream(program / "Logs") << "not a folder";
    } else if (::geteuid() == 0) {
      // Root writes whatever the modes say: a read-only file system is what stops it.
      if (::mount("tmpfs", program.c_str(), "tmpfs", 0, "size=64k") != 0) continue;
      mounted = true;
      // Created while the mount still takes writes; the remount below makes it read-only.
      fs::create_directories(program / "Logs");
      ASSERT_EQ(::mount(nullptr, program.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    } else {
      fs::create_directories(program / "Logs");
      // Without the write bit the folder can be entered and listed, but no file can be made in it.
      fs::permissions(program / "Logs", fs::perms::owner_read | fs::perms::owner_exec);
    }
    ResetLogForTesting();
    const std::string atStartup = FixLogFilePathAtStartup();
    EXPECT_EQ(fs::path(atStartup).parent_path(), runtime);
    WriteLog("kept");
    EXPECT_NE(ReadFileText(atStartup).find(" kept\r\n"), std::string::npos);
    // After a reset, the path found on demand must be the same as the one fixed at start-up.
    ResetLogForTesting();
    EXPECT_EQ(GetLogFilePath(), atStartup);
    // Unmounting brings back the plain folder beneath, which has no Logs in it; that is why the
    // next line asks whether it exists.
    if (mounted) ::umount2(program.c_str(), MNT_DETACH);
    if (fs::exists(program / "Logs")) fs::permissions(program / "Logs", fs::perms::owner_all);
  }
  fs::remove_all(program);
  // Drops the runtime folder's path, so that later tests look for the normal one again.
  ResetLogForTesting();
}

TEST(Log, ExceptionReport) {
  // Ticks of 100 ns since the year 1: 630823248000000000 is noon on 2000-01-01, and the remaining
  // 1234567 are the .1234567 seconds expected below.
  constexpr std::int64_t kTicks = 630823248001234567LL;
  platform::SetUtcTicksSourceForTesting([] { return kTicks; });
  std::string report;
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      // Wraps the inner exception in the outer one, so the report has to follow the nesting to
      // name both.
      std::throw_with_nested(std::logic_error("outer"));
    }
  } catch (...) {
    // Built inside the catch, where current_exception still refers to the outer exception.
    report = BuildExceptionReport(kUnobservedTaskExceptionSource, std::current_exception(), false);
  }
  platform::SetUtcTicksSourceForTesting(nullptr);
  const std::string head = "=== Unhandled Exception ===\r\nSource: UnobservedTaskException\r\nIsTerminating: False\r\n"
                           "ProcessId: " + std::to_string(::getpid()) + "\r\nThreadId: ";
  // Compared only up to the thread's label, since its number differs from run to run.
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_NE(report.find("\r\nTimestampUtc: 2000-01-01T12:00:00.1234567Z\r\n"), std::string::npos);
  EXPECT_NE(report.find("std::logic_error"), std::string::npos);
  EXPECT_NE(report.find("outer"), std::string::npos);
  EXPECT_NE(report.find("std::runtime_error: inner"), std::string::npos);
  // Holds only while nothing in this process has called ComputeProgramVersion; the call further
  // down makes the line appear.
  EXPECT_EQ(report.find("Version: "), std::string::npos);  // before start-up
  EXPECT_NE(report.back(), '\n');
  // The expected sentence is 26 characters long, so this compares the very end of the report.
  EXPECT_EQ(BuildExceptionReport(kUnhandledExceptionSource, nullptr, true).substr(
                BuildExceptionReport(kUnhandledExceptionSource, nullptr, true).size() - 26),
            "Exception object was null.");
  ComputeProgramVersion();
  EXPECT_NE(BuildExceptionReport(kUnhandledExceptionSource, nullptr, true).find("\r\nVersion: 10.00\r\n"),
            std::string::npos);
}

TEST(Log, BackgroundTaskFailureIsReportedAndTheProcessGoesOn) {
  ResetLogForTesting();
  StartBackgroundTask([] { throw std::runtime_error("task broke"); });
  // Waits for the task to end, so that its report is in the file before it is read.
  JoinBackgroundTasks();
  const std::string text = ReadFileText(GetLogFilePath());
  EXPECT_NE(text.find("=== Unhandled Exception ===\r\nSource: UnobservedTaskException\r\nIsTerminating: False"),
            std::string::npos);
  EXPECT_NE(text.find("task broke"), std::string::npos);
}

TEST(Log, OutsideTextIsEscaped) {
  EXPECT_EQ(EscapeForLog("ok:GR#"), "ok:GR#");
  // Control characters become \r, \n or \x with two hex digits. The backslash is doubled, so a
  // real one cannot be taken for the start of an escape.
  EXPECT_EQ(EscapeForLog("a\r\nb\x01\x7F\\"), "a\\r\\nb\\x01\\x7F\\\\");
}

}  // namespace
}  // namespace astrovane
