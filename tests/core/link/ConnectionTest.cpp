/*
 * Runs the links of the mount, dome, focuser and filter wheel against simulators on pseudo
 * terminals and local TCP ports. It covers connecting, the port search, a lost link, failure
 * logging, the start-up connection and its stop. A test adds simulators, saves the settings that a
 * link reads when it connects, connects, and then compares the device flags, the events, the log
 * and the commands each simulator received. The stop tests run the start-up connection on the UI
 * thread and stop it from the test's own thread.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include "core/FailureLog.h"
#include "tests/common/TempEnvironment.h"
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
using sim::Fault;
using sim::FaultKind;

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
  // The command and its reply are each logged exactly once.
  EXPECT_EQ(CountInLog(":FW1#"), 1);
  EXPECT_EQ(CountInLog("240315231120#"), 1);

  DisconnectByUser(D::Mount);
  EXPECT_FALSE(IsConnected(D::Mount));
  // The flag records that the user ended the link, which the closed connection alone would not
  // show.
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
  // Asserted and not just expected, because the next line dereferences the port.
  ASSERT_TRUE(GetChannel(D::Focuser).SerialPort);
  EXPECT_EQ(GetChannel(D::Focuser).SerialPort->ReadTimeoutMs(), LinkDurations().serialConnectedTimeoutMs.load());
  EXPECT_EQ(SendCommandAndReceive(D::Focuser, ":FI#", 15), "+0123450293151#");
  // The lengths passed here count the closing '#', as in the 15 characters of the reply above.
  EXPECT_EQ(SendCommandAndReceive(D::Focuser, ":RI#", 24).size(), 24u);
}


TEST_F(ConnectionTest, TheSearchSkipsBluetoothPortsAndPortsHeldElsewhere) {
  // Left out of the port list here, because it is added below with its Bluetooth mark.
  auto& bluetooth = AddSimulator(std::make_unique<sim::FocuserDevice>(false), false);
  auto& held = AddSimulator(std::make_unique<sim::FocuserDevice>(false));
  // Only this focuser has a rotator, so RotatorPresent tells which of the three was connected.
  auto& free = AddSimulator(std::make_unique<sim::FocuserDevice>(true));
  const std::string bluetoothPath = bluetooth.StartPty();
  AddListedPort(bluetoothPath, true);
  const std::string heldPath = held.StartPty();
  const std::string freePath = free.StartPty();
  // Another program has the second port open and locked.
  const int other = ::open(heldPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  // The lock belongs to this open file description, so a second open of the same path meets it
  // even within one process. That lets the test play the other program.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(ProbeSerialPort(D::Mount, heldPath));

  SetCommunicationSetting(D::Focuser, "COMPort", bluetoothPath);  // a saved Bluetooth port is dropped
  ASSERT_TRUE(ConnectByUser(D::Focuser));
  EXPECT_TRUE(RotatorPresent.load());
  EXPECT_EQ(GetCommunicationSetting(D::Focuser, "COMPort"), freePath);
  EXPECT_TRUE(bluetooth.ReceivedCommands().empty());
  // The probe and the search both gave up on the locked port without sending it anything.
  EXPECT_TRUE(held.ReceivedCommands().empty());
  EXPECT_TRUE(IsBluetoothPort(bluetoothPath));
  // This path was never added to the port list, so it is recognised by its name. The pseudo
  // terminal above was recognised by its mark in the list.
  EXPECT_TRUE(IsBluetoothPort("/dev/rfcomm0"));
  EXPECT_FALSE(IsBluetoothPort(freePath));
  EXPECT_FALSE(IsBluetoothPort("Auto Detection"));
  const auto names = SerialPortNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), bluetoothPath), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), heldPath), 1);  // listed, only not openable now
  ::close(other);
}

TEST_F(ConnectionTest, TheSavedPortIsTriedFirstAndPortsOfIdentifiedLinksAreSkipped) {
  auto& mount = AddSimulator(std::make_unique<sim::MountDevice>(26));
  // Two wheels with 5 positions are listed before the one with 8, so FilterCount shows whether the
  // search went by the list or by the saved port.
  auto& first = AddSimulator(std::make_unique<sim::FilterWheelDevice>(5));
  auto& second = AddSimulator(std::make_unique<sim::FilterWheelDevice>(5));
  auto& third = AddSimulator(std::make_unique<sim::FilterWheelDevice>(8));
  const std::string mountPath = mount.StartPty();
  first.StartPty();
  second.StartPty();
  const std::string thirdPath = third.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Mount));
  EXPECT_EQ(GetCommunicationSetting(D::Mount, "COMPort"), mountPath);
  // Remembers the traffic of the mount's own identification, so that any command added by the
  // wheel's search shows up below.
  const auto mountCommands = mount.ReceivedCommands().size();

  // The saved port is listed third (after the mount's): the search tries it first.
  SetCommunicationSetting(D::FilterWheel, "COMPort", thirdPath);
  SearchSerialPorts(D::FilterWheel);
  EXPECT_TRUE(FilterWheelConnected.load());
  EXPECT_EQ(FilterCount.load(), 8);
  EXPECT_TRUE(first.ReceivedCommands().empty());
  EXPECT_TRUE(second.ReceivedCommands().empty());
  EXPECT_EQ(mount.ReceivedCommands().size(), mountCommands);  // the mount's port is in use
  // The question is asked for a device: a port held by the mount is in use for the filter wheel,
  // but not for the mount itself.
  EXPECT_TRUE(IsPortInUse(D::FilterWheel, mountPath));
  EXPECT_FALSE(IsPortInUse(D::Mount, mountPath));
}

TEST_F(ConnectionTest, AMountMovedFromItsSerialPortToTheNetworkHoldsThatPortNoMore) {
  auto& serialMount = AddSimulator(std::make_unique<sim::MountDevice>(26));
  auto& networkMount = AddSimulator(std::make_unique<sim::MountDevice>(26));
  const std::string path = serialMount.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Mount));
  // Checked before the move as well, so that the later false is known to come from the change of
  // link.
  EXPECT_TRUE(IsPortInUse(D::Dome, path));

  UseTcp(D::Mount, networkMount.StartTcp());
  ASSERT_TRUE(ConnectByUser(D::Mount));
  EXPECT_TRUE(GetChannel(D::Mount).UseSocket.load());
  EXPECT_FALSE(IsPortInUse(D::Dome, path));
  // Nor does the port it left, which the system still lists, put off the loss of its network link.
  networkMount.UnplugTcp();
  // A failed exchange gives back as many spaces as characters were asked for, here 21, and not an
  // empty string. Callers that read fixed positions depend on that length.
  EXPECT_EQ(SendCommandAndReceive(D::Mount, ":GEP#", 21), std::string(21, ' '));
  EXPECT_EQ(CountInLog("Mount communication loss detected."), 1);
  // Polled, because the recovery may begin only after the failed exchange has returned.
  EXPECT_TRUE(WaitUntil([&] { return GetChannel(D::Mount).Recovering.load(); }));
}

TEST_F(ConnectionTest, ASavedPortThatIsNotATerminalIsNeverOpened) {
  // An ordinary file with known text shows whether the link wrote to it. A folder and a device
  // that is no terminal follow below.
  const auto folder = MakeTempFolder("notaport");
  const std::string file = (folder / "settings.txt").string();
  { std::ofstream(file) << "keep me"; }
  SetCommunicationSetting(D::Focuser, "COMPort", file);
  EXPECT_FALSE(ConnectByUser(D::Focuser));
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_FALSE(ProbeSerialPort(D::Mount, folder.string()));
  EXPECT_FALSE(ProbeSerialPort(D::Mount, "/dev/null"));  // a character device, but no terminal
}

TEST_F(ConnectionTest, ThePortListSkipsBluetoothAndBlanksAndHoldsAtMost255) {
  // The remainder 7 marks the names 7, 107 and 207 as Bluetooth. That leaves 297 of the 300, which
  // is still above the limit of 255.
  for (int i = 0; i < 300; ++i) AddListedPort("/dev/ttyFAKE" + std::to_string(i), i % 100 == 7);
  AddListedPort("   ", false);
  RefreshSerialPortList();
  const auto names = SerialPortNames();
  ASSERT_EQ(SerialPortCount(), 255);
  EXPECT_EQ(names[0], "/dev/ttyFAKE0");
  EXPECT_EQ(std::count(names.begin(), names.end(), "/dev/ttyFAKE7"), 0);
  // Number 7 was dropped and the order kept, so each later name moves up one place.
  EXPECT_EQ(names[7], "/dev/ttyFAKE8");
  // Spaces around the name are ignored, but upper and lower case differ, as they do in Linux
  // paths. A blank name is never listed.
  EXPECT_TRUE(IsSerialPortListed(" /dev/ttyFAKE8 "));
  EXPECT_FALSE(IsSerialPortListed("/dev/TTYFAKE8"));
  EXPECT_FALSE(IsSerialPortListed("  "));
}

TEST_F(ConnectionTest, ConnectingAConnectedDeviceReportsItGoneThenTheNewResult) {
  auto& sim = AddSimulator(std::make_unique<sim::DomeDevice>(2));
  sim.StartPty();
  ASSERT_TRUE(ConnectByUser(D::Dome));
  EXPECT_EQ(DomeType.load(), 2);
  EXPECT_EQ(GetChannel(D::Dome).SerialPort->BaudRate(), 9600);
  ASSERT_TRUE(ConnectByUser(D::Dome));
  // The second connection first reports the old link as gone. A handler that only counted changes
  // of state would otherwise miss that the link was replaced.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Dome:true", "Dome:false", "Dome:true"}));
  EXPECT_EQ(SendCommandAndReceive(D::Dome, ":DB1#", 17).size(), 17u);
}

TEST_F(ConnectionTest, AMountThatAnswersOnlyAfterAWhileIsTakenByTheSecondSocketAttempt) {
  auto& sim = AddSimulator(std::make_unique<sim::MountDevice>(40));
  Fault silent;
  // No number of times is set, so the fault is used up by the first identification query. The
  // second is answered, which makes the two counted below.
  silent.kind = FaultKind::Silence;
  silent.onlyCommand = ":DeviceInfo#";
  sim.AddFault(silent);
  UseTcp(D::Mount, sim.StartTcp());
  ASSERT_TRUE(ConnectByUser(D::Mount));
  EXPECT_EQ(MountModelCode.load(), 40);
  EXPECT_EQ(sim.CountReceived(":DeviceInfo#"), 2);
  // The shorter wait of the first attempt must not stay on the socket, or slow replies would later
  // look like a lost link.
  EXPECT_EQ(GetChannel(D::Mount).Socket->TimeoutMs(), LinkDurations().socketTimeoutMs.load());
}

TEST_F(ConnectionTest, NetworkFailuresLeaveTheLinkUnidentified) {
  auto& sim = AddSimulator(std::make_unique<sim::DomeDevice>(1));
  const int port = sim.StartTcp();
  // An address part missing gives 0.0.0.0, which must not reach this machine's listening dome; a port
  // out of range is refused before any connect.
  struct Case {
    const char* segment3;
    std::string socket;
  } cases[] = {{"", std::to_string(port)}, {"0", "70000"}};
  for (const auto& c : cases) {
    // Puts back a complete address first, so that each case breaks only the part it names.
    UseTcp(D::Dome, port);
    SetCommunicationSetting(D::Dome, "IPSegment3", c.segment3);
    SetCommunicationSetting(D::Dome, "Socket", c.socket);
    EXPECT_FALSE(ConnectByUser(D::Dome)) << c.socket;
    EXPECT_FALSE(GetChannel(D::Dome).Identified.load());
  }
  EXPECT_TRUE(sim.ReceivedCommands().empty());
  // The same simulator and port now connect, so the refusals above came from the settings alone.
  UseTcp(D::Dome, port);
  EXPECT_TRUE(ConnectByUser(D::Dome));
}

// A connection that fails, works and fails again writes its error again, and the four links share the
// code but not the silence: one device's failure never hides another's.
TEST_F(ConnectionTest, AFailedConnectionIsLoggedAgainAfterASuccessAndForEachDevice) {
  auto& sim = AddSimulator(std::make_unique<sim::FocuserDevice>(false));
  sim.StartPty();
  std::atomic<bool> listFails{true};
  // A source that throws makes the connection fail before any port is opened. The flag lets the
  // same source work again in the middle of the test.
  SetSerialPortSourceForTesting([this, &listFails] {
    if (listFails.load()) throw std::runtime_error("port list unreadable");
    return ListPorts();
  });
  // Clears what is remembered of earlier failures at both places. A failure noted before this test
  // could otherwise keep the first line out of the log.
  for (D device : {D::Focuser, D::FilterWheel}) ClearFailure(DevicePlace(device, "device connection"));
  const std::string focuserLine = "ERROR: Focuser device connection failed: std::runtime_error: port list unreadable";
  const std::string wheelLine = "ERROR: FilterWheel device connection failed: std::runtime_error: port list unreadable";

  EXPECT_FALSE(ConnectByUser(D::Focuser));
  EXPECT_FALSE(ConnectByUser(D::Focuser));  // the same failure again, unchanged in between: quiet
  EXPECT_FALSE(ConnectByUser(D::FilterWheel));
  EXPECT_EQ(CountInLog(focuserLine), 1);
  EXPECT_EQ(CountInLog(wheelLine), 1);

  listFails = false;
  ASSERT_TRUE(ConnectByUser(D::Focuser));
  // The success in between is what ends the silence, so the next failure of the focuser is written
  // again and the count becomes 2.
  DisconnectByUser(D::Focuser);
  SetCommunicationSetting(D::Focuser, "COMPort", "");  // so the next attempt searches again
  listFails = true;
  EXPECT_FALSE(ConnectByUser(D::Focuser));
  EXPECT_FALSE(ConnectByUser(D::FilterWheel));
  EXPECT_EQ(CountInLog(focuserLine), 2);
  EXPECT_EQ(CountInLog(wheelLine), 1);  // the filter wheel never worked in between
}

// Every simulated device answers its identification and status queries in the layout the relays read.
TEST_F(ConnectionTest, EachSimulatedDeviceAnswersItsStatusQueries) {
  // The length counts the whole reply with its closing '#'. It has to match what the device sends,
  // because the exchange is told how many characters to expect.
  struct Query {
    const char* command;
    int length;
  };
  struct Case {
    const char* device;
    D link;
    std::vector<Query> queries;
  } cases[] = {
      {"mount:40", D::Mount, {{":GLS#", 24}, {":GUT#", 19}, {":GEP#", 21}, {":GAC#", 19}, {":FW1#", 13}, {":FW2#", 13}}},
      {"dome:1", D::Dome, {{":DB#", 17}, {":FW3#", 7}}},
      {"dome:2", D::Dome, {{":DB#", 17}, {":DB1#", 17}}},
      {"dome:3", D::Dome, {{":DX#", 2}}},
      {"dome:4", D::Dome, {{":DB#", 17}}},
      {"dome:5", D::Dome, {{":DB#", 17}}},
      {"dome:6", D::Dome, {{":DB#", 2}, {":DB1#", 2}}},
      {"focuser", D::Focuser, {{":FI#", 15}, {":FW1#", 13}}},
      {"focuser:rotator", D::Focuser, {{":FI#", 15}, {":RI#", 24}}},
      {"filterwheel:5", D::FilterWheel, {{":WP#", 3}, {":FW1#", 13}}},
      {"filterwheel:8", D::FilterWheel, {{":WP#", 3}}},
  };
  for (const auto& c : cases) {
    auto& sim = AddSimulator(sim::MakeDevice(c.device));
    sim.StartPty();
    ASSERT_TRUE(ConnectByUser(c.link)) << c.device;
    for (const auto& q : c.queries) {
      // A failed exchange gives spaces, as with the unplugged mount above, so a '#' in the last
      // place shows a real and complete reply.
      const std::string reply = SendCommandAndReceive(c.link, q.command, q.length);
      EXPECT_EQ(reply.back(), '#') << c.device << " " << q.command << " -> '" << reply << "'";
    }
    DisconnectByUser(c.link);
    // The port has to go before the next round, or a search for the next device of the same kind
    // could find this one again.
    sim.StopPty();
  }
  // Type and count keep the values of the last dome and the last wheel in the table, although both
  // are disconnected by now.
  EXPECT_EQ(DomeType.load(), 6);
  EXPECT_EQ(FilterCount.load(), 8);
  EXPECT_EQ(GetChannel(D::Mount).ReceiveErrors.load(), 0);
}

// ---- the start-up connection ----

struct FourDevices {
  // These pointers do not own anything: the fixture keeps the simulators, so they are valid only
  // while the test runs.
  sim::DeviceSimulator* mount;
  sim::DeviceSimulator* dome;
  sim::DeviceSimulator* focuser;
  sim::DeviceSimulator* filterWheel;
};

// Adds one simulator of each kind on its own pseudo terminal, with nothing saved, so a test
// decides by its settings which links can go without a search.
class StartupTest : public ConnectionTest {
 protected:
  FourDevices AddFour() {
    FourDevices f{};
    f.mount = &AddSimulator(std::make_unique<sim::MountDevice>(26));
    f.dome = &AddSimulator(std::make_unique<sim::DomeDevice>(5));
    f.focuser = &AddSimulator(std::make_unique<sim::FocuserDevice>(false));
    f.filterWheel = &AddSimulator(std::make_unique<sim::FilterWheelDevice>(8));
    for (auto* s : {f.mount, f.dome, f.focuser, f.filterWheel}) s->StartPty();
    return f;
  }
};

TEST_F(StartupTest, NothingSavedConnectsAllFourOneAfterAnotherWithSearch) {
  const FourDevices f = AddFour();
  // The places follow the order mount, dome, focuser, filter wheel. A false result means that no
  // link can be connected from its saved settings.
  std::array<bool, 4> eligible{};
  EXPECT_FALSE(FindStartupEligibleDevices(eligible));
  ConnectAllAtStartup();
  EXPECT_TRUE(MountConnected.load());
  EXPECT_TRUE(DomeConnected.load());
  EXPECT_EQ(DomeType.load(), 5);
  EXPECT_TRUE(FocuserConnected.load());
  EXPECT_TRUE(FilterWheelConnected.load());
  EXPECT_TRUE(Events().empty());  // the start-up connection raises nothing
  EXPECT_EQ(GetCommunicationSetting(D::Mount, "COMPort"), f.mount->PtyPath());
  EXPECT_EQ(GetCommunicationSetting(D::Dome, "COMPort"), f.dome->PtyPath());
  EXPECT_EQ(GetCommunicationSetting(D::Focuser, "COMPort"), f.focuser->PtyPath());
  EXPECT_EQ(GetCommunicationSetting(D::FilterWheel, "COMPort"), f.filterWheel->PtyPath());
  // The flag must be down for each device once the start-up connection has returned.
  for (CommunicationDevice d : kAllDevices) EXPECT_FALSE(GetChannel(d).Connecting.load());
  // Later searches skipped the ports identified before them: the mount saw only its own traffic.
  EXPECT_EQ(f.mount->CountReceived(":DeviceInfo#"), 1);
}

TEST_F(StartupTest, UsableSavedLinksConnectInParallelAndTheRestWithSearch) {
  const FourDevices f = AddFour();
  // Takes the mount off its serial port, so that it can be reached only over the network.
  f.mount->StopPty();
  // The presets are counted from zero: "1" picks the second pair, which leads to the simulator.
  SetNetworkPresetsForTesting({"192.0.2.1", 8080}, {"127.0.0.1", f.mount->StartTcp()});
  SetCommunicationSetting(D::Mount, "Type", "1");
  SetCommunicationSetting(D::Mount, "EthernetPreset", "1");
  SetCommunicationSetting(D::Focuser, "COMPort", f.focuser->PtyPath());
  std::array<bool, 4> eligible{};
  EXPECT_TRUE(FindStartupEligibleDevices(eligible));
  // The mount has a usable network preset and the focuser a saved port. The dome and the filter
  // wheel have neither, so they are left to the search.
  EXPECT_EQ(eligible, (std::array<bool, 4>{true, false, true, false}));
  ConnectAllAtStartup();
  EXPECT_TRUE(MountConnected.load());
  EXPECT_TRUE(FocuserConnected.load());
  EXPECT_TRUE(DomeConnected.load());
  EXPECT_TRUE(FilterWheelConnected.load());
  EXPECT_TRUE(Events().empty());
}

TEST_F(StartupTest, AnEligibleDeviceThatDoesNotAnswerIsNotSearchedFor) {
  const FourDevices f = AddFour();
  // It is listed and would answer, so a search for a focuser could not fail to find it.
  auto& spare = AddSimulator(std::make_unique<sim::FocuserDevice>(true));
  spare.StartPty();
  Fault silent;
  silent.kind = FaultKind::Silence;
  // With -1 the fault is never used up. Silence for one command only would let a second attempt
  // succeed.
  silent.times = -1;
  f.focuser->AddFault(silent);
  SetCommunicationSetting(D::Focuser, "COMPort", f.focuser->PtyPath());
  ConnectAllAtStartup();
  // A search would have found the spare focuser: an eligible device is only tried on its saved port.
  EXPECT_FALSE(IsConnected(D::Focuser));
  EXPECT_TRUE(MountConnected.load());
}

TEST_F(StartupTest, TwoLinksOnOnePortMeanNoParallelGroup) {
  const FourDevices f = AddFour();
  SetCommunicationSetting(D::Mount, "COMPort", f.mount->PtyPath());
  // The spaces around the path must not hide that both links name the same port. Opened in
  // parallel, they would compete for it.
  SetCommunicationSetting(D::Dome, "COMPort", " " + f.mount->PtyPath() + " ");
  std::array<bool, 4> eligible{};
  EXPECT_FALSE(FindStartupEligibleDevices(eligible));
  ConnectAllAtStartup();
  EXPECT_TRUE(MountConnected.load());
  EXPECT_TRUE(DomeConnected.load());  // found by the search on its own port
  // The mount takes the shared port first. The dome then searches, and the port where it is found
  // replaces the wrong one in its settings.
  EXPECT_EQ(GetCommunicationSetting(D::Dome, "COMPort"), f.dome->PtyPath());
}

TEST_F(StartupTest, AnUnusableCustomAddressIsLeftToTheSequentialPart) {
  AddFour();
  UseTcp(D::Dome, 0);  // "Socket" = "0"
  std::array<bool, 4> eligible{};
  // The dome is the only device with anything saved, and port 0 cannot be connected to, so nothing
  // is left for a parallel group.
  EXPECT_FALSE(FindStartupEligibleDevices(eligible));
  ConnectAllAtStartup();
  EXPECT_FALSE(DomeConnected.load());  // no search for a network link
  EXPECT_TRUE(MountConnected.load());
}

// The program's stop during the start-up connection: the wait it finds (a silent device's reply, a box
// on the UI thread) ends at once, and nothing further is sent, opened, identified or saved.
class StartupStopTest;
// One situation in which the stop arrives. The arrangement is a function that gets the fixture,
// because the parameters are listed before any fixture exists.
struct StartupStopCase {
  const char* name;
  // Arranges the devices; returns the simulator whose first command shows that the connection has begun.
  sim::DeviceSimulator* (*arrange)(StartupStopTest&);
  bool box;  // that device asks for a newer program: its box is open on the UI thread at the stop
};
// GoogleTest finds this by its name and prints the case with it. Without it, a failure would show
// the bytes of the struct.
void PrintTo(const StartupStopCase& c, std::ostream* os) { *os << c.name; }

// The arranging functions stand outside the class, so the helpers they call have to be public
// here, UseTcp among them.
class StartupStopTest : public StartupTest, public ::testing::WithParamInterface<StartupStopCase> {
 public:
  void SetUp() override {
    StartupTest::SetUp();
    // Far beyond the cap below: a wait that the stop did not end shows as a start-up that never returns.
    auto& d = LinkDurations();
    // 600000 ms is ten minutes, while the test waits 60 seconds for the start-up to return. Only a
    // wait that was cut short can end within that time.
    d.serialConnectingTimeoutMs = 600000;
    d.socketFirstAttemptTimeoutMs = 600000;
    d.socketTimeoutMs = 600000;
  }
  // The stop holds for the whole process, so it has to be lifted or the tests that follow could
  // not connect.
  void TearDown() override {
    ResumeConnectingForTesting();
    StartupTest::TearDown();
  }

  sim::DeviceSimulator& Add(std::unique_ptr<sim::SimulatedDevice> device) { return AddSimulator(std::move(device)); }
  static void Silence(sim::DeviceSimulator& device) {
    Fault silent;
    silent.kind = FaultKind::Silence;
    silent.times = -1;
    device.AddFault(silent);
  }
  using StartupTest::UseTcp;
};

// The saved network link puts the mount into the parallel group, so the stop meets a socket
// waiting for its reply. The dome has nothing saved and would be next in the search, so it shows
// whether the start-up went on.
sim::DeviceSimulator* SilentNetworkMountThenASearch(StartupStopTest& t) {
  auto& mount = t.Add(std::make_unique<sim::MountDevice>(26));
  StartupStopTest::Silence(mount);
  StartupStopTest::UseTcp(D::Mount, mount.StartTcp());
  t.Add(std::make_unique<sim::DomeDevice>(5)).StartPty();
  return &mount;
}

// Here the wait is for a reply on a serial port that is already saved. The mount is there for the
// search that must not begin.
sim::DeviceSimulator* SilentDomeOnItsSavedPortThenASearch(StartupStopTest& t) {
  auto& dome = t.Add(std::make_unique<sim::DomeDevice>(5));
  StartupStopTest::Silence(dome);
  SetCommunicationSetting(D::Dome, "COMPort", dome.StartPty());
  t.Add(std::make_unique<sim::MountDevice>(26)).StartPty();
  return &dome;
}

// Nothing is saved, so the search itself opens the port and waits there for the silent mount. The
// dome's port would come later in that search.
sim::DeviceSimulator* SilentMountFoundByTheSearch(StartupStopTest& t) {
  auto& mount = t.Add(std::make_unique<sim::MountDevice>(26));
  StartupStopTest::Silence(mount);
  mount.StartPty();
  t.Add(std::make_unique<sim::DomeDevice>(5)).StartPty();
  return &mount;
}

sim::DeviceSimulator* MountAskingForANewerProgramFoundByTheSearch(StartupStopTest& t) {
  auto& mount = t.Add(std::make_unique<sim::MountDevice>(26));
  // This mount does answer. The 9999 makes it ask for a newer program, so the stop meets an open
  // box and not a wait for a reply.
  mount.Device().SetIdentity(sim::Identity{26, 0, 0, 9999});
  mount.StartPty();
  t.Add(std::make_unique<sim::DomeDevice>(5)).StartPty();
  return &mount;
}

TEST_P(StartupStopTest, EndsTheWaitAtOnceAndTouchesNothingAfterwards) {
  const StartupStopCase& c = GetParam();
  sim::DeviceSimulator* first = c.arrange(*this);
  std::array<std::string, 4> savedPorts;
  // Read after the arrangement, which may have saved a port itself, and before the start. Any
  // difference at the end was therefore made by the start-up connection.
  for (CommunicationDevice d : kAllDevices) savedPorts[DeviceIndex(d)] = GetCommunicationSetting(d, "COMPort");
  // Must come before the start-up is posted, or the box could be answered before the test has seen
  // it open.
  if (c.box) Bridge().KeepOpen();

  // The start-up connection runs on the UI thread, where a box waits for its answer.
  std::promise<void> done;
  auto finished = done.get_future();
  // The posted function refers to the local promise, so the test must not return before it has run
  // to its end.
  Bridge().Post([&done] {
    ConnectAllAtStartup();
    done.set_value();
  });
  if (c.box) {
    ASSERT_TRUE(Bridge().WaitForShown(1, std::chrono::seconds(60)));
  } else {
    // The first command proves that the connection is under way and its wait has begun. An earlier
    // stop would not test the end of a wait.
    ASSERT_TRUE(first->WaitForReceivedCount(1, 60000));
  }
  StopConnecting();
  if (c.box) {
    Bridge().AnswerWith(ui::kAnswerNone);   // a later box would close at once
    Bridge().CloseOpenBox(ui::kAnswerNone);  // what the stop does to a box on the UI thread
  }

  const bool returned = finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the start-up connection went on waiting after the stop";
  if (!returned) {
    // Stopping the simulators breaks the connections that are still being waited on. Leaving the
    // test instead would destroy the promise and the devices while the UI thread still uses them.
    for (auto& s : sims_) s->Stop();  // lets it end, so the test can
    finished.wait();
  }
  // Exactly one query: the stop must not be followed by the second attempt that a silent device
  // would otherwise get.
  EXPECT_EQ(first->ReceivedCommands(), std::vector<std::string>{":DeviceInfo#"});
  for (auto& s : sims_) {
    if (s.get() == first) continue;
    EXPECT_TRUE(s->ReceivedCommands().empty()) << s->Device().KindName();
  }
  EXPECT_EQ(CountInLog(":DeviceInfo#"), 1) << NewLog();
  if (c.box) {
    EXPECT_EQ(Bridge().Shown().size(), 1u);
  }
  for (CommunicationDevice d : kAllDevices) {
    EXPECT_EQ(GetCommunicationSetting(d, "COMPort"), savedPorts[DeviceIndex(d)]) << DeviceName(d);
    // This covers the mount that had already answered when its box was closed: it must not count
    // as connected either.
    EXPECT_FALSE(IsConnected(d)) << DeviceName(d);
    EXPECT_FALSE(GetChannel(d).Connecting.load()) << DeviceName(d);
  }
}

// The last argument makes each case's name part of the test's name, so these names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Stops, StartupStopTest,
    ::testing::Values(StartupStopCase{"SilentNetworkMountInTheParallelGroup", SilentNetworkMountThenASearch, false},
                      StartupStopCase{"SilentDomeOnItsSavedPort", SilentDomeOnItsSavedPortThenASearch, false},
                      StartupStopCase{"SilentMountFoundByTheSearch", SilentMountFoundByTheSearch, false},
                      StartupStopCase{"StartUpBoxOpen", MountAskingForANewerProgramFoundByTheSearch, true}),
    [](const ::testing::TestParamInfo<StartupStopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace astrovane::testing
