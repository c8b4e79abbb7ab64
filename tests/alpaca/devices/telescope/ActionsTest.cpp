/*
 * Checks how the telescope's action and raw command requests become framed device commands, and
 * when they are refused. Tables of requests name the expected error, value or message, and the
 * exact commands that should reach the mount; RunCases works through them. Two tests use a ready
 * mount side, one restarts the server with the readiness key at "0", and the last starts the
 * server without a relay. Together they fix the order of the checks: missing form fields,
 * readiness, then the form of the command, then the queue.
 */
#include "alpaca/server/AlpacaLog.h"
#include "tests/alpaca/devices/telescope/TelescopeTestSupport.h"

namespace astrovane::testing {
namespace {

using Actions = TelescopeTest;

TEST_F(Actions, CalibrationActionsPassTheirParametersInOneCommand) {
  StartAll();
  // Read back by the second row: after ForceTargetSet the target declination is answered from this
  // key, with no command sent to the mount.
  Fundamentals::SetSetting("MountTargetDeclination", "33.25");
  // The limit of 64 counts the whole frame: ":ZGS" (4) plus 60 digits plus "#" makes 65 and is
  // refused, while the last row's 59 digits make exactly 64 and pass.
  const std::string tooLong(60, '1');
  // The letters after ":ZG" are not those of the directions: CalN sends E, CalS sends C, CalE
  // sends S and CalW sends Q. Parameters go through as text, so "0100" keeps its leading zero and
  // an empty text is allowed. Action names are matched by case, which is why "calN" is unknown.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "action", {{"Action", "ForceTargetSet"}, {"Parameters", "x"}}, 0, "\"\"", {}},
      {"GET", "targetdeclination", {}, 0, "33.25", {}},
      {"PUT", "action", {{"Action", "CalN"}, {"Parameters", "0100"}}, 0, "\"1\"", {":ZGE0100#"}},
      {"PUT", "action", {{"Action", "CalS"}, {"Parameters", "5"}}, 0, "\"1\"", {":ZGC5#"}},
      {"PUT", "action", {{"Action", "CalE"}, {"Parameters", "12"}}, 0, "\"1\"", {":ZGS12#"}},
      {"PUT", "action", {{"Action", "CalW"}, {"Parameters", ""}}, 0, "\"1\"", {":ZGQ#"}},
      {"PUT", "action", {{"Action", "calN"}, {"Parameters", "1"}}, 1024, "Action calN is not supported by this mount.",
       {}},
      {"PUT", "action", {{"Action", "Park"}, {"Parameters", ""}}, 1024, "Action Park is not supported by this mount.",
       {}},
      // One command only: no framing characters, no control bytes, at most 64 characters in all.
      {"PUT", "action", {{"Action", "CalN"}, {"Parameters", "1#:MS1"}}, 1025,
       "Action CalN refused: the parameters must be printable ASCII without \":\" or \"#\", the command at most "
       "64 characters.",
       {}},
      {"PUT", "action", {{"Action", "CalS"}, {"Parameters", "1\r"}}, 1025,
       "Action CalS refused: the parameters must be printable ASCII without \":\" or \"#\", the command at most "
       "64 characters.",
       {}},
      {"PUT", "action", {{"Action", "CalE"}, {"Parameters", tooLong}}, 1025,
       "Action CalE refused: the parameters must be printable ASCII without \":\" or \"#\", the command at most "
       "64 characters.",
       {}},
      {"PUT", "action", {{"Action", "CalE"}, {"Parameters", tooLong.substr(0, 59)}}, 0, "\"1\"",
       {":ZGS" + tooLong.substr(0, 59) + "#"}},
  };
  RunCases(cases);
  // Compared as text, so the order of the names counts as well.
  EXPECT_EQ(Get("supportedactions").Value().dump(), R"(["ForceTargetSet","CalN","CalS","CalE","CalW"])");
  // Missing "Parameters" is a bad request before the action is looked at.
  EXPECT_EQ(Put("action", {{"Action", "Nothing"}}).status, 400);

  // The Cal actions run whatever the readiness and the park state say.
  Fundamentals::SetSetting("AstrovaneReady", "0");
  ASSERT_EQ(Put("connected", {{"Connected", "true"}}).ErrorNumber(), 0);  // refreshes the cached flag
  ASSERT_EQ(Put("park").ErrorNumber(), 0);
  Commands(1);
  // The same request as in the first table, with the same result expected although the mount is
  // now parked and not ready.
  const std::vector<TelescopeCase> parked = {
      {"PUT", "action", {{"Action", "CalS"}, {"Parameters", "5"}}, 0, "\"1\"", {":ZGC5#"}},
  };
  RunCases(parked);
}

TEST_F(Actions, RawCommandsAreOneFramedCommandOfPrintableAscii) {
  StartAll();
  // With Raw "false" the adapter adds the ":" and "#" itself, so neither may occur in the text.
  // With Raw "true" the caller must supply exactly one frame, hence the second message. Both begin
  // with a blank because the name of the method is put in front.
  const std::string refusedBody =
      " refused: the command must be one device command of at most 64 printable ASCII characters without \":\" or "
      "\"#\".";
  const std::string refusedFrame =
      " refused: the command must be one device command of at most 64 printable ASCII characters framed as \":...#\".";
  // An unknown command such as XYZ is still sent and yields false without an error, whereas a
  // badly formed one is refused with 1025 and never sent. An empty command is a third case: 1035
  // and nothing sent. In "GL\x01S" the escape ends before the S because S is no hex digit; a
  // letter from A to F there would become part of it.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "commandblind", {{"Command", "MS1"}, {"Raw", "false"}}, 0, "", {":MS1#"}},
      {"PUT", "abortslew", {}, 0, "", {":Q#"}},
      {"PUT", "commandbool", {{"Command", "MS1"}, {"Raw", "false"}}, 0, "true", {":MS1#"}},
      {"PUT", "commandbool", {{"Command", ":Q#"}, {"Raw", "true"}}, 0, "true", {":Q#"}},
      {"PUT", "commandstring", {{"Command", "GGF"}, {"Raw", "false"}}, 0, "\"1\"", {":GGF#"}},
      {"PUT", "commandbool", {{"Command", "XYZ"}, {"Raw", "false"}}, 0, "false", {":XYZ#"}},
      {"PUT", "commandblind", {{"Command", ""}, {"Raw", "false"}}, 1035, "CommandBlind failed.", {}},
      {"PUT", "commandbool", {{"Command", "MS1#:Q"}, {"Raw", "false"}}, 1025, "CommandBool" + refusedBody, {}},
      {"PUT", "commandblind", {{"Command", ":MS1#:Q#"}, {"Raw", "true"}}, 1025, "CommandBlind" + refusedFrame, {}},
      {"PUT", "commandblind", {{"Command", "MS1"}, {"Raw", "true"}}, 1025, "CommandBlind" + refusedFrame, {}},
      {"PUT", "commandstring", {{"Command", "GL\x01S"}, {"Raw", "false"}}, 1025, "CommandString" + refusedBody, {}},
      {"PUT", "commandstring", {{"Command", std::string(65, 'A')}, {"Raw", "false"}}, 1025,
       "CommandString" + refusedBody, {}},
  };
  RunCases(cases);
  // The queued-command callback predicts what the raw command does.
  ASSERT_EQ(Put("commandblind", {{"Command", "Q"}, {"Raw", "false"}}).ErrorNumber(), 0);
  // Q comes first to bring the key to "00", so the "11" below can only come from MS1. The key is
  // read directly after the reply, without waiting for a report from the mount.
  EXPECT_EQ(Key("MountSlewing"), "00");
  ASSERT_EQ(Put("commandblind", {{"Command", "MS1"}, {"Raw", "false"}}).ErrorNumber(), 0);
  EXPECT_EQ(Key("MountSlewing"), "11");
  // "Raw" is required.
  EXPECT_EQ(Put("commandblind", {{"Command", "MS1"}}).status, 400);
  Commands(2);
}

TEST_F(Actions, RawCommandsNeedTheMountSideFirst) {
  StartAll();
  // Has to be written before the new server starts, since an adapter that once saw the mount side
  // ready keeps that in its cached flag.
  Fundamentals::SetSetting("AstrovaneReady", "0");
  // A fresh adapter has never seen the mount side ready.
  server_.reset();
  StartServer();
  // The empty command gives 1031 here but 1035 on a ready mount, so readiness is checked before
  // the text. The refusal of devicestate names UTCDate, the member whose check fails while the
  // state is collected.
  const std::vector<TelescopeCase> cases = {
      {"PUT", "commandblind", {{"Command", ""}, {"Raw", "false"}}, 1031,
       "Mount are disconnected when invoking CommandBlind", {}},
      {"PUT", "commandbool", {{"Command", "GLS"}, {"Raw", "false"}}, 1031,
       "Mount are disconnected when invoking CommandBool", {}},
      {"GET", "utcdate", {}, 1031, "Mount are disconnected when invoking UTCDate", {}},
      {"GET", "devicestate", {}, 1031, "Mount are disconnected when invoking UTCDate", {}},
      {"PUT", "utcdate", {{"UTCDate", "2025-01-01T00:00:00Z"}}, 1031, "Mount are disconnected when invoking UTCDate",
       {}},
      // Everything else still answers.
      {"GET", "tracking", {}, 0, "true", {}},
      {"GET", "slewing", {}, 0, "false", {}},
      {"GET", "siderealtime", {}, 0, "", {}},
  };
  RunCases(cases);
}

TEST_F(Actions, WithoutTheMountSideEveryCommandFailsAtOnce) {
  // No relay: nobody has registered the mount queue.
  Fundamentals::SetSetting("MountTracking", "1");
  // Tracking on and not parked, so that the requests below are not turned down for the state of
  // the mount before they get to the queue.
  Fundamentals::SetSetting("MountParked", "0");
  // Were anything queued, each request would wait this long for its reply: the test would hang.
  AlpacaQueueTimeoutMs() = 3600000;
  StartServer();
  // The values are ordinary ones, so the error expected is the 1035 of a failed command and not
  // the 1025 of a refused value.
  const std::vector<std::pair<std::string, FormParams>> failing = {
      {"abortslew", {}},
      {"tracking", {{"Tracking", "false"}}},
      {"sitelatitude", {{"SiteLatitude", "10"}}},
      {"moveaxis", {{"Axis", "0"}, {"Rate", "0"}}},
      {"unpark", {}},
  };
  for (const auto& [member, form] : failing) {
    const auto r = Put(member, form);
    EXPECT_EQ(r.ErrorNumber(), 1035) << member << " " << r.text;
  }
  // These three are checked by their value: an empty text or false takes the place of the "1" or
  // true that an answered command gives.
  EXPECT_EQ(Put("action", {{"Action", "CalE"}, {"Parameters", "1"}}).Value(), "");
  EXPECT_EQ(Put("commandbool", {{"Command", "GLS"}, {"Raw", "false"}}).Value(), false);
  EXPECT_EQ(Put("commandstring", {{"Command", "GLS"}, {"Raw", "false"}}).Value(), "");
}

}  // namespace
}  // namespace astrovane::testing
