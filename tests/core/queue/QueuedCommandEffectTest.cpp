/*
 * Checks the status that is written to the settings as soon as a command is queued, ahead of any
 * answer from the device. ApplyQueuedCommandEffect picks the keys from the queue, the sender and
 * the exact command text, and gives each key it writes a companion expiry time. Two table tests
 * call it directly, and the last test goes through the real queue to check the order of callback
 * and effect. The stores are shared by the cases, so each case blanks its keys first.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/queue/IpcCommandQueue.h"
#include "core/queue/QueuedCommandEffect.h"

namespace astrovane {
namespace {

using Keys = std::map<std::string, std::string>;
using S = CommandSender;

// Opens the stores before each test and hides which of the two stores, the general or the focuser
// one, a key belongs to.
class QueuedCommandEffect : public ::testing::Test {
 protected:
  void SetUp() override { Fundamentals::OpenStores(); }

  static void Write(bool focuser, const Keys& keys) {
    for (const auto& [k, v] : keys) {
      if (focuser)
        Fundamentals::SetFocuserSetting(k, v);
      else
        Fundamentals::SetSetting(k, v);
    }
  }
  static std::string Read(bool focuser, const std::string& key) {
    return focuser ? Fundamentals::GetFocuserSetting(key) : Fundamentals::GetSetting(key);
  }
};

// The keys blanked before each mount case. A status key must be listed together with its
// companion, because the checks look for the name with CommandExpireTime appended, and a time left
// by an earlier case would look like a new prediction.
const std::vector<std::string> kMountKeys = {"MountSlewing", "MountSlewingCommandExpireTime", "MountTracking",
                                             "MountTrackingCommandExpireTime", "MountParked",
                                             "MountParkedCommandExpireTime"};
const std::vector<std::string> kFocuserKeys = {"FocuserInMotion", "FocuserInMotionCommandExpireTime",
                                               "RotatorInMotion", "RotatorInMotionCommandExpireTime",
                                               "RotatorReversed", "RotatorReversedCommandExpireTime"};

// Runs each case from blank keys plus its own starting values, then compares every status key, so
// a prediction that touches a wrong key fails as well.
TEST_F(QueuedCommandEffect, EachSenderPredictsWhatItsCommandWillDo) {
  struct Case {
    const char* queue;
    S sender;
    const char* command;
    Keys before;
    Keys after;  // the keys that change; each written one also has its companion time
  };
  const char* mount = kMountCommandQueueName;
  const char* focuser = kFocuserCommandQueueName;
  // MountSlewing holds one digit per axis. The east command sets the first digit and the north and
  // south commands the second, so :ms# turns 10 into 11, and :qR# clears the first digit, giving
  // 01 from 11. Commands that move both axes or stop both replace the whole value, which is why
  // :MSS# works even from x.
  const Case cases[] = {
      // The mount: the same meaning for the windows and the telescope.
      {mount, S::Program, ":ms#", {{"MountSlewing", "10"}}, {{"MountSlewing", "11"}}},
      {mount, S::Telescope, ":ms#", {{"MountSlewing", "10"}}, {{"MountSlewing", "11"}}},
      {mount, S::Program, ":qR#", {{"MountSlewing", "11"}}, {{"MountSlewing", "01"}}},
      {mount, S::Telescope, ":Q#", {{"MountSlewing", "11"}}, {{"MountSlewing", "00"}}},
      {mount, S::Program, ":MSS#", {{"MountSlewing", "x"}}, {{"MountSlewing", "11"}}},
      {mount, S::Telescope, ":MP1#", {{"MountSlewing", ""}}, {{"MountSlewing", "11"}}},
      {mount, S::Program, ":ST1#", {{"MountTracking", "0"}}, {{"MountTracking", "1"}}},
      {mount, S::Telescope, ":ST0#", {{"MountTracking", "1"}}, {{"MountTracking", "0"}}},
      {mount, S::Telescope, ":MP0#", {{"MountParked", "1"}}, {{"MountParked", "0"}}},
      // Keeping an axis of a malformed value: the windows build on "00", the telescope writes nothing.
      {mount, S::Program, ":me#", {{"MountSlewing", "1"}}, {{"MountSlewing", "10"}}},
      {mount, S::Telescope, ":me#", {{"MountSlewing", "1"}}, {}},
      {mount, S::Telescope, ":qD#", {{"MountSlewing", ""}}, {}},
      // Queries, unknown texts, an unnamed sender and another queue predict nothing.
      {mount, S::Program, ":GLS#", {{"MountSlewing", "00"}}, {}},
      {mount, S::Telescope, ":RQ#", {{"MountSlewing", "00"}}, {}},
      {mount, S::Unnamed, ":ST1#", {{"MountTracking", "0"}}, {}},
      {kFilterWheelCommandQueueName, S::Program, ":ST1#", {{"MountTracking", "0"}}, {}},
      {focuser, S::Program, ":ST1#", {{"MountTracking", "0"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from sender " + std::to_string(static_cast<int>(c.sender)));
    for (const auto& key : kMountKeys) Fundamentals::SetSetting(key, "");
    Write(false, c.before);
    // Only the settings show the result of this call, so the checks below read the keys back.
    ApplyQueuedCommandEffect(c.queue, c.sender, c.command);
    for (const auto& key : kMountKeys) {
      // Companion times are checked together with their status key further down, so they are
      // skipped here.
      if (key.find("CommandExpireTime") != std::string::npos) continue;
      const auto changed = c.after.find(key);
      const auto kept = c.before.find(key);
      // A key listed under after must have its new value, any other key its starting value, or
      // blank if it had none. For :me# from the telescope with 1 stored, after is empty, so the 1
      // must still be there.
      const std::string expected = changed != c.after.end() ? changed->second
                                   : kept != c.before.end() ? kept->second
                                                            : "";
      EXPECT_EQ(Read(false, key), expected) << key;
      // The time was blanked before the case, so a text here means this command wrote it. Its
      // presence is compared, not its value.
      EXPECT_EQ(!Read(false, key + "CommandExpireTime").empty(), changed != c.after.end()) << key;
    }
  }
}

// The focuser and the rotator share one queue, so the sender decides which predictions count: a
// focuser request can't change the rotator's keys or the other way round, while the program's
// commands affect both.
TEST_F(QueuedCommandEffect, AnAlpacaDevicePredictsItsOwnDeviceAndTheProgramBoth) {
  struct Case {
    S sender;
    const char* command;
    Keys after;
  };
  // The digit of the reverse command is the opposite of the stored value: :RR0# stores 1 and :RR1#
  // stores 0. Moves match by full length, so :FM+ needs six digits and :RM nine. One digit less
  // and nothing is written.
  const Case cases[] = {
      {S::Program, ":FM+000100#", {{"FocuserInMotion", "1"}}},
      {S::Focuser, ":FM-000100#", {{"FocuserInMotion", "1"}}},
      {S::Focuser, ":FQ#", {{"FocuserInMotion", "0"}}},
      {S::Rotator, ":FM+000100#", {}},
      {S::Program, ":RM032400000#", {{"RotatorInMotion", "1"}}},
      {S::Rotator, ":RM032400000#", {{"RotatorInMotion", "1"}}},
      {S::Rotator, ":RQ#", {{"RotatorInMotion", "0"}}},
      {S::Program, ":RQ#", {{"RotatorInMotion", "0"}}},
      {S::Focuser, ":RQ#", {}},
      {S::Program, ":RR0#", {{"RotatorReversed", "1"}}},
      {S::Rotator, ":RR1#", {{"RotatorReversed", "0"}}},
      {S::Focuser, ":RR0#", {}},
      // Only the exact frames count: a move of another length, a size or a zero command predicts nothing.
      {S::Program, ":FM+00100#", {}},
      {S::Rotator, ":RM03240000#", {}},
      {S::Program, ":RS20#", {}},
      {S::Program, ":FZ#", {}},
      {S::Unnamed, ":FQ#", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from sender " + std::to_string(static_cast<int>(c.sender)));
    for (const auto& key : kFocuserKeys) Fundamentals::SetFocuserSetting(key, "");
    ApplyQueuedCommandEffect(kFocuserCommandQueueName, c.sender, c.command);
    for (const auto& key : kFocuserKeys) {
      if (key.find("CommandExpireTime") != std::string::npos) continue;
      const auto changed = c.after.find(key);
      // The keys start blank, so a blank here means the command left them alone.
      EXPECT_EQ(Read(true, key), changed != c.after.end() ? changed->second : "") << key;
      EXPECT_EQ(!Read(true, key + "CommandExpireTime").empty(), changed != c.after.end()) << key;
    }
  }
}

// The queue writes the effect for both ways in: a command of the windows as the program's, a request
// as its sender's, after the sender's own callback and before the owner is woken.
TEST_F(QueuedCommandEffect, TheQueueWritesItForWindowsAndRequestsBeforeTheOwnerWakes) {
  // Constructing the queue makes it reachable by its name, which TrySendByName relies on below.
  IpcCommandQueue queue(kMountCommandQueueName);
  // The malformed value 1 tells the senders apart. The program builds on 00 and gets 10 from :me#,
  // whereas the telescope would leave the 1 unchanged.
  Fundamentals::SetSetting("MountSlewing", "1");
  ASSERT_TRUE(queue.Enqueue(":me#", 0));
  EXPECT_EQ(Fundamentals::GetSetting("MountSlewing"), "10");
  // Enqueue adds no permit, so the count of 1 after the request below comes from that request
  // alone.
  EXPECT_EQ(queue.Semaphore()->Count(), 0);

  Fundamentals::SetSetting("MountSlewing", "1");
  std::vector<std::string> seen;
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(
      kMountCommandQueueName, ":mn#", 0,
      [&](const std::string&) {
        // The callback still reads 1, so the effect hasn't been written yet. It then stores 10,
        // and :mn# builds on that to give 11. If the effect came first, the telescope would write
        // nothing for the malformed 1 and the value would end as 10.
        seen.push_back("callback " + Fundamentals::GetSetting("MountSlewing"));
        Fundamentals::SetSetting("MountSlewing", "10");
      },
      3000, reply, S::Telescope));
  EXPECT_EQ(seen, std::vector<std::string>{"callback 1"});
  EXPECT_EQ(Fundamentals::GetSetting("MountSlewing"), "11");
  EXPECT_EQ(queue.Semaphore()->Count(), 1);

  // Refused commands predict nothing.
  Fundamentals::SetSetting("MountTracking", "0");
  // The argument -1 makes both ways in refuse the command, and MountTracking must then keep its 0.
  EXPECT_FALSE(queue.Enqueue(":ST1#", -1));
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kMountCommandQueueName, ":ST1#", -1, nullptr, 0, reply,
                                                    S::Telescope));
  EXPECT_EQ(Fundamentals::GetSetting("MountTracking"), "0");
}

}  // namespace
}  // namespace astrovane
