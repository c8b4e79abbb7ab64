/*
 * Tests start-up on three levels: parsing of the Alpaca switch, start-up routines working on the
 * settings stores, and processes whose end is examined from outside. The settings tests open the
 * stores, write values as text, run the routine and then compare the stored text and, in places,
 * the global values loaded from it. The process tests fork, so an early exit or a crash ends the
 * child while the test runner goes on. What the child did is then read from its exit status, its
 * data folder or its log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/Log.h"
#include "core/ProfileSettingsStore.h"
#include "core/ProgramInfo.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "platform/SingleInstance.h"
#include "tests/common/FileText.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane {
namespace {
using namespace Fundamentals;
namespace fs = std::filesystem;

using testing::ReadFileText;

TEST(Startup, AlpacaSwitches) {
  struct Case {
    const char* arg;
    bool isSwitch;
  };
  // The whole argument must match, ignoring case, with no prefix, "--" or "/". A single dash, an
  // attached value or a trailing space makes it something else.
  const Case cases[] = {{"--alpaca", true}, {"--ALPACA", true}, {"Alpaca", true},   {"/AlPaCa", true},
                        {"-alpaca", false}, {"--alpaca=1", false}, {"alpaca ", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsAlpacaSwitch(c.arg), c.isSwitch) << c.arg;
  const std::vector<std::string> args = {"a", "--alpaca", "b", "ALPACA"};
  EXPECT_TRUE(HasAlpacaSwitch(args));
  EXPECT_EQ(RemoveAlpacaSwitches(args), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(HasAlpacaSwitch({"a", "-alpaca"}));
}

TEST(Startup, RangeChecksOfTheGeneralStore) {
  OpenStores();
  struct Case {
    const char* key;
    const char* value;
    bool passes;
  };
  // The limits themselves pass: -450 is kept and -451 is not. Elevation must also be a whole
  // number, so "12.5" fails although it is in range. NaN has its own rows because comparing it
  // with a limit is false either way, so a plain "too low or too high" test would let it through.
  const Case cases[] = {
      {"Elevation", "-450", true},   {"Elevation", "-451", false},  {"Elevation", "12.5", false},
      {"Elevation", "x", false},     {"Latitude", "90", true},      {"Latitude", "90.5", false},
      {"Latitude", "1,000", false},  {"Latitude", "-33.5", true},   {"Latitude", "NaN", false},
      {"Longitude", "-180", true},   {"Longitude", "180.01", false}, {"Longitude", "Infinity", false},
      {"UT1MinusUTC", "1", true},    {"UT1MinusUTC", "1.0001", false}, {"UT1MinusUTC", "NaN", false},
      {"PolarMotionX", "-5", true},  {"PolarMotionX", "5.1", false}, {"PolarMotionY", "", false},
  };
  for (const auto& c : cases) {
    // A valid "0" in all six keys keeps one case's bad value out of the next. A rejected value is
    // expected to read "0" afterwards as well.
    for (const char* k : {"Elevation", "Latitude", "Longitude", "UT1MinusUTC", "PolarMotionX", "PolarMotionY"})
      SetSetting(true, k, "0");
    SetSetting(true, c.key, c.value);
    CheckSiteAndEarthOrientationSettings();
    EXPECT_EQ(GetSetting(true, c.key), c.passes ? c.value : "0") << c.key << "=" << c.value;
  }
  SetSetting(true, "UT1MinusUTC", "-0.25");
  SetSetting(true, "PolarMotionX", "0.125");
  SetSetting(true, "PolarMotionY", "bad");
  CheckSiteAndEarthOrientationSettings();
  // Both fractions are exact in binary, so comparing for equality is sound. The unreadable "bad"
  // loads as zero.
  EXPECT_EQ(UT1MinusUTC.load(), -0.25);
  EXPECT_EQ(PolarMotionX.load(), 0.125);
  EXPECT_EQ(PolarMotionY.load(), 0.0);
}

TEST(Startup, InitializeResetsLiveStatusAndKeepsTheRest) {
  OpenStores();
  // The values differ from what a reset writes, so a key that was skipped shows up. The diameter
  // of -1 must become 0, while the valid focal length of 200 survives.
  SetSetting("MountSlewing", "11");
  SetSetting("MountPier", "1");
  SetSetting("AlpacaPort", "4567");
  SetSetting("OTAPrimaryDiameter", "-1");
  SetSetting("OTAPrimaryFocalLength", "200");
  SetFocuserSetting("FocuserMaxSteps", "30000");
  SetFocuserSetting("FocuserPosition", "1234");
  SetFilterWheelSetting("MaxFilterWheelPosition", "8");
  SetSetting(true, "Language", "2");
  InitializeAtStartup();
  ASSERT_FALSE(ExitRequested.load());
  const std::pair<const char*, const char*> mount[] = {
      {"Mount6thSpeed", "128"}, {"MountGuidingRate", "0000"}, {"MountPier", "-1"}, {"MountSlewing", "00"},
      {"MountPrimaryAxisMaximumSpeed", "600"}, {"MountTrackingCommandExpireTime", "0"}, {"DomeSlaved1", "0"},
      {"AlpacaPort", "4567"}, {"OTAPrimaryDiameter", "0"}, {"OTAPrimaryFocalLength", "200"}};
  for (const auto& [k, v] : mount) EXPECT_EQ(GetSetting(k), v) << k;
  EXPECT_EQ(GetFocuserSetting("FocuserPosition"), "0");
  EXPECT_EQ(GetFocuserSetting("RotatorReversedCommandExpireTime"), "0");
  EXPECT_EQ(GetFocuserSetting("FocuserMaxSteps"), "30000");
  EXPECT_EQ(GetFilterWheelSetting("MaxFilterWheelPosition"), "0");
  EXPECT_EQ(GetSetting(true, "Language"), "2");
  EXPECT_EQ(LanguageIndex.load(), 0);
  EXPECT_TRUE(ColorScheme.load());
  EXPECT_EQ(ProgramVersion(), 1000);
  EXPECT_EQ(ProgramVersionText(), "10.00");
  const std::string log = ReadFileText(GetLogFilePath());
  EXPECT_NE(log.find(" Velsant Astrovane Nex 10.00\r\n"), std::string::npos);
  // The mount store lists the keys in the reset order, once the live status has reached the file.
  ProfileSettingsStore::WritePendingAtShutdown();
  const std::string mountFile = ReadFileText(MountStore()->JsonPath());
  // A missing key is found at npos, the largest position, which would satisfy the comparison
  // below. This line rules that out for the later key.
  ASSERT_NE(mountFile.find("\"DomeSlaved1\""), std::string::npos);
  EXPECT_LT(mountFile.find("\"Mount6thSpeed\""), mountFile.find("\"DomeSlaved1\""));
  ReleaseSingleInstance();
}

#ifdef ASTROVANE_BINARY
// Runs the program with its data, runtime and temp folders in a fresh folder; returns the exit status.
int RunProgram(const fs::path& home, const std::vector<std::string>& args) {
  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ASTROVANE_BINARY));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::execv(ASTROVANE_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives -1 and a failed exec gives 127, so neither passes for a
  // normal exit with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Startup, SecondWindowedStartTouchesNothing) {
  // This test process holds the instance lock, as a running program would.
  platform::SingleInstanceLock running;
  ASSERT_TRUE(running.TryAcquire("VelsantAstrovaneMutex"));
  const fs::path home = testing::MakeTempFolder("second");
  // The folder must exist beforehand, because is_empty throws on a missing path.
  fs::create_directories(home / "data");
  EXPECT_EQ(RunProgram(home, {}), 0);
  EXPECT_TRUE(fs::is_empty(home / "data"));
}
#endif

TEST(Startup, UncaughtErrorOnAThreadIsReportedAsTerminating) {
  ResetLogForTesting();
  // Taken before the fork, so the parent reads the same file the child writes.
  const std::string path = GetLogFilePath();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Installed in the child only, which leaves the test runner's own handling of uncaught errors
    // alone.
    InstallExceptionHandlers();
    std::thread([] { throw std::runtime_error("nobody caught me"); }).join();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The handler must log and still let the process die by a signal. Reaching _exit(0) would mean
  // the error was swallowed.
  EXPECT_TRUE(WIFSIGNALED(status));
  const std::string text = ReadFileText(path);
  const auto at = text.find("=== Unhandled Exception ===\r\nSource: UnhandledException\r\nIsTerminating: True\r\n");
  ASSERT_NE(at, std::string::npos);
  // The search starts at the report's header, so an earlier line with the same message cannot
  // satisfy it.
  EXPECT_NE(text.find("std::runtime_error: nobody caught me", at), std::string::npos);
}

}  // namespace
}  // namespace astrovane
