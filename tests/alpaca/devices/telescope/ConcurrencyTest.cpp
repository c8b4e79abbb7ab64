/*
 * Puts one simulated mount under load from many threads and judges it by totals and by the state
 * left at the end, because the order in which the threads' requests arrive is not fixed. One test
 * mixes reads, connection changes and a raw command, the other starts and stops both axes. Each
 * thread sends its own requests one after another, and the totals are checked only after get() has
 * joined every thread.
 */
#include <future>
#include <set>

#include "tests/alpaca/devices/telescope/TelescopeTestSupport.h"

namespace astrovane::testing {
namespace {

using ManyClients = TelescopeTest;

TEST_F(ManyClients, EveryRequestIsAnsweredAndEveryCommandReachesTheMountOnce) {
  StartAll();
  constexpr int kClients = 16;
  constexpr int kRounds = 8;
  std::vector<std::future<std::vector<Reply>>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::async(std::launch::async, [this, i] {
      std::vector<Reply> replies;
      for (int round = 0; round < kRounds; ++round) {
        replies.push_back(Get("rightascension"));
        replies.push_back(Get("devicestate"));
        // Neighbouring clients send opposite values in the same round, so connects and disconnects
        // compete: in round 0 client 0 sends false and client 1 sends true.
        replies.push_back(Put("connected", {{"Connected", (i + round) % 2 ? "true" : "false"}}));
        replies.push_back(Put("commandstring", {{"Command", "GGF"}, {"Raw", "false"}}));
        replies.push_back(Put("targetdeclination", {{"TargetDeclination", std::to_string(i)}}));
        replies.push_back(Get("slewing"));
      }
      return replies;
    }));
  }
  // A set drops duplicates, so its size matches the 16 * 8 * 6 = 768 replies only if no two share
  // an ID. A reply without the field counts as 0.
  std::set<std::uint32_t> transactions;
  int answered = 0;
  for (auto& client : clients) {
    for (const auto& r : client.get()) {
      ++answered;
      EXPECT_EQ(r.status, 200) << r.text;
      EXPECT_EQ(r.ErrorNumber(), 0) << r.text;
      transactions.insert(r.body.value("ServerTransactionID", 0u));
    }
  }
  EXPECT_EQ(answered, kClients * kRounds * 6);
  EXPECT_EQ(transactions.size(), static_cast<std::size_t>(answered));
  // One command per request, each answered by the mount.
  EXPECT_EQ(sim_->CountReceived(":GGF#"), kClients * kRounds);
  // However the clients raced, this adapter counts as at most one client.
  ASSERT_EQ(Put("connected", {{"Connected", "true"}}).ErrorNumber(), 0);
  EXPECT_EQ(Key("ASCOMConnections"), "1");
  ASSERT_EQ(Put("disconnect").ErrorNumber(), 0);
  EXPECT_EQ(Key("ASCOMConnections"), "0");
}

TEST_F(ManyClients, ConcurrentMovesAndStopsLeaveAConsistentMount) {
  StartAll();
  std::vector<std::future<void>> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::async(std::launch::async, [this, i] {
      const std::string axis = std::to_string(i % 2);
      for (int round = 0; round < 5; ++round) {
        const auto move = Put("moveaxis", {{"Axis", axis}, {"Rate", "0.03333333333333333"}});
        EXPECT_EQ(move.ErrorNumber(), 0) << move.text;
        const auto stop = Put("moveaxis", {{"Axis", axis}, {"Rate", "0"}});
        EXPECT_EQ(stop.ErrorNumber(), 0) << stop.text;
      }
    }));
  }
  for (auto& c : clients) c.get();
  ASSERT_EQ(Put("abortslew").ErrorNumber(), 0);
  EXPECT_EQ(Key("MountSlewing"), "00");
  EXPECT_TRUE(WaitUntil([&] {
    const auto s = Mount().GetState();
    return !s.movingEast && !s.movingWest && !s.movingNorth && !s.movingSouth;
  }));
  // 0.0333 * 240 is 8 times sidereal, the third speed. 8 clients * 5 rounds make 40 selections,
  // and the stops add none.
  EXPECT_EQ(sim_->CountReceived(":SR3#"), 40);
}

}  // namespace
}  // namespace astrovane::testing
