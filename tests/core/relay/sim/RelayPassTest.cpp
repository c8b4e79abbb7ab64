#include <future>
#include <limits>

#include "tests/core/relay/sim/RelayTestSupport.h"

namespace astrovane::testing {
namespace {
using D = CommunicationDevice;
using RelayPass = RelayTest;


TEST_F(RelayPass, PulsesGoFirstThenTheAlpacaRequestThenTheWindowsCommands) {
  auto& sim = ConnectMount(26);
  auto& relay = MakeRelay(false, false);
  MountDomeRelay::QueueMountCommand(":GGF#", 1);
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kMountCommandQueueName, ":ST1#", 0, nullptr, 100, reply));
  ASSERT_TRUE(relay.PulseGuiding()->Start(500, -350, 0, 0, 0, 0, CurrentUtcTicks()));
  sim.ClearReceived();
  relay.RelayMountCommand();
  relay.RelayMountCommand();
  ASSERT_TRUE(sim.WaitForReceivedCount(4, 60000));
  EXPECT_EQ(sim.ReceivedCommands(), (std::vector<std::string>{":ZS00500#", ":ZC00350#", ":ST1#", ":GGF#"}));
  // The pulses' windows now end with the pulses.
  bool guiding = false;
  ASSERT_TRUE(InProcessPulseGuiding::TryIsGuiding(CurrentUtcTicks() + 400 * 10000LL, guiding));
  EXPECT_TRUE(guiding);
  ASSERT_TRUE(InProcessPulseGuiding::TryIsGuiding(CurrentUtcTicks() + 600 * 10000LL, guiding));
  EXPECT_FALSE(guiding);
}

TEST_F(RelayPass, TheRelayWakesOnTheSignalAndAnswersTheAlpacaSender) {
  ConnectMount(26);
  RelayDurations().relayPeriodMs = 3600000;  // the timer never fires here: only the signal can wake it
  MakeRelay();
  EXPECT_EQ(Alpaca(":FW1#", 13, 60000), "240315231120#");
  EXPECT_EQ(Alpaca(":mn#", 0), "");  // no reply awaited
  EXPECT_TRUE(WaitUntil([] { return SharedMountStatus().MovingNorth.load() == 1; }));
  EXPECT_EQ(Alpaca(":qD#", 1), "1");
  EXPECT_EQ(SharedMountStatus().MovingNorth.load(), 0);
}

TEST_F(RelayPass, CommandsForADisconnectedDeviceAreDroppedWithAnEmptyReply) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  EXPECT_EQ(Alpaca(":DO1#", 1), "");  // no dome
  EXPECT_EQ(Alpaca(":mn#", 0), "");
  Fundamentals::DisconnectByUser(D::Mount);
  EXPECT_EQ(Alpaca(":GGF#", 1), "");
  EXPECT_EQ(Alpaca(":me#", 1), "");
  EXPECT_EQ(sim.CountReceived(":GGF#"), 0);
  EXPECT_EQ(SharedMountStatus().MovingEast.load(), 0);
}

TEST_F(RelayPass, QueueingWritesTheLiveStatusAtOnceAndRefusesBadCommands) {
  auto& relay = MakeRelay(false, false);
  struct Case {
    const char* command;
    const char* slewing;
    const char* tracking;
    const char* parked;
  };
  Fundamentals::SetSetting("MountParked", "1");
  const Case cases[] = {
      {":ms#", "01", "0", "1"},  {":me#", "11", "0", "1"}, {":qD#", "10", "0", "1"}, {":qR#", "00", "0", "1"},
      {":MS1#", "11", "0", "1"}, {":Q#", "00", "0", "1"},  {":ECP1#", "10", "0", "1"}, {":ECP2#", "11", "0", "1"},
      {":ST1#", "11", "1", "1"}, {":ST0#", "11", "0", "1"}, {":MP0#", "11", "0", "0"}, {":GLS#", "11", "0", "0"},
  };
  for (const auto& c : cases) {
    MountDomeRelay::QueueMountCommand(c.command, 1);
    EXPECT_EQ(Key("MountSlewing"), c.slewing) << c.command;
    EXPECT_EQ(Key("MountTracking"), c.tracking) << c.command;
    EXPECT_EQ(Key("MountParked"), c.parked) << c.command;
  }
  EXPECT_EQ(relay.CommandQueue().LocalCount(), std::size(cases));
  const int signals = relay.CommandQueue().Semaphore()->Count();
  MountDomeRelay::QueueMountCommand("", 1);
  MountDomeRelay::QueueMountCommand(":ms#", -1);
  EXPECT_EQ(relay.CommandQueue().Semaphore()->Count(), signals);
  EXPECT_EQ(relay.CommandQueue().LocalCount(), std::size(cases));
  EXPECT_EQ(Key("MountSlewing"), "11");
  relay_.reset();
  MountDomeRelay::QueueMountCommand(":Q#", 1);  // no relay: dropped without a trace
  EXPECT_EQ(Key("MountSlewing"), "11");
}

TEST_F(RelayPass, RepliesAreInterpretedIntoTheSharedStatus) {
  auto& relay = MakeRelay(false, false);
  MountStatus& s = SharedMountStatus();
  struct Case {
    std::string command;
    std::string reply;
    std::function<bool()> check;
  };
  auto interpret = [&](const std::string& command, std::string reply) {
    relay.InterpretReply(command, reply);
    return reply;
  };
  s.PointingModelTerms[5] = 0;
  interpret(":GMM05#", "05+012345#");
  EXPECT_DOUBLE_EQ(s.PointingModelTerms[5].load(), 123.45);
  interpret(":GMM05#", "06+099999#");
  interpret(":GMM05#", "05+0x2345#");
  interpret(":GMM05#", "          ");
  EXPECT_DOUBLE_EQ(s.PointingModelTerms[5].load(), 123.45);
  interpret(":GMM12#", "12-1.5E+2#");
  EXPECT_DOUBLE_EQ(s.PointingModelTerms[12].load(), -1.5);

  s.ParkAltitude = -1;
  s.ParkAzimuth = -1;
  interpret(":GPC#", "+12x4567036000000#");
  EXPECT_EQ(s.ParkAltitude.load(), -1);
  EXPECT_DOUBLE_EQ(s.ParkAzimuth.load(), 100.0);
  interpret(":GPC#", "+3240000000000000#");
  EXPECT_DOUBLE_EQ(s.ParkAltitude.load(), 9.0);

  const std::vector<std::tuple<std::string, std::string, std::atomic<int>*, int>> table = {
      {":GMT#", "123#", &s.MeridianTreatment, 123},   {":GMT#", "12a#", &s.MeridianTreatment, 123},
      {":GSR#", "8#", &s.MaximumSlewRate, 8},         {":GSR#", "6#", &s.MaximumSlewRate, 8},
      {":GTR#", "04567#", &s.CustomTrackingRate, 4567}, {":GTR#", "4567#", &s.CustomTrackingRate, 4567},
      {":QAP#", "2#", &s.PointingQueryResult, 2},     {":QAP#", "3#", &s.PointingQueryResult, 2},
      {":GAL#", "-05#", &s.AltitudeLimit, -5},        {":GAL#", "05#", &s.AltitudeLimit, -5},
      {":GGF#", "0", &s.GuidingFilterEnabled, 0},     {":GGF#", "1", &s.GuidingFilterEnabled, 1},
      {":GGF#", " ", &s.GuidingFilterEnabled, 1},     {":GGF#", "0", &s.GuidingFilterEnabled, 0},
      {":GGF#", " ", &s.GuidingFilterEnabled, 0},     // judged invalid by the exchange: unchanged
      {":GPE#", "3#", &s.PecDataIntegrity, 3},        {":GPE#", "  ", &s.PecDataIntegrity, 3},
      {":GPR#", "1#", &s.PecRecordState, 1},          {":GPR#", "  ", &s.PecRecordState, 1},
  };
  for (const auto& [command, reply, field, expected] : table) {
    interpret(command, reply);
    EXPECT_EQ(field->load(), expected) << command << " " << reply;
  }

  // Guiding rates.
  const std::vector<std::tuple<std::string, int, int, std::string>> rates = {
      {"9515#", 50, 15, "5015"}, {"2005#", 50, 50, "5050"}, {"3040#", 30, 40, "3040"},
      {"30a0#", 50, 50, "5050"}, {"0140#", 1, 40, "0140"},
  };
  for (const auto& [reply, ra, dec, key] : rates) {
    interpret(":AG#", reply);
    EXPECT_EQ(s.RaGuidingRate.load(), ra) << reply;
    EXPECT_EQ(s.DecGuidingRate.load(), dec) << reply;
    EXPECT_EQ(Key("MountGuidingRate"), key) << reply;
  }
  interpret(":AG#", "     ");  // refused by the exchange: nothing changes
  EXPECT_EQ(s.RaGuidingRate.load(), 1);
  EXPECT_EQ(Key("MountGuidingRate"), "0140");

  // Motion flags.
  EXPECT_EQ(interpret(":ms#", ""), "1");
  EXPECT_EQ(interpret(":me#", ""), "1");
  EXPECT_EQ(s.MovingSouth.load() + s.MovingEast.load(), 2);
  interpret(":qD#", "0");
  EXPECT_EQ(s.MovingSouth.load(), 1);
  interpret(":qD#", "1");
  EXPECT_EQ(s.MovingSouth.load(), 0);
  EXPECT_EQ(s.MovingEast.load(), 1);
  interpret(":mn#", "");
  interpret(":Q#", " ");
  EXPECT_EQ(s.MovingNorth.load(), 1);
  interpret(":Q#", "1");
  EXPECT_EQ(s.MovingNorth.load() + s.MovingEast.load(), 0);
}

TEST_F(RelayPass, FailedParkSlewAndSyncAreLoggedAndShown) {
  auto& relay = MakeRelay(false, false);
  std::string reply = "0";
  relay.InterpretReply(":MP1#", reply);
  reply = "0";
  relay.InterpretReply(":MS2#", reply);
  reply = "0";
  relay.InterpretReply(":CM#", reply);
  ASSERT_TRUE(ui_->WaitForShown(3, std::chrono::seconds(3)));
  const auto shown = ui_->Shown();
  EXPECT_EQ(shown[0].text, "Park failed.");
  EXPECT_EQ(shown[1].text, "Slew failed. Target exceeds the limit!");
  EXPECT_EQ(shown[2].text, "Sync failed. Target exceeds the limit!");
  for (const auto& box : shown) {
    EXPECT_EQ(box.caption, "Error Message");
    EXPECT_EQ(box.countdownMs, 10000);
  }
  EXPECT_EQ(CountInLog("ERROR: Mount park failed."), 1);
  EXPECT_EQ(CountInLog("ERROR: Mount slew failed. Target exceeds the limit!"), 1);
  EXPECT_EQ(CountInLog("ERROR: Mount sync failed. Target exceeds the limit!"), 1);
}

TEST_F(RelayPass, OutdatedMountFirmwareDisconnectsWithOneNotice) {
  auto device = std::make_unique<sim::MountDevice>(17);
  auto st = device->GetState();
  st.firmware1 = "200101241231#";
  device->SetState(st);
  ConnectMount(std::move(device));
  ClearEvents();
  MakeRelay();
  EXPECT_TRUE(WaitUntil([] { return !Fundamentals::MountConnected.load(); }));
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(3)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto shown = ui_->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Supported Velsant mount detected, but the firmware is outdated. Please update to the latest firmware first.");
  EXPECT_EQ(Fundamentals::MainboardFirmwareDate.Get(), "200101");
  EXPECT_EQ(Fundamentals::HandControllerFirmwareDate.Get(), "241231");
  EXPECT_EQ(Events(), (std::vector<std::string>{"Mount:false"}));
}

TEST_F(RelayPass, AnUnsupportedModelIsDisconnectedWithoutANotice) {
  auto& relay = MakeRelay(false, false);
  Fundamentals::MountModelCode = 21;
  Fundamentals::MountConnected = true;
  std::string reply = "240101241231#";
  relay.InterpretReply(":FW1#", reply);
  EXPECT_FALSE(Fundamentals::MountConnected.load());
  EXPECT_FALSE(SharedMountStatus().MountFirmwareOutdated.load());
  // Boards: either date marks the mount.
  Fundamentals::MountModelCode = 40;
  Fundamentals::MountConnected = true;
  reply = "210105210104#";
  relay.InterpretReply(":FW2#", reply);
  EXPECT_FALSE(Fundamentals::MountConnected.load());
  EXPECT_TRUE(SharedMountStatus().MountFirmwareOutdated.load());
  EXPECT_EQ(Fundamentals::DecBoardFirmwareDate.Get(), "210104");
  Fundamentals::MountConnected = true;
  reply = "210105210105#";
  relay.InterpretReply(":FW2#", reply);
  EXPECT_TRUE(Fundamentals::MountConnected.load());
  reply = "             ";
  relay.InterpretReply(":FW2#", reply);
  EXPECT_FALSE(Fundamentals::MountConnected.load());
}

TEST_F(RelayPass, ASlewWhoseClientStoppedWaitingDuringTheSunQuestionIsNotMade) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  const Place sun = BodyNow(Fundamentals::BodySun);
  SetTarget(sun.ra, sun.dec);
  ui_->KeepOpen();
  // The client's wait ends while the question is still open: it is told the slew failed.
  EXPECT_EQ(Alpaca(":MS1#", 1, 50), "");
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(60)));
  ui_->CloseOpenBox(ui::kAnswerOk);
  // A later request is answered only after the relay has finished with the slew.
  ui_->AnswerWith(ui::kAnswerOk);
  EXPECT_FALSE(Alpaca(":GGF#", 1, 60000).empty());
  EXPECT_EQ(sim.CountReceived(":MS1#"), 0);
  // A client that still waits gets its slew once the user agrees.
  EXPECT_EQ(Alpaca(":MS1#", 1, 60000), "1");
  EXPECT_EQ(sim.CountReceived(":MS1#"), 1);
}

TEST_F(RelayPass, SlewsNearTheSunAskFirst) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  const Place sun = BodyNow(Fundamentals::BodySun);
  EXPECT_NEAR(sun.ra, 300.0, 3.0);  // the fixed date puts the Sun in Sagittarius
  EXPECT_NEAR(sun.dec, -20.5, 1.0);
  SetTarget(sun.ra, sun.dec + 1.0);

  ui_->AnswerWith(ui::kAnswerCancel);
  EXPECT_EQ(Alpaca(":MS1#", 1), "");
  EXPECT_EQ(sim.CountReceived(":MS1#"), 0);
  ASSERT_EQ(ui_->Shown().size(), 1u);
  EXPECT_EQ(ui_->Shown()[0].caption, "WARNING!");
  EXPECT_TRUE(ui_->Shown()[0].question);
  // The relay computed the Sun for the mount's clock and site.
  EXPECT_NEAR(SharedMountStatus().SunRightAscension.load(), sun.ra, 0.01);
  EXPECT_NEAR(SharedMountStatus().SunDeclination.load(), sun.dec, 0.01);

  SetTarget(sun.ra, sun.dec);  // within 0.1 deg of the Sun
  ui_->AnswerWith(ui::kAnswerOk);
  EXPECT_EQ(Alpaca(":MS1#", 1), "1");
  EXPECT_EQ(sim.CountReceived(":MS1#"), 1);
  EXPECT_EQ(SharedMountStatus().SunWarningConfirmations.load(), 1);
  // Close to the Sun the tracking rate follows it.
  EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(":RT2#") == 1; }));

  // Asked once per session when the option says so.
  SharedMountStatus().SunWarningOnce = true;
  ui_->AnswerWith(ui::kAnswerCancel);
  EXPECT_EQ(Alpaca(":CM#", 1), "1");
  EXPECT_EQ(ui_->Shown().size(), 2u);

  // Far from the Sun: no question.
  SharedMountStatus().SunWarningOnce = false;
  SetTarget(sun.ra + 180.0, -sun.dec);
  EXPECT_EQ(Alpaca(":MS1#", 1), "1");
  EXPECT_EQ(ui_->Shown().size(), 2u);
}

// An alt-az slew (":Sz", ":Sa", ":MSS#") and an alt-az sync (":CM#" after ":Sz", ":Sa") are judged by the
// alt-az target, whatever RA/Dec target came before; a sync after an RA/Dec target by that one. The
// tracking-rate follow-up judges the same target.
TEST_F(RelayPass, SlewsAndSyncsAreJudgedByTheTargetSentLast) {
  auto& sim = ConnectMount(26);
  HoldSteadyClock();
  MakeRelay();
  MountStatus& s = SharedMountStatus();
  const Place sun = BodyNow(Fundamentals::BodySun);
  const Place moon = BodyNow(Fundamentals::BodyMoon);
  const Place farFromSun{std::fmod(sun.ra + 150.0, 360.0), sun.dec};

  enum class Kind { RaDec, AltAz };
  struct Target {
    Kind kind;
    Place place;
  };
  struct Case {
    const char* what;
    std::vector<Target> targets;  // sent in this order
    const char* command;
    int answer;        // of the user, when asked
    bool asked;
    bool sent;
    int trackingCode;  // after the pass; -1: no follow-up
    const char* followUp;
  };
  const std::vector<Case> cases = {
      {"RA/Dec far, alt-az slew at the Sun, Cancel",
       {{Kind::RaDec, farFromSun}, {Kind::AltAz, sun}}, ":MSS#", ui::kAnswerCancel, true, false, -1, nullptr},
      {"RA/Dec far, alt-az slew at the Sun, OK",
       {{Kind::RaDec, farFromSun}, {Kind::AltAz, sun}}, ":MSS#", ui::kAnswerOk, true, true, 2, ":RT2#"},
      {"RA/Dec at the Sun, alt-az slew far", {{Kind::RaDec, sun}, {Kind::AltAz, farFromSun}}, ":MSS#",
       ui::kAnswerCancel, false, true, 0, nullptr},
      {"RA/Dec far, alt-az sync at the Sun", {{Kind::RaDec, farFromSun}, {Kind::AltAz, sun}}, ":CM#",
       ui::kAnswerCancel, true, false, -1, nullptr},
      {"alt-az at the Sun, then an RA/Dec sync far", {{Kind::AltAz, sun}, {Kind::RaDec, farFromSun}}, ":CM#",
       ui::kAnswerCancel, false, true, 0, nullptr},
      {"alt-az at the Sun, then an RA/Dec slew far", {{Kind::AltAz, sun}, {Kind::RaDec, farFromSun}}, ":MS1#",
       ui::kAnswerCancel, false, true, 0, nullptr},
      {"alt-az slew at the Moon", {{Kind::RaDec, sun}, {Kind::AltAz, moon}}, ":MSS#", ui::kAnswerCancel, false,
       true, 1, ":RT1#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Target& t : c.targets) {
      if (t.kind == Kind::RaDec) {
        SetTarget(t.place.ra, t.place.dec);
      } else {
        SetHorizontalTarget(HorizontalNow(t.place));
      }
    }
    s.SunWarningConfirmations = 0;
    s.TrackingRateCode = -1;
    s.LastTrackingRateCode = 0;
    sim.ClearReceived();
    const std::size_t shownBefore = ui_->Shown().size();
    ui_->AnswerWith(c.answer);
    EXPECT_EQ(Alpaca(c.command, 1), c.sent ? "1" : "");
    EXPECT_EQ(ui_->Shown().size() - shownBefore, c.asked ? 1u : 0u);
    EXPECT_EQ(sim.CountReceived(c.command), c.sent ? 1 : 0);
    EXPECT_EQ(s.SunWarningConfirmations.load(), c.asked && c.sent ? 1 : 0);
    EXPECT_EQ(s.TrackingRateCode.load(), c.trackingCode);
    if (c.followUp) {
      EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(c.followUp) == 1; }));
    }
  }
  // The target keys hold the RA/Dec target sent last (the Sun's, in the last case), whatever alt-az
  // target came after it.
  EXPECT_NEAR(num::ParseDouble(Key("MountTargetRightAscension")).value_or(0), sun.ra, 1e-4);
  EXPECT_NEAR(num::ParseDouble(Key("MountTargetDeclination")).value_or(0), sun.dec, 1e-4);
}

// A Sun position that cannot be computed (here a mount clock that reads no date) never lets a slew
// pass as far from the Sun: it is refused with a logged reason.
TEST_F(RelayPass, WithoutAUsableSunPositionASlewIsRefusedWithALoggedReason) {
  auto& sim = ConnectMount(26);
  RelayDurations().idlePollIntervalMs = 1 << 30;  // no poll reads the mount's clock again
  MakeRelay();
  SetTarget(10.0, 10.0);
  SharedMountStatus().MountJulianDateAtRead.store(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Alpaca(":MS1#", 1), "");
  EXPECT_EQ(sim.CountReceived(":MS1#"), 0);
  EXPECT_TRUE(ui_->Shown().empty());
  EXPECT_EQ(CountInLog("ERROR: Mount slew or sync refused: the distance from the Sun cannot be computed."), 1);
}

// The window that owns the relay ends it from the relay's own close request, on the relay's thread: the
// relay logs it and its thread ends after that pass without touching the ended relay.
TEST_F(RelayPass, ARelayEndedOnItsOwnThreadLogsAndEndsCleanly) {
  ConnectMount(26);
  std::atomic<bool> ended{false};
  std::mutex ownerMutex;
  MountDomeRelayHooks hooks;
  hooks.closeApplicationWindow = [&] {
    std::unique_ptr<MountDomeRelay> dying;
    {
      std::lock_guard lock(ownerMutex);
      dying = std::move(relay_);
    }
    dying.reset();
    ended = true;
  };
  {
    std::lock_guard lock(ownerMutex);
    relay_ = std::make_unique<MountDomeRelay>(hooks);
    relay_->ReadStartupStatus();
    relay_->Start();
    relay_->EnableRestartTimer();
  }
  ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, 60000));
  EXPECT_EQ(CountInLog("ERROR: The mount/dome relay was destroyed by its own thread"), 1);
  EXPECT_EQ(InProcessCommandQueue::Find(kMountCommandQueueName), nullptr);
  Fundamentals::JoinBackgroundTasks();
}

TEST_F(RelayPass, AShutDownAnswersAnOpenSunQuestionWithCancel) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  const Place sun = BodyNow(Fundamentals::BodySun);
  SetTarget(sun.ra + 1.0, sun.dec);
  ui_->KeepOpen();
  auto sender = std::async(std::launch::async, [] { return Alpaca(":MS1#", 1, 20000); });
  ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(3)));
  ASSERT_TRUE(WaitUntil([&] { return relay_->OpenQuestion() != nullptr; }));
  // The relay waits for the answer; other requests wait behind it.
  EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  relay_->Shutdown();
  EXPECT_EQ(sender.get(), "");
  EXPECT_EQ(sim.CountReceived(":MS1#"), 0);
  EXPECT_EQ(InProcessCommandQueue::Find(kMountCommandQueueName), nullptr);
  EXPECT_EQ(InProcessPulseGuiding::GetCurrent(), nullptr);
  // The user closing the box afterwards changes nothing.
  ui_->CloseOpenBox(ui::kAnswerOk);
}

// A stop does not wait for a person to answer the Sun question: it goes out at once and is answered as
// sent, the slew asked about is not made (its client gets what Cancel gives), and the status poll goes
// on while the box is open. The box's own answer changes nothing afterwards.
TEST_F(RelayPass, AStopGoesOutWhileTheSunQuestionIsOpenAndTheSlewIsNotMade) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  const Place sun = BodyNow(Fundamentals::BodySun);
  SetTarget(sun.ra, sun.dec);
  ui_->KeepOpen();
  struct Case {
    const char* what;
    const char* stop;
    bool fromAlpaca;  // else queued by the Mount tab
  };
  const Case cases[] = {
      {"AbortSlew", ":Q#", true},
      {"MoveAxis 0 at rate 0", ":qR#", true},
      {"MoveAxis 1 at rate 0", ":qD#", true},
      {"an arrow button's release", ":Q#", false},
      {"an arrow pressed while the other axis moves", ":qD#", false},
  };
  std::size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto slew = std::async(std::launch::async, [] { return Alpaca(":MS1#", 1, 60000); });
    ASSERT_TRUE(ui_->WaitForShown(++boxes, std::chrono::seconds(60)));
    sim.ClearReceived();
    EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(":GLS#") >= 1; }));
    if (c.fromAlpaca) {
      EXPECT_EQ(Alpaca(c.stop, 1, 30000), "1");
    } else {
      MountDomeRelay::QueueMountCommand(c.stop, 1);
      EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(c.stop) == 1; }));
    }
    EXPECT_TRUE(ui_->BoxOpen());
    EXPECT_EQ(slew.get(), "");
    // The user's OK on the box that is still open no longer sends the slew nor counts as a confirmation.
    ui_->CloseOpenBox(ui::kAnswerOk);
    EXPECT_FALSE(Alpaca(":GGF#", 1, 60000).empty());
    EXPECT_EQ(sim.CountReceived(c.stop), 1);
    EXPECT_EQ(sim.CountReceived(":MS1#"), 0);
    EXPECT_EQ(SharedMountStatus().SunWarningConfirmations.load(), 0);
  }
  EXPECT_EQ(CountInLog("Mount slew or sync dropped: a stop was sent while the Sun warning was open."),
            static_cast<int>(std::size(cases)));
}

// OK given just before the client's time-out: the relay takes the slew and sends it, the client's wait
// ends while the mount's reply is still on its way, and the client is answered as sent.
TEST_F(RelayPass, ASlewSentAtItsClientsDeadlineIsAnsweredAsSent) {
  Fundamentals::LinkDurations().socketTimeoutMs = 60000;  // the link's own wait for a reply
  auto& sim = ConnectMount(26);
  HoldSteadyClock();  // no status poll: the only command sent after the answer is the slew
  MakeRelay();
  const Place sun = BodyNow(Fundamentals::BodySun);
  SetTarget(sun.ra, sun.dec);
  ui_->KeepOpen();
  // Later than the client's wait, well within the link's.
  sim.AddFault({sim::FaultKind::Delay, 1, ":MS1#", "", 0, 200});
  const auto& transmitted = Fundamentals::GetChannel(D::Mount).TransmitCount;
  std::string reply = "none";
  // The client's time-out is 1 ms, and it begins only once OK is given and the slew has gone out.
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(
      kMountCommandQueueName, ":MS1#", 1,
      [&](const std::string&) {
        ASSERT_TRUE(ui_->WaitForShown(1, std::chrono::seconds(60)));
        const int before = transmitted.load();
        ui_->CloseOpenBox(ui::kAnswerOk);
        ASSERT_TRUE(WaitUntil([&] { return transmitted.load() > before; }));
      },
      1, reply));
  EXPECT_EQ(reply, "1");
  EXPECT_EQ(sim.CountReceived(":MS1#"), 1);
  EXPECT_EQ(SharedMountStatus().SunWarningConfirmations.load(), 1);
}

TEST_F(RelayPass, ASlewNearTheMoonSwitchesToLunarTrackingOnce) {
  auto& sim = ConnectMount(26);
  MakeRelay();
  ASSERT_TRUE(WaitUntil([] { return Display(MountText::TrackingRate) == "Tracking Rate: Sidereal"; }));
  const Place moon = BodyNow(Fundamentals::BodyMoon);
  SetTarget(moon.ra, moon.dec);
  RelayDurations().idlePollIntervalMs = 100000;  // no poll resets the last code meanwhile
  EXPECT_EQ(Alpaca(":MS1#", 1), "1");
  EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(":RT1#") == 1; }));
  EXPECT_EQ(SharedMountStatus().TrackingRateCode.load(), 1);
  EXPECT_EQ(Alpaca(":MS1#", 1), "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(sim.CountReceived(":RT1#"), 1);
}

// With nothing connected the relay's timer rests: no pass runs until something wakes it, and each wake
// (a queued request, a connection, a dome identified directly, a restart, the stop) is heard at once. The
// relay's own look-round is pushed far out, so only the wake-ups can make these waits end in time.
TEST_F(RelayPass, WithNothingConnectedTheTimerRestsAndEveryWakeIsHeard) {
  RelayDurations().idleRecheckMs = 600000;
  MountStatus& s = SharedMountStatus();
  const auto passesRest = [&] {
    s.RelayPassTimeMs = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // 15 periods
    return s.RelayPassTimeMs.load() == -1;
  };
  auto& dome = ConnectDome(5);
  Fundamentals::ClearConnected(D::Dome);
  int closes = 0;
  std::mutex m;
  relay_ = std::make_unique<MountDomeRelay>(MountDomeRelayHooks{{}, {}, [&] {
                                                                  std::lock_guard lock(m);
                                                                  ++closes;
                                                                }});
  relay_->ReadStartupStatus();
  relay_->Start();
  EXPECT_TRUE(passesRest());

  // A request for a device that is not there still gets its empty reply.
  EXPECT_EQ(Alpaca(":GLS#", 20, 10000), "");

  // A user's connection: the idle poll comes.
  auto& mount = ConnectMount(26);
  EXPECT_TRUE(WaitUntil([&] { return mount.CountReceived(":GLS#") >= 1; }, 20000));
  Fundamentals::ClearConnected(D::Mount);
  Fundamentals::RaiseConnectionStateChanged(D::Mount, false);
  ASSERT_TRUE(WaitUntil([&] { return passesRest(); }, 20000));

  // A dome that answers its identification sent directly.
  const int domeQueries = dome.CountReceived(domecmd::GetStatus(0));
  EXPECT_FALSE(MountDomeRelay::SendDomeCommand(":DeviceInfo#", 13).empty());
  EXPECT_TRUE(WaitUntil([&] { return dome.CountReceived(domecmd::GetStatus(0)) > domeQueries; }, 20000));
  Fundamentals::ClearConnected(D::Dome);
  ASSERT_TRUE(WaitUntil([&] { return passesRest(); }, 20000));

  relay_->EnableRestartTimer();
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard lock(m);
    return closes == 1;
  }, 20000));

  auto stop = std::async(std::launch::async, [&] { relay_.reset(); });
  EXPECT_EQ(stop.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(RelayPass, TheRestartTickClosesTheWindowOnceAndStopsTheTimer) {
  int closes = 0;
  std::mutex m;
  relay_ = std::make_unique<MountDomeRelay>(MountDomeRelayHooks{{}, {}, [&] {
                                                                  std::lock_guard lock(m);
                                                                  ++closes;
                                                                }});
  relay_->Start();
  relay_->EnableRestartTimer();
  EXPECT_TRUE(WaitUntil([] { return Fundamentals::RestartRequested.load(); }));
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard lock(m);
    return closes == 1;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock(m);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(SharedMountStatus().RestartCloseRequested.load());
}

TEST_F(RelayPass, ARestartTickWhileClosingDoesNothing) {
  auto& relay = MakeRelay(false, false);
  SharedMountStatus().Closing = 1;
  relay.OnRestartTimerElapsed();
  EXPECT_FALSE(Fundamentals::RestartRequested.load());
  EXPECT_FALSE(relay.OnRelayTimerElapsed(true));
}

TEST_F(RelayPass, AnIdentificationThroughTheQueueAppliesTheModel) {
  auto& sim = ConnectMount(72);
  Fundamentals::MountModelCode = 10;
  bool mountState = false;
  std::mutex m;
  relay_ = std::make_unique<MountDomeRelay>(MountDomeRelayHooks{[&](bool c) {
                                                                  std::lock_guard lock(m);
                                                                  mountState = c;
                                                                },
                                                                {}, {}});
  relay_->Start();
  EXPECT_EQ(Alpaca(":DeviceInfo#", 13), "0072000001" "00#");
  EXPECT_EQ(Key("Mount6thSpeed"), "160");
  EXPECT_TRUE(WaitUntil([&] { return sim.CountReceived(":FW2#") == 1; }));
  std::lock_guard lock(m);
  EXPECT_TRUE(mountState);
}

}  // namespace
}  // namespace astrovane::testing
