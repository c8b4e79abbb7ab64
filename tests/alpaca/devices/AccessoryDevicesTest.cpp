/*
 * Drives the rotator, focuser and filter wheel, mainly through HTTP requests to a test server, and
 * checks the reply, the command text that reaches a fake relay and the settings kept afterwards.
 * Tables of requests go through one runner, which takes the rows in order against the same store,
 * so a row can build on what an earlier row left. The other tests cover what a table does not
 * show: the wait for readiness, moves without a relay, and the gate that rotator and focuser moves
 * share. Rotator and focuser settings lie in one store, filter wheel settings in another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "alpaca/devices/AlpacaFocuser.h"
#include "alpaca/devices/AlpacaRotator.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "tests/alpaca/devices/DeviceTestSupport.h"

namespace astrovane::testing {
namespace {

using Fundamentals::GetFilterWheelSetting;
using Fundamentals::GetFocuserSetting;
using Fundamentals::SetFilterWheelSetting;
using Fundamentals::SetFocuserSetting;
using Keys = std::vector<std::pair<std::string, std::string>>;

// One request with what it must answer, what must reach the device and what the store holds after it.
struct Case {
  // Put into the failure trace by Run, so a failed check names its row.
  std::string name;
  Keys before;          // store values set first
  std::string verb;     // "GET" or "PUT"
  std::string path;     // below /api/v1/
  // Sent with a PUT only; Run ignores it for a GET.
  FormParams form;
  int error = 0;        // Alpaca error number (-400: HTTP 400)
  std::string message;  // checked when not empty
  // A floating-point value is compared with a tolerance, anything else exactly, so 5.0 and 5 ask
  // for different checks.
  nlohmann::json value; // checked when not null
  std::vector<std::string> commands;
  Keys after;           // store values afterwards
};

// ServerReady is not among the keys reset here, so a test that needs a ready device sets it
// itself.
class AccessoryDevicesTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Moves free the gate at once here: nobody reports the end of a motion.
    Fundamentals::Durations().moveGateReleaseMaxMs = 0;
    // Rotator keys are written through the focuser setter because both devices share that store.
    // The reset gives each test the same start, which rows such as "step size missing" and "max
    // step missing" depend on.
    for (const char* key : {"RotatorPosition", "RotatorDeltaPosition", "RotatorInMotion", "RotatorReversed",
                            "RotatorStepSize", "FocuserPosition", "FocuserMaxSteps", "FocuserInMotion",
                            "FocuserTemperature", "FocuserStepSize", "RotatorInMotionCommandExpireTime",
                            "FocuserInMotionCommandExpireTime", "RotatorReversedCommandExpireTime"})
      SetFocuserSetting(key, "");
    for (const char* key : {"MaxFilterWheelPosition", "FilterWheelPosition", "FilterWheelInMotion"})
      SetFilterWheelSetting(key, "");
  }

  // Rows run in the given order and the store is not reset between them. "target after -90", for
  // example, reads 270 only because the row before it moved there, so inserting or reordering rows
  // can change later results. A null relay skips the command checks; filterWheel selects the store
  // that the before and after values refer to.
  void Run(AlpacaServerFixture& server, FakeRelay* relay, const std::vector<Case>& cases, bool filterWheel = false) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto& [k, v] : c.before) (filterWheel ? SetFilterWheelSetting : SetFocuserSetting)(k, v);
      // Drops the commands of earlier rows, so the comparison below sees this row's commands
      // alone.
      if (relay) relay->Clear();
      const std::string path = "/api/v1/" + c.path;
      const Reply r = c.verb == "GET" ? server.Get(path) : server.Put(path, c.form);
      // -400 stands for a request refused at the HTTP level. Such a row checks the status alone
      // and not the Alpaca error number, while Alpaca errors such as 1025 arrive with status 200.
      if (c.error == -400) {
        EXPECT_EQ(r.status, 400);
      } else {
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.ErrorNumber(), c.error) << r.text;
      }
      if (!c.message.empty()) {
        EXPECT_EQ(r.ErrorMessage(), c.message);
      }
      if (!c.value.is_null()) {
        if (c.value.is_number_float()) {
          // The tolerance absorbs rounding yet stays below the smallest value tested: 5 rotator
          // units are 5 / 360000, about 0.0000139 degrees, which still differs from 0 by more than
          // 0.00001.
          EXPECT_NEAR(r.Value().get<double>(), c.value.get<double>(), 1e-5) << r.text;
        } else {
          EXPECT_EQ(r.Value(), c.value) << r.text;
        }
      }
      if (relay) {
        // A blind command does not wait for the relay.
        WaitUntil([&] { return relay->Commands().size() >= c.commands.size(); }, 1000);
        // Compares the whole list, so an extra command or another order fails as well. A row with
        // no expected commands passes the wait at once and requires an empty list here.
        EXPECT_EQ(relay->Commands(), c.commands);
      }
      // Only the listed keys are compared; a row that leaves this list empty makes no statement
      // about the store.
      for (const auto& [k, v] : c.after)
        EXPECT_EQ((filterWheel ? GetFilterWheelSetting : GetFocuserSetting)(k), v) << k;
    }
  }
};

// Covers angle conversion, offset, wrapping and input checks of the rotator. The store and the
// commands count 360000 units per degree, so a full turn is 129600000 units, and commands carry
// the number padded to nine digits.
TEST_F(AccessoryDevicesTest, RotatorArithmeticMovesAndSync) {
  AlpacaServerFixture server;
  // The rotator sends its commands through the focuser's queue, so the relay has to listen there.
  FakeRelay relay(kFocuserCommandQueueName);
  const FormParams none;
  // An absolute target has the offset taken off and is then wrapped into one turn. Target 10 with
  // offset 36000000 (100 degrees) gives -90, which wraps to 270, so 97200000 is sent;
  // movemechanical skips the offset and sends 3600000. Sync goes the other way: at mechanical 0,
  // syncing to 90 stores the offset 32400000 and leaves the position alone. A relative move of 10
  // from 127800000 (355 degrees) passes 360 and ends at 5 degrees, 1800000.
  const std::vector<Case> cases = {
      {"target before any move", {}, "GET", "rotator/0/targetposition", none, 0, "", 0.0, {}, {}},
      {"step size missing", {}, "GET", "rotator/0/stepsize", none, 0, "", 5.0, {}, {}},
      {"step size not finite", {{"RotatorStepSize", "NaN"}}, "GET", "rotator/0/stepsize", none, 0, "", 5.0, {}, {}},
      {"absolute -90", {{"RotatorDeltaPosition", "0"}}, "PUT", "rotator/0/moveabsolute", {{"Position", "-90"}}, 0, "",
       nullptr, {":RM097200000#"}, {{"RotatorPosition", "97200000"}, {"RotatorInMotion", "1"}}},
      {"target after -90", {}, "GET", "rotator/0/targetposition", none, 0, "", 270.0, {}, {}},
      {"absolute 360", {}, "PUT", "rotator/0/moveabsolute", {{"Position", "360"}}, 0, "", nullptr,
       {":RM000000000#"}, {{"RotatorPosition", "0"}}},
      {"target after 360", {}, "GET", "rotator/0/targetposition", none, 0, "", 0.0, {}, {}},
      {"absolute with offset", {{"RotatorDeltaPosition", "36000000"}}, "PUT", "rotator/0/moveabsolute",
       {{"Position", "10"}}, 0, "", nullptr, {":RM097200000#"}, {{"RotatorPosition", "97200000"}}},
      {"mechanical ignores offset", {}, "PUT", "rotator/0/movemechanical", {{"Position", "10"}}, 0, "", nullptr,
       {":RM003600000#"}, {{"RotatorPosition", "3600000"}}},
      {"sync", {{"RotatorPosition", "0"}, {"RotatorDeltaPosition", "0"}}, "PUT", "rotator/0/sync",
       {{"Position", "90"}}, 0, "", nullptr, {":RY032400000#"},
       {{"RotatorDeltaPosition", "32400000"}, {"RotatorPosition", "0"}}},
      {"position after sync", {}, "GET", "rotator/0/position", none, 0, "", 90.0, {}, {}},
      {"mechanical after sync", {}, "GET", "rotator/0/mechanicalposition", none, 0, "", 0.0, {}, {}},
      {"relative across 360", {{"RotatorPosition", "127800000"}, {"RotatorDeltaPosition", "0"}}, "PUT",
       "rotator/0/move", {{"Position", "10"}}, 0, "", nullptr, {":RM001800000#"}, {{"RotatorPosition", "1800000"}}},
      {"target after relative", {}, "GET", "rotator/0/targetposition", none, 0, "", 5.0, {}, {}},
      {"position wraps", {{"RotatorPosition", "129600005"}, {"RotatorDeltaPosition", "x"}}, "GET",
       "rotator/0/mechanicalposition", none, 0, "", 5.0 / 360000.0, {}, {}},
      {"unreadable position", {{"RotatorPosition", "abc"}}, "GET", "rotator/0/mechanicalposition", none, 1025,
       "Invalid value has been get in MechanicalPosition", nullptr, {}, {}},
      {"relative needs position", {}, "PUT", "rotator/0/move", {{"Position", "1"}}, 1025,
       "Invalid value has been get in Position", nullptr, {}, {}},
      {"sync without position keeps offset", {{"RotatorDeltaPosition", "77"}}, "PUT", "rotator/0/sync",
       {{"Position", "1"}}, 0, "", nullptr, {":RY000360000#"}, {{"RotatorDeltaPosition", "77"}}},
      {"not a number", {{"RotatorPosition", "0"}}, "PUT", "rotator/0/moveabsolute", {{"Position", "NaN"}}, 1025, "",
       nullptr, {}, {{"RotatorPosition", "0"}}},
      {"infinite", {}, "PUT", "rotator/0/sync", {{"Position", "-Infinity"}}, 1025, "", nullptr, {}, {}},
      {"too large for a float", {}, "PUT", "rotator/0/movemechanical", {{"Position", "1e300"}}, 1025, "", nullptr, {},
       {}},
      {"too many turns", {}, "PUT", "rotator/0/moveabsolute", {{"Position", "1e12"}}, 1280, "", nullptr, {}, {}},
      {"missing position", {}, "PUT", "rotator/0/moveabsolute", none, -400, "", nullptr, {}, {}},
      {"reverse unchanged", {{"RotatorReversed", "1"}}, "PUT", "rotator/0/reverse", {{"Reverse", "true"}}, 0, "",
       nullptr, {}, {}},
      {"reverse off", {}, "PUT", "rotator/0/reverse", {{"Reverse", "false"}}, 0, "", nullptr, {":RR1#"},
       {{"RotatorReversed", "0"}}},
      {"reverse on", {}, "PUT", "rotator/0/reverse", {{"Reverse", "true"}}, 0, "", nullptr, {":RR0#"},
       {{"RotatorReversed", "1"}}},
      {"reverse read", {}, "GET", "rotator/0/reverse", none, 0, "", true, {}, {}},
      {"halt", {{"RotatorInMotion", "1"}}, "PUT", "rotator/0/halt", none, 0, "", nullptr, {":RQ#"},
       {{"RotatorInMotion", "0"}}},
      {"moving ignores expiry", {{"RotatorInMotion", "0"}, {"RotatorInMotionCommandExpireTime", "99999999999999999"}},
       "GET", "rotator/0/ismoving", none, 0, "", false, {}, {}},
      {"raw halt", {{"RotatorInMotion", "1"}, {"ServerReady", "1"}}, "PUT", "rotator/0/commandblind",
       {{"Command", ":RQ#"}, {"Raw", "true"}}, 0, "", nullptr, {":RQ#"}, {{"RotatorInMotion", "0"}}},
      {"framed halt", {{"RotatorInMotion", "1"}}, "PUT", "rotator/0/commandblind",
       {{"Command", "RQ"}, {"Raw", "false"}}, 0, "", nullptr, {":RQ#"}, {{"RotatorInMotion", "0"}}},
      {"action", {}, "PUT", "rotator/0/action", {{"Action", "X"}, {"Parameters", ""}}, 1024,
       "Action Xis not supported by this Rotator.", nullptr, {}, {}},
      {"can reverse", {}, "GET", "rotator/0/canreverse", none, 0, "", true, {}, {}},
      {"interface", {}, "GET", "rotator/0/interfaceversion", none, 0, "", 4, {}, {}},
  };
  // ServerReady is first set in the "raw halt" row, so the moves and syncs before it also show
  // that these members do not require it.
  Run(server, &relay, cases);
}

// Calls the rotator object directly, without server or relay, because the types held in the state
// entries are part of what is checked.
TEST_F(AccessoryDevicesTest, RotatorDeviceStateAndStepSize) {
  alpaca::AlpacaRotator rotator;
  SetFocuserSetting("RotatorPosition", "32400000");
  // An offset of -100 degrees. With the mechanical position at 32400000 units (90 degrees) the sum
  // is -10, which must be reported as 350.
  SetFocuserSetting("RotatorDeltaPosition", "-36000000");
  SetFocuserSetting("RotatorInMotion", "1");
  SetFocuserSetting("RotatorStepSize", "0.5");
  EXPECT_FLOAT_EQ(rotator.StepSize(), 0.5f);
  auto state = rotator.DeviceState();
  // Has to stop the test on a mismatch, since the lines below index four entries.
  ASSERT_EQ(state.size(), 4u);
  EXPECT_EQ(*state[0].Name, "IsMoving");
  // std::get throws when the entry holds another type, so this checks the type along with the
  // value.
  EXPECT_EQ(std::get<bool>(state[0].Value), true);
  EXPECT_EQ(*state[1].Name, "MechanicalPosition");
  EXPECT_FLOAT_EQ(std::get<float>(state[1].Value), 90.0f);
  EXPECT_EQ(*state[2].Name, "Position");
  EXPECT_FLOAT_EQ(std::get<float>(state[2].Value), 350.0f);
  EXPECT_EQ(*state[3].Name, "TimeStamp");
  // An unreadable position drops its two entries, the rest stays.
  SetFocuserSetting("RotatorPosition", "");
  state = rotator.DeviceState();
  // Of the four entries MechanicalPosition and Position are gone, as both are worked out from
  // RotatorPosition.
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(*state[0].Name, "IsMoving");
}

// Covers the focuser's range check, its command format and the members that only report or refuse.
TEST_F(AccessoryDevicesTest, FocuserMovesHaltAndLimits) {
  AlpacaServerFixture server;
  FakeRelay relay(kFocuserCommandQueueName);
  const FormParams none;
  // Without this key a focuser move is refused with 1031 after a wait, and the rows below would
  // not reach the checks they are meant for.
  SetFocuserSetting("ServerReady", "1");
  // The upper limit comes from FocuserMaxSteps: with 20000 stored, 20001 and -1 answer 1025, send
  // nothing and keep the stored position at 12345. 1.5 does not get that far, because it cannot be
  // read as an integer and ends as HTTP 400. An accepted target is stored at once, without a
  // report from a device, and is sent with a sign and six digits, so 12345 becomes ":FM+012345#".
  const std::vector<Case> cases = {
      {"max step missing", {}, "PUT", "focuser/0/move", {{"Position", "0"}}, 1025,
       "Invalid value has been get in MaxStep", nullptr, {}, {}},
      {"max increment missing", {}, "GET", "focuser/0/maxincrement", none, 1025,
       "Invalid value has been get in MaxStep", nullptr, {}, {}},
      {"move 0", {{"FocuserMaxSteps", "20000"}}, "PUT", "focuser/0/move", {{"Position", "0"}}, 0, "", nullptr,
       {":FM+000000#"}, {{"FocuserPosition", "0"}, {"FocuserInMotion", "1"}}},
      {"move 12345", {}, "PUT", "focuser/0/move", {{"Position", "12345"}}, 0, "", nullptr, {":FM+012345#"},
       {{"FocuserPosition", "12345"}}},
      {"position", {}, "GET", "focuser/0/position", none, 0, "", 12345, {}, {}},
      {"above max", {}, "PUT", "focuser/0/move", {{"Position", "20001"}}, 1025,
       "Position value 20001 is outside 0 to 20000.", nullptr, {}, {{"FocuserPosition", "12345"}}},
      {"negative", {}, "PUT", "focuser/0/move", {{"Position", "-1"}}, 1025, "Position value -1 is outside 0 to 20000.",
       nullptr, {}, {}},
      {"not an integer", {}, "PUT", "focuser/0/move", {{"Position", "1.5"}}, -400, "", nullptr, {}, {}},
      {"max step", {}, "GET", "focuser/0/maxstep", none, 0, "", 20000, {}, {}},
      {"max increment", {}, "GET", "focuser/0/maxincrement", none, 0, "", 20000, {}, {}},
      {"halt", {}, "PUT", "focuser/0/halt", none, 0, "", nullptr, {":FQ#"}, {{"FocuserInMotion", "0"}}},
      {"temp comp off", {}, "PUT", "focuser/0/tempcomp", {{"TempComp", "false"}}, 0, "", nullptr, {}, {}},
      {"temp comp on", {}, "PUT", "focuser/0/tempcomp", {{"TempComp", "true"}}, 1024,
       "TempCompis not supported by this focuser.", nullptr, {}, {}},
      {"temp comp yes", {}, "PUT", "focuser/0/tempcomp", {{"TempComp", "yes"}}, -400, "", nullptr, {}, {}},
      {"temp comp read", {}, "GET", "focuser/0/tempcomp", none, 0, "", false, {}, {}},
      {"temp comp available", {}, "GET", "focuser/0/tempcompavailable", none, 0, "", false, {}, {}},
      {"absolute", {}, "GET", "focuser/0/absolute", none, 0, "", true, {}, {}},
      {"temperature", {{"FocuserTemperature", "20.05"}}, "GET", "focuser/0/temperature", none, 0, "", 20.05, {}, {}},
      {"temperature not finite", {{"FocuserTemperature", "NaN"}}, "GET", "focuser/0/temperature", none, 1025,
       "Invalid value has been get in Temperature", nullptr, {}, {}},
      {"step size", {{"FocuserStepSize", "0.65"}}, "GET", "focuser/0/stepsize", none, 0, "", 0.65, {}, {}},
      {"step size missing", {{"FocuserStepSize", ""}}, "GET", "focuser/0/stepsize", none, 1025,
       "Invalid value has been get in StepSize", nullptr, {}, {}},
      {"moving ignores expiry", {{"FocuserInMotion", "0"}, {"FocuserInMotionCommandExpireTime", "99999999999999999"}},
       "GET", "focuser/0/ismoving", none, 0, "", false, {}, {}},
      {"action", {}, "PUT", "focuser/0/action", {{"Action", "Y"}, {"Parameters", "1"}}, 1024,
       "Action Yis not supported by this focuser.", nullptr, {}, {}},
  };
  Run(server, &relay, cases);

  // DeviceState leaves out a temperature that is not a finite number.
  SetFocuserSetting("FocuserTemperature", "Infinity");
  const Reply r = server.Get("/api/v1/focuser/0/devicestate");
  // The loop below looks up "Name" in each entry, which needs an array of objects.
  ASSERT_TRUE(r.Value().is_array()) << r.text;
  std::vector<std::string> names;
  for (const auto& e : r.Value()) names.push_back(e["Name"]);
  // Compares names and order together, so a Temperature entry in any place fails.
  EXPECT_EQ(names, (std::vector<std::string>{"IsMoving", "Position", "TimeStamp"}));
}

// Shows both outcomes of the readiness wait: refusal when ServerReady does not come, and success
// when it is set while the request is waiting.
TEST_F(AccessoryDevicesTest, FocuserReadinessWaitsThenRefuses) {
  AlpacaServerFixture server;
  FakeRelay relay(kFocuserCommandQueueName);
  SetFocuserSetting("FocuserMaxSteps", "20000");
  // The range check comes first and answers at once.
  Reply r = server.Put("/api/v1/focuser/0/move", {{"Position", "-5"}});
  // 1025 rather than 1031 shows that the range was checked before readiness, as ServerReady is not
  // set yet.
  EXPECT_EQ(r.ErrorNumber(), 1025);
  // Taken after the range check's request, so the measured time holds only the request that has to
  // wait.
  const auto start = std::chrono::steady_clock::now();
  r = server.Put("/api/v1/focuser/0/move", {{"Position", "100"}});
  EXPECT_EQ(r.ErrorNumber(), 1031);
  EXPECT_EQ(r.ErrorMessage(), "Focuser are disconnected when invoking Move");
  // Only a lower bound is checked, so a slow machine cannot fail the test. It proves that the
  // refusal came after a wait and not at the first look at the key.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(relay.Commands().empty());
  // A panel that comes up within the wait lets the command through.
  alpaca::DeviceDurations().readinessWaitMs = 3000;
  // The request below blocks this thread while it waits, so the key has to be set from another
  // one. It comes after 200 ms, well within the 3000 ms allowed.
  std::thread panel([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SetFocuserSetting("ServerReady", "1");
  });
  r = server.Put("/api/v1/focuser/0/commandblind", {{"Command", "FI"}, {"Raw", "false"}});
  // Joined before the checks, because destroying a thread that is still joinable ends the program.
  panel.join();
  EXPECT_EQ(r.ErrorNumber(), 0);
  EXPECT_TRUE(WaitUntil([&] { return relay.Commands() == std::vector<std::string>{":FI#"}; }));
}

// Shows that a move which cannot be sent, or cannot get the gate, fails and leaves the stored
// position as it was, while a halt still succeeds.
TEST_F(AccessoryDevicesTest, MovesWithoutARelayOrGateFailAndPredictNothing) {
  AlpacaServerFixture server;
  // These settings satisfy the readiness, range and position checks, so the missing relay is the
  // one reason left for the 1035 answers below. Five slots, for instance, make filter position 2
  // valid.
  SetFocuserSetting("ServerReady", "1");
  SetFocuserSetting("FocuserMaxSteps", "20000");
  SetFocuserSetting("FocuserPosition", "500");
  SetFocuserSetting("RotatorPosition", "0");
  SetFocuserSetting("RotatorDeltaPosition", "0");
  SetFilterWheelSetting("MaxFilterWheelPosition", "5");
  struct Expect {
    std::string path;
    FormParams form;
    int error;
  };
  const std::vector<Expect> cases = {
      {"focuser/0/move", {{"Position", "100"}}, 1035},
      {"rotator/0/moveabsolute", {{"Position", "10"}}, 1035},
      {"rotator/0/move", {{"Position", "10"}}, 1035},
      {"rotator/0/movemechanical", {{"Position", "10"}}, 1035},
      {"rotator/0/sync", {{"Position", "10"}}, 1035},
      {"filterwheel/0/position", {{"Position", "2"}}, 1035},
      {"focuser/0/halt", {}, 0},
      {"rotator/0/halt", {}, 0},
  };
  // No relay exists yet at this point. Moves, sync and the filter change report the failure with
  // 1035, while both halts answer 0.
  for (const auto& c : cases) {
    const Reply r = server.Put("/api/v1/" + c.path, c.form);
    EXPECT_EQ(r.ErrorNumber(), c.error) << c.path << " " << r.text;
  }
  // The stored values are those set at the start: a target is kept only when its command could be
  // handed over.
  EXPECT_EQ(GetFocuserSetting("FocuserPosition"), "500");
  EXPECT_EQ(GetFocuserSetting("RotatorPosition"), "0");
  EXPECT_EQ(GetFocuserSetting("RotatorDeltaPosition"), "0");
  EXPECT_EQ(GetFocuserSetting("FocuserInMotion"), "");

  // A move that cannot have the gate fails too: a rotator move holds it while the rotator moves.
  FakeRelay relay(kFocuserCommandQueueName);
  // SetUp lets moves free the gate at once; here it has to stay held after the rotator move, so
  // this must be set before that request.
  Fundamentals::Durations().moveGateReleaseMaxMs = 5000;
  EXPECT_EQ(server.Put("/api/v1/rotator/0/moveabsolute", {{"Position", "20"}}).ErrorNumber(), 0);
  // Far below the 5000 ms hold, so the focuser move gives up while the rotator still has the gate.
  Fundamentals::Durations().moveGateWaitMs = 100;
  Reply r = server.Put("/api/v1/focuser/0/move", {{"Position", "100"}});
  EXPECT_EQ(r.ErrorNumber(), 1035);
  EXPECT_EQ(r.ErrorMessage(), "Move failed: the previous focuser or rotator move has not ended.");
  EXPECT_EQ(GetFocuserSetting("FocuserPosition"), "500");
  // Halt reaches the device while the gate is held, and its stop frees the gate.
  relay.Clear();
  EXPECT_EQ(server.Put("/api/v1/rotator/0/halt", {}).ErrorNumber(), 0);
  // The relay was cleared just before, so the list holds the halt alone.
  EXPECT_EQ(relay.Commands(), std::vector<std::string>{":RQ#"});
  SetFocuserSetting("RotatorInMotionCommandExpireTime", "0");
  // Long enough to see the gate come free, yet shorter than the hold of 5000 ms. If the halt did
  // not free it, this move would normally run out of time before the hold ended.
  Fundamentals::Durations().moveGateWaitMs = 3000;
  r = server.Put("/api/v1/focuser/0/move", {{"Position", "100"}});
  EXPECT_EQ(r.ErrorNumber(), 0) << r.text;
  // The same request that left 500 in place above now stores its target.
  EXPECT_EQ(GetFocuserSetting("FocuserPosition"), "100");
}

// MaxFilterWheelPosition is a number of slots, not the highest position: 8 allows positions 0 to
// 7, and no count gives the range "0 to -1", which refuses even 0.
TEST_F(AccessoryDevicesTest, FilterWheelNamesOffsetsAndPosition) {
  AlpacaServerFixture server;
  // The filter wheel has a queue of its own, apart from the one the rotator and focuser share.
  FakeRelay relay(kFilterWheelCommandQueueName);
  const FormParams none;
  // Names count from 1 while positions count from 0, so position 7 is the slot named "8". 40000
  // does not fit a signed 16-bit number, whose limit is 32767, and answers 1280 instead of the
  // range error 1025. Unlike the focuser, the wheel does not store its target: after the move to 1
  // the stored position is still 3. While FilterWheelInMotion is "1" the position reads -1.
  const std::vector<Case> cases = {
      {"no slot count names", {}, "GET", "filterwheel/0/names", none, 0, "", nlohmann::json::array(), {}, {}},
      {"no slot count offsets", {}, "GET", "filterwheel/0/focusoffsets", none, 0, "", nlohmann::json::array(), {}, {}},
      {"no slot count move", {}, "PUT", "filterwheel/0/position", {{"Position", "0"}}, 1025,
       "Position value 0 is outside 0 to -1.", nullptr, {}, {}},
      {"eight names", {{"MaxFilterWheelPosition", "8"}}, "GET", "filterwheel/0/names", none, 0, "",
       {"1", "2", "3", "4", "5", "6", "7", "8"}, {}, {}},
      {"eight offsets", {}, "GET", "filterwheel/0/focusoffsets", none, 0, "", {0, 0, 0, 0, 0, 0, 0, 0}, {}, {}},
      {"to slot 7", {}, "PUT", "filterwheel/0/position", {{"Position", "7"}}, 0, "", nullptr, {":WM07#"}, {}},
      {"to slot 8", {}, "PUT", "filterwheel/0/position", {{"Position", "8"}}, 1025, "Position value 8 is outside 0 to 7.",
       nullptr, {}, {}},
      {"five slots", {{"MaxFilterWheelPosition", "5"}}, "PUT", "filterwheel/0/position", {{"Position", "3"}}, 0, "",
       nullptr, {":WM03#"}, {}},
      {"below 0", {}, "PUT", "filterwheel/0/position", {{"Position", "-1"}}, 1025,
       "Position value -1 is outside 0 to 4.", nullptr, {}, {}},
      {"beyond 16 bits", {}, "PUT", "filterwheel/0/position", {{"Position", "40000"}}, 1280, "", nullptr, {}, {}},
      {"not a number", {}, "PUT", "filterwheel/0/position", {{"Position", "abc"}}, -400, "", nullptr, {}, {}},
      {"five offsets", {}, "GET", "filterwheel/0/focusoffsets", none, 0, "", {0, 0, 0, 0, 0}, {}, {}},
      {"position missing", {}, "GET", "filterwheel/0/position", none, 0, "", 0, {}, {}},
      {"position", {{"FilterWheelPosition", "3"}}, "GET", "filterwheel/0/position", none, 0, "", 3, {}, {}},
      {"turning", {{"FilterWheelInMotion", "1"}}, "GET", "filterwheel/0/position", none, 0, "", -1, {}, {}},
      {"not ready still moves", {{"FilterWheelInMotion", "0"}, {"ServerReady", "0"}}, "PUT", "filterwheel/0/position",
       {{"Position", "1"}}, 0, "", nullptr, {":WM01#"}, {{"FilterWheelPosition", "3"}}},
  };
  // The last argument sends the before and after values to the filter wheel store.
  Run(server, &relay, cases, true);
  // The last row left this key at "0", so the turning state has to be set again.
  SetFilterWheelSetting("FilterWheelInMotion", "1");
  const Reply r = server.Get("/api/v1/filterwheel/0/devicestate");
  ASSERT_EQ(r.Value().size(), 2u) << r.text;
  EXPECT_EQ(r.Value()[0]["Name"], "Position");
  // A turning wheel reports -1 here too, the same as its position route does.
  EXPECT_EQ(r.Value()[0]["Value"], -1);
}

}  // namespace
}  // namespace astrovane::testing
