/*
 * Exercises the decisions behind the windows as plain function calls, without opening a window.
 * Most tests walk a table of inputs and stream the input into the failure text, so a wrong row can
 * be told from the others. They cover address checking and its fallbacks, the port list and which
 * entry is selected, message box geometry, and the texts in both languages. The last test differs:
 * it forks, because the guarded exit ends the process that calls it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/ConnectionSettingsLogic.h"
#include "app/WindowTexts.h"
#include "app/WindowedProgram.h"
#include "core/Log.h"
#include "core/ProgramInfo.h"

namespace astrovane::app {
namespace {

TEST(CustomAddress, RefusesWhatCannotBeADevice) {
  struct Case {
    std::array<std::string, 4> segments;
    std::string port;
    bool accepted;
  };
  // Blanks around a number and a leading plus sign are tolerated, so " 10", "10 ", "+100", "254"
  // passes. A minus sign, letters or an empty port make the whole address invalid.
  const Case cases[] = {
      {{"127", "000", "000", "001"}, "08899", true},
      {{"192", "168", "004", "001"}, "00001", true},
      {{" 10", "10 ", "+100", "254"}, "65535", true},
      {{"000", "000", "000", "000"}, "00000", false},  // nothing listens there
      {{"000", "000", "000", "000"}, "08899", false},
      {{"192", "168", "004", "001"}, "00000", false},
      {{"192", "168", "004", "001"}, "65536", false},
      {{"256", "000", "000", "001"}, "08899", false},
      {{"-1", "000", "000", "001"}, "08899", false},
      {{"255", "255", "255", "255"}, "08899", false},
      {{"224", "000", "000", "001"}, "08899", false},
      {{"239", "255", "255", "250"}, "01900", false},
      {{"abc", "000", "000", "001"}, "08899", false},
      {{"192", "168", "004", "001"}, "", false},
  };
  for (const auto& c : cases) {
    const auto result = ValidateCustomAddress(c.segments, c.port);
    EXPECT_EQ(result.has_value(), c.accepted) << c.segments[0] << "." << c.segments[1] << "." << c.segments[2]
                                              << "." << c.segments[3] << ":" << c.port;
  }
  // Leading zeros must not switch the number base: "010" has to give 10, where an octal reading
  // would give 8.
  const auto ok = ValidateCustomAddress({"010", "010", "100", "254"}, "08899");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->segments, (std::array<int, 4>{10, 10, 100, 254}));
  EXPECT_EQ(ok->port, 8899);
}

TEST(CustomAddress, StoredValuesFallBackSegmentBySegmentOrAsAWhole) {
  const std::string adapter = "10.10.100.254";
  EXPECT_EQ(StoredCustomAddress({"192", "168", "300", "7"}, "5000", adapter),
            (CustomAddress{{192, 168, 100, 7}, 5000}));
  EXPECT_EQ(StoredCustomAddress({"192", "168", "1", "7"}, "70000", adapter), (CustomAddress{{192, 168, 1, 7}, 8899}));
  EXPECT_EQ(StoredCustomAddress({"192", "168", "1", "7"}, "abc", adapter), (CustomAddress{{10, 10, 100, 254}, 8899}));
  EXPECT_EQ(StoredCustomAddress({"", "", "", ""}, "", adapter), (CustomAddress{{10, 10, 100, 254}, 8899}));
  // The fields are padded with zeros to three digits for a segment and five for a port.
  EXPECT_EQ(SegmentFieldText(7), "007");
  EXPECT_EQ(PortFieldText(8899), "08899");
}

// The empty string at index 0 stands for the automatic search, so the real ports start at index 1.
TEST(PortList, TheStoredPortStaysListedAndAChoiceOfTheUserSurvivesTheRefill) {
  const std::string usb0 = "/dev/ttyUSB0", usb1 = "/dev/ttyUSB1", pts = "/dev/pts/7";
  struct ListCase {
    std::string stored;
    std::vector<std::string> ports;
  };
  const ListCase lists[] = {
      {"", {"", usb0, usb1}},
      {usb1, {"", usb0, usb1}},
      // Not present now (unplugged, a pseudo-terminal): listed last, so that it can stay selected.
      {pts, {"", usb0, usb1, pts}},
      // Earlier versions stored the first item's text.
      {"Auto Detection", {"", usb0, usb1}},
      {"自动检测", {"", usb0, usb1}},
  };
  for (const auto& c : lists) EXPECT_EQ(PortListPorts({usb0, usb1}, c.stored), c.ports) << c.stored;

  const std::vector<std::string> ports{"", usb0, usb1, pts};
  // An absent choice and an empty one differ. std::nullopt means the user picked nothing and the
  // stored port decides; "" means the automatic search was picked and beats a stored port.
  struct SelectionCase {
    std::string stored;
    std::optional<std::string> choice;
    int index;
  };
  // The order is the choice, then the stored port, then index 0, each taken if it is in the list.
  // With "/dev/ttyS9" stored and no choice, nothing matches and the result is 0.
  const SelectionCase selections[] = {
      {usb0, std::nullopt, 1},
      {usb0, usb1, 2},
      // The automatic search chosen in the dialog stays chosen.
      {usb1, "", 0},
      {pts, std::nullopt, 3},
      {usb0, pts, 3},
      // A chosen port that went: the stored one.
      {usb0, "/dev/ttyACM0", 1},
      {"", std::nullopt, 0},
      {"Auto Detection", std::nullopt, 0},
      {"/dev/ttyS9", std::nullopt, 0},
  };
  for (const auto& c : selections)
    EXPECT_EQ(ChoosePortSelection(ports, c.stored, c.choice), c.index) << c.stored << " / " << c.choice.value_or("-");
  EXPECT_EQ(ChoosePortSelection({""}, "", std::nullopt), 0);
  EXPECT_EQ(ParsePreset("1"), 1);
  EXPECT_EQ(ParsePreset("2"), 2);
  // The preset is compared as exact text: "01" and " 1" would pass as the number 1 but count as no
  // preset, 0.
  for (const char* other : {"", "0", "01", " 1", "7"}) EXPECT_EQ(ParsePreset(other), 0) << other;
}

TEST(MessageBoxLayout, WidthAndButtonPlaces) {
  // A short text gets a minimum width, 300 with two buttons and 220 with one. The places agree
  // with buttons 90 wide: a pair is centred on the thirds, 100 - 45 = 55 and 200 - 45 = 155, and a
  // single one in the middle, (220 - 90) / 2 = 65.
  const auto pair = ComputeHintLayout(10.0, false, true);
  EXPECT_EQ(pair.width, 300);
  EXPECT_EQ(pair.okX, 55);
  EXPECT_EQ(pair.cancelX, 155);
  const auto single = ComputeHintLayout(10.0, true, false);
  EXPECT_EQ(single.width, 220);
  EXPECT_EQ(single.middleOkX, 65);
  // The label width is rounded up, 742.3 to 743, so the end of the text is not cut off.
  const auto wide = ComputeHintLayout(742.3, true, false);
  EXPECT_EQ(wide.width, 800);
  EXPECT_EQ(wide.labelWidth, 743);
  EXPECT_EQ(wide.middleOkX, 355);
  EXPECT_EQ(wide.okX, 222);
  EXPECT_EQ(wide.cancelX, 488);
}

TEST(WindowTexts, BothLanguages) {
  // The titles contain the version, so it has to be computed before the first text is asked for.
  Fundamentals::ComputeProgramVersion();
  EXPECT_EQ(texts::MainTitle(0), "Velsant Astrovane 10.00");
  EXPECT_EQ(texts::MainTitle(1), "维岚星舵 10.00");
  EXPECT_EQ(texts::MainTitle(2), "Velsant Astrovane 10.00") << "every index but 1 is English";
  EXPECT_EQ(texts::MountLabel(1, true), "经纬仪:");
  EXPECT_EQ(texts::MountLabel(1, false), "赤道仪:");
  EXPECT_EQ(texts::MountLabel(0, true), "Mount:");
  EXPECT_EQ(texts::ConnectButton(CommunicationDevice::Focuser, true, 1), "断开调焦座/相机旋转器连接");
  EXPECT_EQ(texts::ConnectButton(CommunicationDevice::FilterWheel, false, 0), "Connect Filter Wheel");
  EXPECT_EQ(texts::AlpacaStatus(false, 33333, 1), "已断开 (端口 33333)");
  EXPECT_EQ(texts::AlpacaStatus(true, 33333, 0), "Connected (Port 33333)");
  EXPECT_EQ(texts::PageText(MainPage::Main, 1), "主页");
  EXPECT_EQ(texts::PortSettingsTitle(CommunicationDevice::Mount, 0),
            "Velsant Astrovane 10.00 Mount Connection Settings");
  EXPECT_EQ(texts::PortSettingsTitle(CommunicationDevice::Dome, 1), "维岚星舵 10.00 圆顶连接设定");
  // The remaining milliseconds are rounded up to whole seconds: 9001 shows 10, and 1 still shows 1
  // rather than 0.
  EXPECT_EQ(texts::CountdownOkText(10000, 0), "OK (10)");
  EXPECT_EQ(texts::CountdownOkText(9001, 1), "确定 (10)");
  EXPECT_EQ(texts::CountdownOkText(1, 0), "OK (1)");
}

// Qt calls exit() when the display goes away; inside the window loop that must end the process with
// code 1 and a log line, not destroy static objects under running threads (an abort).
TEST(LostDisplay, AnExitInsideTheWindowLoopEndsAtOnceWithCodeOne) {
  // The exit happens in a child process, so the test program survives it and can read the exit
  // status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Code 7 is passed so that the result tells who ended the process: without the guard the
    // parent would see 7, with it 1.
    GuardExitInsideWindowLoop(true);
    std::exit(7);
  }
  int status = 0;
  // Waiting comes before reading the log, so the child's line is already written. An abort would
  // end the child by a signal and fail the WIFEXITED check.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream log(Fundamentals::GetLogFilePath());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("The display connection was lost; the program ends."), std::string::npos);
}

}  // namespace
}  // namespace astrovane::app
