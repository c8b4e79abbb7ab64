#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/core/link/LinkTestSupport.h"
#include "tests/simulator/DomeDevice.h"
#include "tests/simulator/FilterWheelDevice.h"
#include "tests/simulator/FocuserDevice.h"
#include "tests/simulator/MountDevice.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;
using D = CommunicationDevice;

using ConnectionTest = LinkTest;

TEST_F(ConnectionTest, MountOverTcpConnectsAndExchanges) {
  auto& sim = AddSimulator(std::make_unique<sim::MountDevice>(26));
  UseTcp(D::Mount, sim.StartTcp());
  ASSERT_TRUE(ConnectByUser(D::Mount));
  EXPECT_TRUE(MountConnected.load());
  EXPECT_EQ(MountModelCode.load(), 26);
  EXPECT_TRUE(GetChannel(D::Mount).UseSocket.load());
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:true"}));
  // The identification is not counted: a user connection starts the statistics afresh.
  EXPECT_EQ(GetStatistics(D::Mount).TransmitCount, 0);
  EXPECT_EQ(SendCommandAndReceive(D::Mount, ":FW1#", 13), "240315231120#");
  const auto stats = GetStatistics(D::Mount);
  EXPECT_EQ(stats.TransmitCount, 1);
  EXPECT_EQ(stats.ReceiveCount, 1);
  EXPECT_GT(stats.AverageLatencyMs, 0.0);
  EXPECT_EQ(CountInLog(":FW1#"), 1);
  EXPECT_EQ(CountInLog("240315231120#"), 1);

  DisconnectByUser(D::Mount);
  EXPECT_FALSE(IsConnected(D::Mount));
  EXPECT_TRUE(GetChannel(D::Mount).UserDisconnected.load());
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:true", "Mount:false"}));
}

TEST_F(ConnectionTest, FocuserWithRotatorFoundBySearchOnAPseudoTerminal) {
  auto& sim = AddSimulator(std::make_unique<sim::FocuserDevice>(true));
  const std::string path = sim.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Focuser));
  EXPECT_TRUE(FocuserConnected.load());
  EXPECT_TRUE(RotatorPresent.load());
  EXPECT_EQ(FocuserCode.load(), 5);
  EXPECT_EQ(GetFocuserSetting("RotatorStepSize"), "5");
  EXPECT_EQ(GetFocuserSetting("FocuserStepSize"), "0.65");
  // The search saved the port, and the working port has the long time-out.
  EXPECT_EQ(GetCommunicationSetting(D::Focuser, "COMPort"), path);
  ASSERT_TRUE(GetChannel(D::Focuser).SerialPort);
  EXPECT_EQ(GetChannel(D::Focuser).SerialPort->ReadTimeoutMs(), LinkDurations().serialConnectedTimeoutMs.load());
  EXPECT_EQ(SendCommandAndReceive(D::Focuser, ":FI#", 15), "+0123450293151#");
  EXPECT_EQ(SendCommandAndReceive(D::Focuser, ":RI#", 24).size(), 24u);
}

}  // namespace
}  // namespace astrovane::testing
