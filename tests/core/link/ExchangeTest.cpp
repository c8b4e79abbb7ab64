#include "tests/core/link/LinkTestSupport.h"

namespace astrovane::testing {
namespace {
using namespace Fundamentals;
using D = CommunicationDevice;
using sim::Fault;
using sim::FaultKind;

// The same cases over a socket and over a pseudo-terminal opened as a serial port.
class ExchangeTest : public LinkTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    auto device = std::make_unique<ScriptedDevice>();
    device_ = device.get();
    sim_ = &AddSimulator(std::move(device));
    if (GetParam()) UseTcp(D::Mount, sim_->StartTcp());
    else sim_->StartPty();
    ASSERT_TRUE(ConnectByUser(D::Mount));
  }
  bool Tcp() const { return GetParam(); }
  // One exchange of ":T#" whose device reply is `reply`, with an optional fault on it.
  std::string Exchange(const std::string& reply, int length, std::optional<FaultKind> fault = {}) {
    device_->SetReply(":T#", reply);
    if (fault) {
      Fault f;
      f.kind = *fault;
      f.onlyCommand = ":T#";
      sim_->AddFault(f);
    }
    return SendCommandAndReceive(D::Mount, ":T#", length);
  }
  CommunicationChannel& Channel() { return GetChannel(D::Mount); }

  ScriptedDevice* device_ = nullptr;
  sim::DeviceSimulator* sim_ = nullptr;
};

TEST_P(ExchangeTest, RepliesAreFoundJudgedAndBlankedWhenBad) {
  struct Case {
    const char* name;
    std::string reply;
    int length;
    std::optional<FaultKind> fault;
    std::string expected;
  } cases[] = {
      {"one character 1", "1", 1, {}, "1"},
      {"lone #", "#", 1, {}, " "},
      {"five characters", "0123#", 5, {}, "0123#"},
      {"tail of an older reply first", "0123#", 5, FaultKind::ExtraBytes, "0123#"},
      {"split over several reads", "0123456789#", 11, FaultKind::SplitReply, "0123456789#"},
      {"garbage", "0123#", 5, FaultKind::Garbage, "     "},
      {"early #", "01#3#", 5, {}, "     "},
      {"silence", "0123#", 5, FaultKind::Silence, "     "},
      {"valid again", "0123#", 5, {}, "0123#"},
  };
  for (const auto& c : cases) {
    const int errorsBefore = Channel().ReceiveErrors.load();
    EXPECT_EQ(Exchange(c.reply, c.length, c.fault), c.expected) << c.name;
    const bool valid = c.expected.find_first_not_of(' ') != std::string::npos;
    EXPECT_EQ(Channel().ReceiveErrors.load(), errorsBefore + (valid ? 0 : 1)) << c.name;
    EXPECT_EQ(Channel().ResyncPending.load(), !valid) << c.name;
    EXPECT_EQ(Channel().LastResponse(), c.expected) << c.name;
  }
  // A bad reply is logged after its error line as it arrived; a timed-out one never reports a loss.
  EXPECT_EQ(CountInLog("ERROR: Received invalid response:"), 4);
  EXPECT_EQ(CountInLog("01#3#"), 1);
  EXPECT_EQ(CountInLog("communication loss detected"), 0);
  EXPECT_EQ(Channel().ConsecutiveErrors.load(), 0);
  EXPECT_TRUE(MountConnected.load());
}

TEST_P(ExchangeTest, CrLfAfterAReplyIsCleanedUpOnTheNextCommands) {
  EXPECT_EQ(Exchange("0123#", 5, FaultKind::CrLfAfterReply), "0123#");
  if (Tcp()) {
    // The socket keeps the CR LF: the next reply starts with it and is refused, and the send after
    // that drains the stream.
    EXPECT_EQ(Exchange("4567#", 5), "     ");
    EXPECT_EQ(Exchange("89AB#", 5), "89AB#");
  } else {
    // Every serial command starts on an emptied input buffer.
    EXPECT_EQ(Exchange("4567#", 5), "4567#");
  }
  EXPECT_EQ(Exchange("CDEF#", 5), "CDEF#");
}

TEST_P(ExchangeTest, LengthZeroReadsNothingAndCountsOnlyTheSend) {
  Channel().ResetStatistics();
  EXPECT_EQ(SendCommandAndReceive(D::Mount, ":mn#", 0), "");
  EXPECT_EQ(Channel().LastResponse(), "");
  const auto s = GetStatistics(D::Mount);
  EXPECT_EQ(s.TransmitCount, 1);
  EXPECT_EQ(s.ReceiveCount, 0);
  EXPECT_EQ(s.ReceiveErrors, 0);
  EXPECT_EQ(s.AverageLatencyMs, 0.0);
  ASSERT_TRUE(sim_->WaitForReceivedCount(2, 60000));
  EXPECT_EQ(sim_->ReceivedCommands().back(), ":mn#");
}

TEST_P(ExchangeTest, SplitHalvesAndCallerRejectedReplies) {
  device_->SetReply(":T#", "42#");
  SendCommand(D::Mount, ":T#");
  EXPECT_EQ(ReceiveReply(D::Mount, 3), "42#");
  const int errors = Channel().ReceiveErrors.load();
  RecordReceiveError(D::Mount, "ERROR: Mount status is illegal!");
  EXPECT_EQ(Channel().ReceiveErrors.load(), errors + 1);
  EXPECT_TRUE(Channel().ResyncPending.load());
  EXPECT_EQ(Channel().ConsecutiveErrors.load(), 0);
  EXPECT_EQ(CountInLog("ERROR: Mount status is illegal!"), 1);
  // Characters outside ASCII go out as '?'.
  device_->SetReply(":T?#", "1");
  EXPECT_EQ(SendCommandAndReceive(D::Mount, ":T\xC3\xA9#", 1), "1");
}

TEST_P(ExchangeTest, AValidReplyEndsAnErrorRunAndForgetsAPendingLoss) {
  LinkDurations().lossGraceMs = 60000;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Exchange("0123#", 5, FaultKind::Garbage), "     ");
  EXPECT_EQ(Channel().ConsecutiveErrors.load(), 10);
  if (Tcp()) {
    EXPECT_NE(Channel().LossStartMs.load(), 0);
    EXPECT_EQ(CountInLog("Mount communication loss detected. Waiting 60000 ms before disconnect."), 1);
  } else {
    // The serial port is still listed: the device may be switched off, the port is kept.
    EXPECT_EQ(Channel().LossStartMs.load(), 0);
    EXPECT_EQ(CountInLog("communication loss detected"), 0);
  }
  EXPECT_EQ(Exchange("0123#", 5), "0123#");
  EXPECT_EQ(Channel().ConsecutiveErrors.load(), 0);
  EXPECT_EQ(Channel().LossStartMs.load(), 0);
  EXPECT_TRUE(MountConnected.load());
}

INSTANTIATE_TEST_SUITE_P(Transports, ExchangeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Tcp") : std::string("PseudoTerminal");
                         });

}  // namespace
}  // namespace astrovane::testing
