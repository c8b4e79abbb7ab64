#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "core/LongWait.h"
#include "core/queue/CommonASCOMIPCCommandQueue.h"
#include "core/queue/InProcessCommandQueue.h"
#include "core/queue/IpcCommandQueue.h"

namespace astrovane {
namespace {

const std::string kTestName = "Global\\VelsantTestQueue";

struct Taken {
  std::string command;
  std::int32_t id;
  std::int32_t length;
};

Taken Take(IpcCommandQueue& q) {
  Taken t{};
  EXPECT_TRUE(q.TryDequeue(t.command, t.id, t.length));
  return t;
}

TEST(CommandQueue, AlpacaRequestsComeBeforeWindowCommandsAndEachKindKeepsItsOrder) {
  IpcCommandQueue q(kTestName);
  ASSERT_TRUE(q.Enqueue(":GLS#", 24));
  ASSERT_TRUE(q.Enqueue(":Q#", 1));
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":ST1#", 0, nullptr, 3000, reply));
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":ST0#", 0, nullptr, 3000, reply));

  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {":ST1#", -1}, {":ST0#", -2}, {":GLS#", IpcCommandQueue::LocalRequestId}, {":Q#", IpcCommandQueue::LocalRequestId}};
  for (const auto& [command, id] : expected) {
    Taken t = Take(q);
    EXPECT_EQ(t.command, command);
    EXPECT_EQ(t.id, id);
  }
  std::string command = "x";
  std::int32_t id = 5, length = 5;
  EXPECT_FALSE(q.TryDequeue(command, id, length));
  EXPECT_EQ(command, "");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(length, 0);
}

TEST(CommandQueue, IdsCountDownPerQueueAndTheSmallestIdIsNeverHandedOut) {
  auto a = std::make_shared<InProcessCommandQueue>(nullptr);
  auto b = std::make_shared<InProcessCommandQueue>(nullptr);
  EXPECT_EQ(a->Enqueue(":A#", 0)->Id, -1);
  EXPECT_EQ(a->Enqueue(":A#", 0)->Id, -2);
  EXPECT_EQ(a->Enqueue(":A#", 0)->Id, -3);
  EXPECT_EQ(b->Enqueue(":B#", 0)->Id, -1);

  a->SetNextIdForTesting(std::numeric_limits<std::int32_t>::min() + 1);
  auto last = a->Enqueue(":A#", 0);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Id, std::numeric_limits<std::int32_t>::min() + 1);
  std::string reply;
  EXPECT_FALSE(a->TrySend(":A#", 1, nullptr, 10, reply));
}

TEST(CommandQueue, RefusesEmptyCommandsNegativeLengthsAndUnknownNames) {
  IpcCommandQueue q(kTestName);
  EXPECT_FALSE(q.Enqueue("", 1));
  EXPECT_FALSE(q.Enqueue(":GLS#", -1));
  std::string reply = "stale";
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kTestName, "", 1, nullptr, 100, reply));
  EXPECT_EQ(reply, "");
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kTestName, ":GLS#", -1, nullptr, 100, reply));
  reply = "stale";
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kFocuserCommandQueueName, ":FI#", 1, nullptr, 100, reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(q.InProcessQueue()->QueuedCount(), 0u);
  EXPECT_EQ(q.Semaphore()->Count(), 0);
}

TEST(CommandQueue, NoReplyExpectedReturnsAtOnceAndStaysPendingUntilCompleted) {
  IpcCommandQueue q(kTestName);
  std::string reply = "stale";
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":ST1#", 0, nullptr, 3000, reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(q.InProcessQueue()->PendingCount(), 1u);
  EXPECT_EQ(q.Semaphore()->Count(), 1);
  Taken t = Take(q);
  EXPECT_TRUE(q.InProcessQueue()->Complete(t.id, "1"));
  EXPECT_EQ(q.InProcessQueue()->PendingCount(), 0u);
  EXPECT_FALSE(q.InProcessQueue()->Complete(IpcCommandQueue::LocalRequestId, "1"));
}

TEST(CommandQueue, OnQueuedRunsAfterQueueingAndBeforeTheOwnerIsWoken) {
  IpcCommandQueue q(kTestName);
  int calls = 0;
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(
      kTestName, ":ST1#", 0,
      [&](const std::string& command) {
        ++calls;
        EXPECT_EQ(command, ":ST1#");
        EXPECT_EQ(q.InProcessQueue()->QueuedCount(), 1u);
        EXPECT_EQ(q.Semaphore()->Count(), 0);
      },
      3000, reply));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(q.Semaphore()->Count(), 1);
}

TEST(CommandQueue, ATimedOutRequestIsStillSentAndItsLateReplyDropped) {
  IpcCommandQueue q(kTestName);
  std::string reply = "stale";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":GLS#", 24, nullptr, 30, reply));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(q.InProcessQueue()->PendingCount(), 0u);
  Taken t = Take(q);  // withdrawn, but still handed to the relay
  EXPECT_EQ(t.command, ":GLS#");
  EXPECT_EQ(t.length, 24);
  EXPECT_FALSE(q.InProcessQueue()->Complete(t.id, "reply"));
}

// The relay taking a request for sending and its sender giving up are one step each under the queue's
// lock, so whichever comes first decides: a request taken is answered as sent, one given up is never
// taken (the relay then does not make a slew or sync).
TEST(CommandQueue, TakingAndGivingUpDecideInTheOrderTheyCome) {
  using Outcome = InProcessCommandQueue::WithdrawOutcome;
  enum class Kind { Take, GiveUp, Complete };
  struct Step {
    Kind kind;
    int expected;  // Take and Complete: 1 for success; GiveUp: the outcome
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const auto giveUp = [](Outcome o) { return Step{Kind::GiveUp, static_cast<int>(o)}; };
  const std::vector<Case> cases = {
      {"taken, then the sender's time-out", {{Kind::Take, 1}, giveUp(Outcome::Taken), {Kind::Complete, 1}}},
      {"the sender's time-out, then the relay", {giveUp(Outcome::Withdrawn), {Kind::Take, 0}, {Kind::Complete, 0}}},
      {"taken and answered, then the time-out", {{Kind::Take, 1}, {Kind::Complete, 1}, giveUp(Outcome::Completed)}},
      {"answered untaken, then the time-out", {{Kind::Complete, 1}, giveUp(Outcome::Completed)}},
      {"answered, then the relay would take it", {{Kind::Complete, 1}, {Kind::Take, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto q = std::make_shared<InProcessCommandQueue>(nullptr);
    auto request = q->Enqueue(":MS1#", 1);
    ASSERT_TRUE(request);
    bool completed = false;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Kind::Take: EXPECT_EQ(q->Take(request->Id, 250), step.expected == 1); break;
        case Kind::Complete:
          completed = q->Complete(request->Id, "1");
          EXPECT_EQ(completed, step.expected == 1);
          break;
        case Kind::GiveUp: {
          int replyWaitMs = -1;
          EXPECT_EQ(static_cast<int>(q->Withdraw(request->Id, replyWaitMs)), step.expected);
          // A sender whose request was taken waits for its reply as long as the relay said.
          EXPECT_EQ(replyWaitMs, step.expected == static_cast<int>(Outcome::Taken) ? 250 : 0);
          break;
        }
      }
    }
    // Whoever answered, the sender finds the reply with the request; nobody else is left pending.
    EXPECT_EQ(request->IsDone(), completed);
    EXPECT_EQ(request->Reply(), completed ? "1" : "");
    EXPECT_EQ(q->PendingCount(), 0u);
  }
}

// The same at the sender's side, the relay acting while the sender queues (so before its wait ends,
// whatever the wait): its time-out here is 0 ms.
TEST(CommandQueue, ASenderWhoseRequestWasTakenWaitsForTheReplyBeyondItsTimeOut) {
  IpcCommandQueue q(kTestName);
  std::thread relay;
  const auto take = [&](int replyWaitMs, bool answer) {
    return [&, replyWaitMs, answer](const std::string&) {
      Taken t = Take(q);
      ASSERT_TRUE(q.InProcessQueue()->Take(t.id, replyWaitMs));
      if (answer) relay = std::thread([&, id = t.id] { q.InProcessQueue()->Complete(id, "1"); });
    };
  };
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":MS1#", 1, take(60000, true), 0, reply));
  relay.join();
  EXPECT_EQ(reply, "1");

  // A reply that does not come within the relay's word is given up after all; a late one is dropped.
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":MS1#", 1, take(0, false), 0, reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(q.InProcessQueue()->PendingCount(), 0u);

  // Given up before the relay came: the relay cannot take it any more.
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":MS1#", 1, nullptr, 0, reply));
  EXPECT_EQ(reply, "");
  Taken t = Take(q);
  EXPECT_FALSE(q.InProcessQueue()->Take(t.id, 60000));
}

// While the relay holds a slew back, a stop is taken out of turn; the others keep their order.
TEST(CommandQueue, ACommandCanBeTakenOutOfTurnFromEitherKind) {
  IpcCommandQueue q(kTestName);
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":GGF#", 0, nullptr, 0, reply));
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":qR#", 0, nullptr, 0, reply));
  ASSERT_TRUE(q.Enqueue(":ST0#", 1));
  ASSERT_TRUE(q.Enqueue(":Q#", 1));
  const auto isStop = [](const std::string& text) { return text.size() > 1 && (text[1] == 'q' || text[1] == 'Q'); };
  std::string command;
  std::int32_t id = 0, length = 0;
  ASSERT_TRUE(q.TryDequeueFirst(isStop, command, id, length));
  EXPECT_EQ(command, ":qR#");
  EXPECT_EQ(id, -2);
  ASSERT_TRUE(q.TryDequeueFirst(isStop, command, id, length));
  EXPECT_EQ(command, ":Q#");
  EXPECT_EQ(id, IpcCommandQueue::LocalRequestId);
  EXPECT_FALSE(q.TryDequeueFirst(isStop, command, id, length));
  EXPECT_EQ(command, "");
  EXPECT_EQ(Take(q).command, ":GGF#");
  EXPECT_EQ(Take(q).command, ":ST0#");
}

TEST(CommandQueue, ARelayOnAnotherThreadAnswersTheWaitingSender) {
  IpcCommandQueue q(kTestName);
  std::thread relay([&] {
    ASSERT_TRUE(q.Semaphore()->AcquireFor(std::chrono::seconds(5)));
    Taken t = Take(q);
    q.InProcessQueue()->Complete(t.id, "0123#");
  });
  std::string reply;
  CommonASCOMIPCCommandQueue handle(kTestName);
  EXPECT_EQ(handle.TimeoutMs(), 3000);
  EXPECT_TRUE(handle.TrySend(":GTR#", 5, reply));
  relay.join();
  EXPECT_EQ(reply, "0123#");
}

// The owner of a sender's thread (the Alpaca server) may refuse a wait before anything is queued, and
// its stop ends a wait at once with the request withdrawn.
TEST(CommandQueue, TheSendersThreadOwnerMayRefuseOrEndTheWait) {
  struct Owner : LongWaitOwner {
    void BeginLongWait() override {
      ++begun;
      if (refuse) throw LongWaitError("too many waiting");
    }
    std::stop_token Stopping() const override { return stop.get_token(); }
    bool refuse = false;
    int begun = 0;
    std::stop_source stop;
  };
  IpcCommandQueue q(kTestName);
  Owner owner;
  std::string reply;
  std::thread sender([&] {
    SetLongWaitOwner(&owner);
    // A command without a reply waits for nothing: the owner is not asked.
    EXPECT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":Q#", 0, nullptr, 60000, reply));
    owner.refuse = true;
    EXPECT_THROW(InProcessCommandQueue::TrySendByName(kTestName, ":GLS#", 24, nullptr, 60000, reply), LongWaitError);
    EXPECT_EQ(q.InProcessQueue()->QueuedCount(), 1u);
    owner.refuse = false;
    EXPECT_THROW(InProcessCommandQueue::TrySendByName(kTestName, ":GLS#", 24, nullptr, 60000, reply), LongWaitError);
    SetLongWaitOwner(nullptr);
  });
  // The stop comes once the second command waits.
  while (q.InProcessQueue()->QueuedCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  owner.stop.request_stop();
  sender.join();
  EXPECT_EQ(owner.begun, 2);
  EXPECT_EQ(q.InProcessQueue()->PendingCount(), 1u);  // the first, which nobody waits for
}

// Senders that give up and a relay that completes late race on purpose; the sanitizers watch them.
TEST(CommandQueue, ManySendersWithTimeOutsAndALateRelayShareNothingFreed) {
  IpcCommandQueue q(kTestName);
  std::atomic<bool> stop{false};
  std::atomic<int> completed{0};
  std::thread relay([&] {
    int turn = 0;
    while (!stop.load()) {
      if (!q.Semaphore()->AcquireFor(std::chrono::milliseconds(5))) continue;
      std::string command;
      std::int32_t id = 0, length = 0;
      while (q.TryDequeue(command, id, length)) {
        if (++turn % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (q.InProcessQueue()->Complete(id, command + "R")) completed.fetch_add(1);
      }
    }
  });
  std::vector<std::thread> senders;
  std::atomic<int> mismatches{0};
  for (int s = 0; s < 6; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < 150; ++i) {
        const std::string command = ":S" + std::to_string(s) + "_" + std::to_string(i) + "#";
        std::string reply;
        if (!InProcessCommandQueue::TrySendByName(kTestName, command, 5, nullptr, i % 2 ? 1 : 500, reply))
          mismatches.fetch_add(1);
        if (!reply.empty() && reply != command + "R") mismatches.fetch_add(1);
      }
    });
  }
  for (auto& t : senders) t.join();
  stop.store(true);
  relay.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(completed.load(), 0);
  EXPECT_EQ(q.InProcessQueue()->PendingCount(), 0u);
}

TEST(CommandQueue, TheSignalStopsAtItsMaximumAndAQueuedCommandWaitsForALaterPass) {
  IpcCommandQueue q(kTestName);
  for (int i = 0; i < 1005; ++i) q.Signal();
  EXPECT_EQ(q.Semaphore()->Count(), IpcCommandQueue::kSemaphoreMaximum);
  std::string reply;
  ASSERT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":ST1#", 0, nullptr, 100, reply));
  EXPECT_EQ(q.Semaphore()->Count(), IpcCommandQueue::kSemaphoreMaximum);
  EXPECT_EQ(Take(q).command, ":ST1#");
  EXPECT_TRUE(q.Semaphore()->TryAcquire());
  EXPECT_TRUE(q.Semaphore()->Release());
  q.Dispose();
  EXPECT_FALSE(q.Semaphore()->Release());
}

TEST(CommandQueue, RegisteringAgainReplacesAndDisposingTheFirstLeavesTheSecond) {
  auto first = std::make_unique<IpcCommandQueue>(kTestName);
  IpcCommandQueue second(kTestName);
  EXPECT_EQ(InProcessCommandQueue::Find(kTestName), second.InProcessQueue());
  first.reset();
  EXPECT_EQ(InProcessCommandQueue::Find(kTestName), second.InProcessQueue());
  std::string reply;
  EXPECT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":ST1#", 0, nullptr, 100, reply));
  EXPECT_EQ(second.InProcessQueue()->QueuedCount(), 1u);
  second.Dispose();
  EXPECT_EQ(InProcessCommandQueue::Find(kTestName), nullptr);
  EXPECT_FALSE(InProcessCommandQueue::TrySendByName(kTestName, ":ST1#", 0, nullptr, 100, reply));
}

TEST(CommandQueue, RequestsLeftInADisposedQueueTimeOut) {
  auto q = std::make_unique<IpcCommandQueue>(kTestName);
  std::string reply = "stale";
  std::thread disposer([&] {
    // Once the request is in the queue, however long the sender took to get there.
    while (q->InProcessQueue()->QueuedCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    q->Dispose();
  });
  EXPECT_TRUE(InProcessCommandQueue::TrySendByName(kTestName, ":GLS#", 24, nullptr, 100, reply));
  disposer.join();
  EXPECT_EQ(reply, "");
}

}  // namespace
}  // namespace astrovane
