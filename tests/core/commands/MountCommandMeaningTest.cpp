/*
 * Pins down the table behind FindCommandMeaning, which gives a command text its reply length, its
 * predicted effect on the mount and the use made of its reply. Two lists built here hold the
 * expected values: one for commands without parameters, one for replies that are acted on. The
 * tests walk these lists and compare them with the table and with IsMove, IsSlewOrSync, IsStop and
 * FixedReplyLength. A command in the first list but not in the second must have the reply use
 * None, so a new command whose reply is acted on needs an entry in both.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/commands/DeviceCommands.h"
#include "core/commands/DomeCommands.h"
#include "core/commands/MountCommandMeaning.h"
#include "core/commands/MountCommands.h"

namespace astrovane::mountcmd {
namespace {

// Short names keep the rows below readable as columns, right ascension before declination.
constexpr auto Keep = AxisMotion::Unchanged;
constexpr auto Stops = AxisMotion::Stops;
constexpr auto Starts = AxisMotion::Starts;

// One row per command without parameters: the encoder's text, the text it must be, and what the relay
// and the Alpaca telescope must make of it when it is queued.
struct Row {
  // Kept apart from the literal text, so that a change in an encoder fails the comparison instead
  // of changing the expectation along with it.
  std::string encoded;
  const char* text;
  // Zero for the four moves, which have no reply to wait for.
  int replyLength;
  // From here on the defaults describe a command that changes nothing, so a query needs just the
  // first three values.
  AxisMotion rightAscension = Keep;
  AxisMotion declination = Keep;
  TargetUse target = TargetUse::None;
  std::optional<Direction> move = std::nullopt;
  // Three states: empty leaves tracking alone, true turns it on and false turns it off. ":ST0#"
  // therefore carries false, which is not the same as empty.
  std::optional<bool> tracking = std::nullopt;
  bool unparks = false;
};

std::vector<Row> EveryFixedCommand() {
  using D = Direction;
  using T = TargetUse;
  // The values are matched to the fields of Row by position, so a field added in the middle would
  // shift the longer rows. An empty pair of braces stands for "no value", as in the Unpark row,
  // which has to pass over move and tracking to reach unparks. North and south start the
  // declination axis, east and west the right ascension axis. A sync has a target but leaves both
  // axes unchanged, and switching tracking is not counted as axis motion either.
  return {
      {GetLocationAndStatus(), ":GLS#", 24},
      {GetTime(), ":GUT#", 19},
      {GetEquatorial(), ":GEP#", 21},
      {GetHorizontal(), ":GAC#", 19},
      {GetGuidingRates(), ":AG#", 5},
      {GetCustomTrackingRate(), ":GTR#", 6},
      {GetAltitudeLimit(), ":GAL#", 4},
      {GetMeridianTreatment(), ":GMT#", 4},
      {GetMaximumSlewRate(), ":GSR#", 2},
      {GetGuidingFilter(), ":GGF#", 1},
      {GetPecDataIntegrity(), ":GPE#", 1},
      {GetPecRecordState(), ":GPR#", 1},
      {GetParkPosition(), ":GPC#", 18},
      {GetMainboardFirmware(), ":FW1#", 13},
      {GetAxisBoardFirmware(), ":FW2#", 13},
      {CheckTargetPointing(), ":QAP#", 2},
      {devicecmd::GetDeviceInfo(), ":DeviceInfo#", 13},
      {Move(D::North), ":mn#", 0, Keep, Starts, T::None, D::North},
      {Move(D::South), ":ms#", 0, Keep, Starts, T::None, D::South},
      {Move(D::East), ":me#", 0, Starts, Keep, T::None, D::East},
      {Move(D::West), ":mw#", 0, Starts, Keep, T::None, D::West},
      {Stop(), ":Q#", 1, Stops, Stops},
      {StopRightAscension(), ":qR#", 1, Stops, Keep},
      {StopDeclination(), ":qD#", 1, Keep, Stops},
      {SlewToTarget(true), ":MS1#", 1, Starts, Starts, T::Slew},
      {SlewToTarget(false), ":MS2#", 1, Starts, Starts, T::Slew},
      {SlewToHorizontalTarget(), ":MSS#", 1, Starts, Starts, T::HorizontalSlew},
      {SyncToTarget(), ":CM#", 1, Keep, Keep, T::Sync},
      {Park(), ":MP1#", 1, Starts, Starts},
      {Unpark(), ":MP0#", 1, Keep, Keep, T::None, {}, {}, true},
      {GotoZeroPosition(), ":MH#", 1, Starts, Starts},
      {SearchZeroPosition(), ":MSH#", 1, Starts, Starts},
      {SetZeroPosition(), ":SZP#", 1},
      {ConfirmZeroPositionCorrection(), ":SZC#", 1},
      {CalibrateRightAscensionEncoder(), ":ECP1#", 1, Starts, Keep},
      {CalibrateDeclinationEncoder(), ":ECP2#", 1, Keep, Starts},
      {SetTracking(true), ":ST1#", 1, Keep, Keep, T::None, {}, true},
      {SetTracking(false), ":ST0#", 1, Keep, Keep, T::None, {}, false},
      {SetDaylightSaving(true), ":SDS1#", 1},
      {SetDaylightSaving(false), ":SDS0#", 1},
      {SetHemisphere(true), ":SHE1#", 1},
      {SetHemisphere(false), ":SHE0#", 1},
      {SetGuidingFilter(true), ":SGF1#", 1},
      {SetGuidingFilter(false), ":SGF0#", 1},
      {SetPecRecording(true), ":SPR1#", 1},
      {SetPecRecording(false), ":SPR0#", 1},
      {SetPecPlayback(true), ":SPP1#", 1},
      {SetPecPlayback(false), ":SPP0#", 1},
      {ResetAllSettings(), ":RAS#", 1},
      {SwitchMountMode(), ":SOM#", 1},
      {ClearPointingModel(), ":SMM+000000099#", 1},
  };
}

TEST(MountCommandMeaning, EveryFixedCommandMeansWhatItsTextSays) {
  std::set<std::string> texts;
  for (const Row& row : EveryFixedCommand()) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.encoded, row.text);
    // insert reports false for a text already present, which catches a row copied without changing
    // its command.
    EXPECT_TRUE(texts.insert(row.encoded).second) << "two rows for one text";
    const CommandMeaning* m = FindCommandMeaning(row.encoded);
    // A missing entry ends the whole test here, since the lines below read through the pointer.
    // The trace set above names the command concerned.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->replyLength, row.replyLength);
    EXPECT_EQ(m->rightAscension, row.rightAscension);
    EXPECT_EQ(m->declination, row.declination);
    EXPECT_EQ(m->target, row.target);
    EXPECT_EQ(m->move, row.move);
    EXPECT_EQ(m->tracking, row.tracking);
    EXPECT_EQ(m->unparks, row.unparks);
    EXPECT_EQ(IsMove(row.encoded), row.move.has_value());
    // Decided by the target and not by motion: ":CM#" moves no axis yet counts, while ":MP1#"
    // starts both axes and does not.
    EXPECT_EQ(IsSlewOrSync(row.encoded), row.target != TargetUse::None);
    // The stops go out ahead of anything the relay holds back.
    const bool stop = row.text == std::string_view(":Q#") || row.text == std::string_view(":qR#") ||
                      row.text == std::string_view(":qD#");
    EXPECT_EQ(IsStop(row.encoded), stop);
  }
}

// What the relay does with each reply; every other command of the table has its reply handed back only.
struct Handling {
  std::string text;
  ReplyUse reply;
  // Set for replies with the use Status, where it names the value the reply updates. The other
  // uses leave it at None.
  StatusField field = StatusField::None;
  // Stays at -1 except for the pointing model queries, which share one field and are told apart by
  // this index.
  int termIndex = -1;
};

std::vector<Handling> EveryHandledReply() {
  using F = StatusField;
  using R = ReplyUse;
  std::vector<Handling> rows = {
      {":AG#", R::Status, F::GuidingRates},         {":GTR#", R::Status, F::CustomTrackingRate},
      {":GAL#", R::Status, F::AltitudeLimit},       {":GMT#", R::Status, F::MeridianTreatment},
      {":GSR#", R::Status, F::MaximumSlewRate},     {":GGF#", R::Status, F::GuidingFilter},
      {":GPE#", R::Status, F::PecDataIntegrity},    {":GPR#", R::Status, F::PecRecordState},
      {":GPC#", R::Status, F::ParkPosition},        {":QAP#", R::Status, F::PointingCheck},
      {":FW1#", R::MainboardFirmware},              {":FW2#", R::AxisBoardFirmware},
      {":FW3#", R::DomeFirmware},                   {":MP1#", R::ParkResult},
      {":MS1#", R::TargetResult},                   {":MS2#", R::TargetResult},
      {":MSS#", R::TargetResult},                   {":CM#", R::TargetResult},
      {":mn#", R::MoveStarted},                     {":ms#", R::MoveStarted},
      {":me#", R::MoveStarted},                     {":mw#", R::MoveStarted},
      {":Q#", R::StopResult},                       {":qR#", R::StopResult},
      {":qD#", R::StopResult},                      {":DeviceInfo#", R::Identification},
  };
  // The terms run from 0 to 12, giving ":GMM00#" to ":GMM12#". Generating the rows ties each text
  // to its own index.
  for (int i = 0; i < 13; ++i) {
    rows.push_back({GetPointingModelTerm(i), R::Status, F::PointingModelTerm, i});
  }
  return rows;
}

TEST(MountCommandMeaning, EachReplyIsHandledAsTheTableNamesIt) {
  // Collects the texts checked in the first loop, so that the second loop can demand None from the
  // remaining fixed commands, for example ":GLS#" and ":GUT#".
  std::set<std::string> handled;
  for (const Handling& h : EveryHandledReply()) {
    SCOPED_TRACE(h.text);
    handled.insert(h.text);
    const CommandMeaning* m = FindCommandMeaning(h.text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->reply, h.reply);
    EXPECT_EQ(m->field, h.field);
    EXPECT_EQ(m->termIndex, h.termIndex);
  }
  for (const Row& row : EveryFixedCommand()) {
    if (handled.count(row.encoded)) continue;
    EXPECT_EQ(FindCommandMeaning(row.encoded)->reply, ReplyUse::None) << row.text;
  }
  // The term queries and the dome's firmware query are in the table for their replies alone.
  EXPECT_EQ(GetPointingModelTerm(7), ":GMM07#");
  EXPECT_EQ(FindCommandMeaning(":GMM07#")->replyLength, kPointingModelTermReplyLength);
  EXPECT_EQ(FindCommandMeaning(domecmd::GetFirmware())->replyLength, domecmd::kFirmwareReplyLength);
  // Near misses that a loose number parser might accept: one digit instead of two, 13 just past
  // the last term, and signs that fill the two places as "07" does. A text may still be found
  // under another meaning, but not as a pointing model term.
  for (const char* text : {":GMM7#", ":GMM13#", ":GMM+7#", ":GMM-1#", ":GMT#x"}) {
    const CommandMeaning* m = FindCommandMeaning(text);
    EXPECT_TRUE(m == nullptr || m->field != StatusField::PointingModelTerm) << text;
  }
}

TEST(MountCommandMeaning, NamedReplyLengthsAgreeWithTheTable) {
  // The named constants and the table state the same lengths separately, and this keeps the two
  // from drifting apart. One move stands for all four directions here, as the lengths of the
  // others are checked with the fixed commands.
  const std::pair<std::string, int> named[] = {
      {GetLocationAndStatus(), kLocationAndStatusReplyLength}, {GetTime(), kTimeReplyLength},
      {GetEquatorial(), kEquatorialReplyLength},               {GetHorizontal(), kHorizontalReplyLength},
      {GetGuidingRates(), kGuidingRatesReplyLength},           {GetCustomTrackingRate(), kCustomTrackingRateReplyLength},
      {GetAltitudeLimit(), kAltitudeLimitReplyLength},         {GetMeridianTreatment(), kMeridianTreatmentReplyLength},
      {GetMaximumSlewRate(), kMaximumSlewRateReplyLength},     {GetGuidingFilter(), kGuidingFilterReplyLength},
      {GetPecDataIntegrity(), kPecDataReplyLength},            {GetPecRecordState(), kPecRecordStateReplyLength},
      {GetParkPosition(), kParkPositionReplyLength},           {GetMainboardFirmware(), kFirmwareReplyLength},
      {CheckTargetPointing(), kPointingCheckReplyLength},      {Move(Direction::East), kMoveReplyLength},
      {Stop(), kAcceptedReplyLength},                          {devicecmd::GetDeviceInfo(), devicecmd::kDeviceInfoReplyLength},
  };
  for (const auto& [text, length] : named) {
    const CommandMeaning* m = FindCommandMeaning(text);
    ASSERT_NE(m, nullptr) << text;
    EXPECT_EQ(m->replyLength, length) << text;
  }
}

// The windows queue a fixed command without its length: the table gives it, and a command with
// parameters, which has no row, is refused rather than sent with a guessed length.
TEST(MountCommandMeaning, FixedReplyLengthsComeFromTheTable) {
  for (const Row& row : EveryFixedCommand()) EXPECT_EQ(FixedReplyLength(row.encoded), row.replyLength) << row.text;
  // Runs over the named count, so every index below it must have an entry. If the count grew
  // without the table, the lookup would throw and fail the test.
  for (int index = 0; index < kPointingModelTermCount; ++index)
    EXPECT_EQ(FixedReplyLength(GetPointingModelTerm(index)), kPointingModelTermReplyLength) << index;
  EXPECT_EQ(FixedReplyLength(domecmd::GetFirmware()), domecmd::kFirmwareReplyLength);
  // The last two texts are wrapped in std::string because the list needs a single element type.
  // ":Q" is refused although ":Q#" is a fixed command, so a text lacking its end mark does not get
  // the length of the complete one.
  for (const std::string& text : {SetCenteringRate(3), SetTrackingRate(1), SetTargetRightAscension(0),
                                  SetParkAzimuth(0), std::string(":Q"), std::string()})
    EXPECT_THROW(FixedReplyLength(text), std::invalid_argument) << text;
}

TEST(MountCommandMeaning, CommandsWithParametersAndForeignTextsMeanNothingHere) {
  // No prediction may come from these: the queue and the telescope leave the status alone. The term
  // queries and ":FW3#" have a meaning for their replies only.
  const std::string none[] = {
      SetTargetRightAscension(0),  SetTargetDeclination(-100),  SetTargetAzimuth(5),
      SetTargetAltitude(5),        SetCenteringRate(9),         SetTrackingRate(1),
      SetCustomTrackingRate(123),  SetTime(0),                  SetUtcOffset(-60),
      SetLongitude(1),             SetLatitude(-1),             SetGuidingRates(50, 50),
      SetAltitudeLimit(-5),        SetMeridianTreatment(10),    SetMaximumSlewRate(8),
      SetParkAzimuth(0),           SetParkAltitude(0),          GetPointingModelTerm(3),
      PulseGuide(350, true),       CalibrationGuide(Direction::North, "0100"),
      "",                          ":Q",                        "Q#",
      ":q#",                       ":st1#",                     ":DW#",
      ":FW3#",                     ":MS1# ",                    ":deviceinfo#",
  };
  // Texts are matched exactly. Lower case as in ":q#", a missing colon or end mark, and the space
  // after ":MS1#" each make a known command unknown. A pulse guide is listed too: it carries
  // parameters, so no motion is predicted from it.
  for (const std::string& text : none) {
    if (const CommandMeaning* m = FindCommandMeaning(text)) {
      // Only these two texts may be found at all; any other hit is a failure even if its entry
      // predicts nothing.
      EXPECT_TRUE(text == GetPointingModelTerm(3) || text == ":FW3#") << text;
      EXPECT_FALSE(m->ChangesMotion() || m->move || m->tracking || m->unparks || m->target != TargetUse::None)
          << text;
    }
    // Checked outside the branch above, so the three helpers must also answer false for texts that
    // have no entry, the empty one included.
    EXPECT_FALSE(IsMove(text)) << text;
    EXPECT_FALSE(IsSlewOrSync(text)) << text;
    EXPECT_FALSE(IsStop(text)) << text;
  }
}

TEST(MountCommandMeaning, OnlyTheAltAzSlewLeavesTheTelescopeWatchRunning) {
  // The telescope ends its alt-az slew watch for every motion command except the alt-az slew itself.
  std::vector<std::string> keepsWatch;
  for (const Row& row : EveryFixedCommand()) {
    const CommandMeaning* m = FindCommandMeaning(row.encoded);
    // Both conditions are needed to express the rule: the command must set an axis in motion or
    // stop it, and its target must be the alt-az one. ":MS1#" meets the first but has the target
    // Slew, so it is left out.
    if (m->ChangesMotion() && m->target == TargetUse::HorizontalSlew) keepsWatch.push_back(row.encoded);
  }
  // Comparing the whole list fails both when the alt-az slew is missing and when a second command
  // joins it.
  EXPECT_EQ(keepsWatch, std::vector<std::string>{":MSS#"});
}

}  // namespace
}  // namespace astrovane::mountcmd
