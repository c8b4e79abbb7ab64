/*
 * Pins down the bookkeeping around a link without any simulated device: connection flags, state
 * change handlers and their failure logging, latency statistics, client counts, and the settings
 * that choose a port or network address. The tests set globals, channel fields or settings
 * directly and read the result back through the link functions. Handlers are registered globally,
 * so each test that adds some removes them again before it ends.
 */
#include <stdexcept>

#include "core/FailureLog.h"
#include "tests/core/link/LinkTestSupport.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;
using D = CommunicationDevice;

using LinkStateTest = LinkTest;

// Only the rotator flag is set at first, and that alone makes the focuser connected.
// ClearConnected returns whether there was a connection to clear, so a second call in a row gives
// false.
TEST_F(LinkStateTest, FocuserCountsAsConnectedThroughEitherFlagAndClearingClearsBoth) {
  RotatorPresent = true;
  EXPECT_TRUE(IsConnected(D::Focuser));
  EXPECT_TRUE(ClearConnected(D::Focuser));
  EXPECT_FALSE(FocuserConnected.load());
  EXPECT_FALSE(IsConnected(D::Focuser));
  EXPECT_FALSE(ClearConnected(D::Focuser));

  MountConnected = true;
  EXPECT_TRUE(ClearConnected(D::Mount));
  EXPECT_FALSE(ClearConnected(D::Mount));
  // Any other value is the mount's link.
  EXPECT_EQ(&GetChannel(static_cast<D>(7)), &GetChannel(D::Mount));
}

TEST_F(LinkStateTest, AThrowingHandlerDoesNotKeepTheOthersFromTheEvent) {
  std::vector<std::string> seen;
  const auto first = AddConnectionStateChangedHandler([&](D, bool) { seen.push_back("first"); });
  // Registered between the other two, so an exception that ended the round early would show as a
  // missing entry from the last handler.
  const auto thrower = AddConnectionStateChangedHandler([&](D, bool) -> void { throw std::runtime_error("boom"); });
  const auto last = AddConnectionStateChangedHandler([&](D d, bool c) {
    seen.push_back(std::string(DeviceName(d)) + (c ? "+" : "-"));
  });
  EXPECT_NO_THROW(RaiseConnectionStateChanged(D::FilterWheel, true));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "FilterWheel+"}));

  // The handlers hold a reference to the local list, so none may stay registered once this test
  // returns.
  RemoveConnectionStateChangedHandler(thrower);
  RemoveConnectionStateChangedHandler(first);
  seen.clear();
  RaiseConnectionStateChanged(D::Dome, false);
  EXPECT_EQ(seen, (std::vector<std::string>{"Dome-"}));
  RemoveConnectionStateChangedHandler(last);
}

TEST_F(LinkStateTest, AFailingHandlerIsLoggedPerDeviceAndAgainOnceTheEventWasHeardWhole) {
  // Failures are remembered per place beyond a single event; forgetting them here makes the first
  // failure below count as new.
  for (D device : {D::Mount, D::Dome}) ClearFailure(DevicePlace(device, "connection state handler"));
  const auto addThrower = [] {
    return AddConnectionStateChangedHandler([](D, bool) -> void { throw std::runtime_error("handler broke"); });
  };
  const auto line = [](const char* device) {
    return std::string("ERROR: ") + device + " connection state handler failed: std::runtime_error: handler broke";
  };
  auto thrower = addThrower();
  // Two failing mount events in a row give one log line, while the dome's failure is counted on
  // its own and gets its own line.
  RaiseConnectionStateChanged(D::Mount, true);
  RaiseConnectionStateChanged(D::Mount, false);
  RaiseConnectionStateChanged(D::Dome, true);
  EXPECT_EQ(CountInLog(line("Mount")), 1);
  EXPECT_EQ(CountInLog(line("Dome")), 1);

  RemoveConnectionStateChangedHandler(thrower);
  RaiseConnectionStateChanged(D::Mount, true);  // every handler heard it
  // The clean mount event above ended the mount's failure run, so its next failure is logged again
  // and the count reaches 2. The dome had no clean event in between, so its second failure stays
  // silent and its count remains 1.
  thrower = addThrower();
  RaiseConnectionStateChanged(D::Mount, false);
  RaiseConnectionStateChanged(D::Dome, false);
  EXPECT_EQ(CountInLog(line("Mount")), 2);
  EXPECT_EQ(CountInLog(line("Dome")), 1);
  RemoveConnectionStateChangedHandler(thrower);
}

TEST_F(LinkStateTest, AverageLatencyCountsOnlyTheFilledSlotsAndTheLastTen) {
  CommunicationChannel& ch = GetChannel(D::Dome);
  // Fills the ring by hand: write the slot, move the index round at 10, and let the sample count
  // stop at 10, since it says how many slots hold real values.
  auto record = [&](double ms) {
    const int i = ch.LatencyIndex.load();
    ch.LatencyRing[static_cast<std::size_t>(i)] = ms;
    ch.LatencyIndex = (i + 1) % 10;
    if (ch.LatencySamples.load() < 10) ch.LatencySamples++;
  };
  EXPECT_EQ(ch.GetAverageLatency(), 0.0);
  record(10);
  record(20);
  record(30);
  // (10 + 20 + 30) / 3 = 20; dividing by all ten slots would give 6.
  EXPECT_DOUBLE_EQ(GetStatistics(D::Dome).AverageLatencyMs, 20.0);
  ch.ResetStatistics();
  for (int i = 0; i < 2; ++i) record(1000);  // overwritten by the ten that follow
  // Ten writes in a row touch every slot wherever the index stands, so both values of 1000 are
  // gone and the average is exactly 5.
  for (int i = 0; i < 10; ++i) record(5);
  EXPECT_DOUBLE_EQ(ch.GetAverageLatency(), 5.0);
  ch.ConsecutiveErrors = 4;
  ch.TransmitCount = 3;
  ch.ResetStatistics();
  EXPECT_EQ(ch.GetAverageLatency(), 0.0);
  EXPECT_EQ(ch.TransmitCount.load(), 0);
  EXPECT_EQ(ch.ConsecutiveErrors.load(), 4);  // the error run is not a statistic
}

TEST_F(LinkStateTest, AlpacaClientCountsAndActiveSnapshots) {
  struct Case {
    const char* text;
    // Blanks and a plus sign are accepted; negative numbers and text that is no number count as no
    // clients.
    int expected;
  } cases[] = {{"3", 3}, {" +2 ", 2}, {"-4", 0}, {"word", 0}, {"", 0}, {"0", 0}};
  for (const auto& c : cases) {
    SetSetting("ASCOMConnections", c.text);
    EXPECT_EQ(GetASCOMConnectionCount(D::Mount), c.expected) << c.text;
  }
  SetSetting("ASCOMConnections", "-4");
  EXPECT_FALSE(GetStatistics(D::Mount).Active);
  // The focuser and the filter wheel keep their client counts in their own settings, under the
  // same key the mount uses in the general ones.
  SetFocuserSetting("ASCOMConnections", "1");
  EXPECT_TRUE(GetStatistics(D::Focuser).Active);
  SetFocuserSetting("ASCOMConnections", "0");
  SetFilterWheelSetting("ASCOMConnections", "2");
  EXPECT_EQ(GetASCOMConnectionCount(D::FilterWheel), 2);
  SetFilterWheelSetting("ASCOMConnections", "0");
  // With no clients and no connection, Recovering is the only thing left that can make the dome
  // active below.
  EXPECT_EQ(GetASCOMConnectionCount(D::Dome), 0);
  GetChannel(D::Dome).Recovering = true;  // a link being reconnected counts as active
  EXPECT_TRUE(GetStatistics(D::Dome).Active);
  GetChannel(D::Dome).Recovering = false;
  SetSetting("ASCOMConnections", "0");
}

TEST_F(LinkStateTest, OlderConnectionKeysAreReadAndWritten) {
  // Only the older key is set, so the read has to fall back to it.
  SetSetting("CommunicationCOMPort", "/dev/ttyUSB7");
  EXPECT_EQ(GetCommunicationSetting(D::Mount, "COMPort"), "/dev/ttyUSB7");
  // A write goes to the new key and the older one together, so both names keep giving the same
  // port.
  SetCommunicationSetting(D::Mount, "COMPort", "/dev/ttyUSB2");
  EXPECT_EQ(GetSetting("MountCommunicationCOMPort"), "/dev/ttyUSB2");
  EXPECT_EQ(GetSetting("CommunicationCOMPort"), "/dev/ttyUSB2");

  // The wheel's older key lives in the filter wheel settings, while its new, prefixed key is in
  // the general ones.
  SetFilterWheelSetting("CommunicationCOMPort", "/dev/ttyACM1");
  EXPECT_EQ(GetCommunicationSetting(D::FilterWheel, "COMPort"), "/dev/ttyACM1");
  SetCommunicationSetting(D::FilterWheel, "COMPort", "/dev/ttyACM3");
  EXPECT_EQ(GetSetting("FilterWheelCommunicationCOMPort"), "/dev/ttyACM3");
  EXPECT_EQ(GetFilterWheelSetting("CommunicationCOMPort"), "/dev/ttyACM3");
  // The dome has no older key.
  SetSetting("CommunicationType", "1");
  // If the dome picked up this key, the value "1" would switch it to the network.
  EXPECT_EQ(GetCommunicationSetting(D::Dome, "Type"), "");
  SetSetting("CommunicationType", "");
}

// The text is compared exactly, without trimming or number parsing, so " 1" and "11" mean serial.
// The focuser and the filter wheel stay on serial even with "1".
TEST_F(LinkStateTest, OnlyTheSingleCharacterOneSelectsTheNetworkForMountAndDome) {
  struct Case {
    D device;
    const char* type;
    bool socket;
  } cases[] = {{D::Mount, "1", true},   {D::Mount, " 1", false},  {D::Mount, "11", false},
               {D::Dome, "1", true},    {D::Dome, "0", false},    {D::Focuser, "1", false},
               {D::FilterWheel, "1", false}};
  for (const auto& c : cases) {
    SetCommunicationSetting(c.device, "Type", c.type);
    EXPECT_EQ(UsesSocket(c.device), c.socket) << DeviceName(c.device) << " '" << c.type << "'";
  }
}

// Blanks around the name, lower case and a missing "COM" are all accepted, but the number must be
// above zero.
TEST_F(LinkStateTest, ComPortNumbers) {
  struct Case {
    const char* name;
    bool ok;
    int number;
  } cases[] = {{" com7 ", true, 7}, {"COM", false, 0}, {"COM0", false, 0}, {"COMX", false, 0},
               {"COM1024", true, 1024}, {"12", true, 12}, {"/dev/ttyUSB0", false, 0}};
  for (const auto& c : cases) {
    int n = 0;
    EXPECT_EQ(TryParseComPortNumber(c.name, n), c.ok) << c.name;
    // The number is checked only on success; what a refused name leaves in it is not fixed here.
    if (c.ok) {
      EXPECT_EQ(n, c.number) << c.name;
    }
  }
}

// Preset "0" or none takes the first address and "1" the second, both with their own port, so the
// Socket value of 5000 is ignored. Preset "2" builds the address from the segments; one bad
// segment turns the whole address to zeros. Port 70000 is passed on as it is, and only the
// usability check refuses it, along with port 0.
TEST_F(LinkStateTest, NetworkAddressChoiceAndStartupUsability) {
  SetNetworkPresetsForTesting({"192.168.4.1", 8080}, {"10.10.100.254", 8899});
  struct Case {
    const char* preset;
    const char* seg3;
    const char* socket;
    const char* address;
    int port;
    bool usable;
  } cases[] = {
      {"", "0", "5000", "192.168.4.1", 8080, true},     {"0", "0", "5000", "192.168.4.1", 8080, true},
      {"1", "0", "5000", "10.10.100.254", 8899, true},  {"2", "0", "5000", "127.0.0.1", 5000, true},
      {"2", "", "5000", "0.0.0.0", 5000, false},        {"2", "0", "0", "127.0.0.1", 0, false},
      {"2", "0", "70000", "127.0.0.1", 70000, false},   {"2", "0", "x", "127.0.0.1", 0, false},
      {"2", "x", "5000", "0.0.0.0", 5000, false},
  };
  for (const auto& c : cases) {
    // Starts each row from complete loopback settings, so only the three values set next differ
    // between rows.
    UseTcp(D::Dome, 1);
    SetCommunicationSetting(D::Dome, "EthernetPreset", c.preset);
    SetCommunicationSetting(D::Dome, "IPSegment3", c.seg3);
    SetCommunicationSetting(D::Dome, "Socket", c.socket);
    const NetworkPreset chosen = ChooseNetworkAddress(D::Dome);
    EXPECT_EQ(chosen.address, c.address) << c.preset << "/" << c.seg3 << "/" << c.socket;
    EXPECT_EQ(chosen.port, c.port) << c.preset << "/" << c.seg3 << "/" << c.socket;
    EXPECT_EQ(IsSocketSettingUsable(D::Dome), c.usable) << c.preset << "/" << c.seg3 << "/" << c.socket;
  }
}

}  // namespace
}  // namespace astrovane::testing
