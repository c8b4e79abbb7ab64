#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/queue/CountingSignal.h"
#include "core/queue/QueuedCommandEffect.h"

namespace astrovane {

// One request of the Alpaca side. Shared by the waiting sender, the FIFO and the pending table, so a
// completion that comes after the sender gave up touches nothing freed.
class CommandRequest {
 public:
  CommandRequest(std::string command, std::int32_t id, std::int32_t expectedLength)
      : Command(std::move(command)), Id(id), ExpectedLength(expectedLength) {}

  const std::string Command;
  const std::int32_t Id;              // negative
  const std::int32_t ExpectedLength;  // 0: the sender does not wait

  // Sets the reply, then the done event.
  void SetReply(std::string reply);
  // Waits for the done event at most timeoutMs, or until stop fires; true when it was set.
  bool WaitDone(int timeoutMs, std::stop_token stop = {});
  bool IsDone() const;
  std::string Reply() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any done_cv_;
  bool done_ = false;
  std::string reply_;
};

// The named queue the Alpaca side talks to. The names are keys of this in-process registry only:
// no operating-system object exists under them.
class InProcessCommandQueue {
 public:
  using OnQueued = std::function<void(const std::string& command)>;
  // The owner's part of queueing: what the command will do, written before the owner is woken.
  using OwnerOnQueued = std::function<void(const std::string& command, CommandSender sender)>;

  explicit InProcessCommandQueue(std::shared_ptr<CountingSignal> signal, OwnerOnQueued ownerOnQueued = nullptr);

  // Registry (exact, case-sensitive names). Register replaces a queue registered under the name before.
  static std::shared_ptr<InProcessCommandQueue> Register(const std::string& name, std::shared_ptr<CountingSignal> signal,
                                                         OwnerOnQueued ownerOnQueued = nullptr);
  // Removes the name only while this very queue is registered under it.
  static void Unregister(const std::string& name, const std::shared_ptr<InProcessCommandQueue>& queue);
  static std::shared_ptr<InProcessCommandQueue> Find(const std::string& name);

  // False (empty reply) when no queue is registered under the name; else TrySend.
  static bool TrySendByName(const std::string& name, const std::string& command, std::int32_t expectedLength,
                            const OnQueued& onQueued, int timeoutMs, std::string& reply,
                            CommandSender sender = CommandSender::Unnamed);

  // Queues the command and runs the sender's onQueued, then the owner's part with the sender, before the
  // owner wakes, so the owner always sees their effect.
  // With a reply expected it then waits up to timeoutMs (negative means 0); a request still unanswered
  // then is withdrawn, leaving reply empty. False only for an empty command or a negative length.
  // The wait is a long one (LongWait.h): its thread's owner may refuse it before anything is queued
  // (LongWaitError), and its stop withdraws the request and throws LongWaitError.
  bool TrySend(const std::string& command, std::int32_t expectedLength, const OnQueued& onQueued, int timeoutMs,
               std::string& reply, CommandSender sender = CommandSender::Unnamed);

  // For the relay: the oldest request (withdrawn ones too). False when the FIFO is empty.
  bool TryDequeue(std::int32_t& id, std::string& command, std::int32_t& expectedLength);
  // For the relay: the oldest request whose command `which` picks, taken out of turn. False when none.
  bool TryDequeueFirst(const std::function<bool(const std::string& command)>& which, std::int32_t& id,
                       std::string& command, std::int32_t& expectedLength);
  // For the relay, just before it sends the request: from now on its sender no longer gives up but
  // waits for the reply, at most replyWaitMs beyond its own time-out. False when the sender has given
  // up already (or the request was completed). Take and the sender's Withdraw are one step each under
  // the queue's lock, so exactly one of them wins.
  bool Take(std::int32_t id, int replyWaitMs);
  // For the relay: hands the reply to a pending request. False when the id is not pending.
  bool Complete(std::int32_t id, const std::string& reply);

  // What became of a request whose sender stopped waiting for it.
  enum class WithdrawOutcome {
    Withdrawn,  // it left the pending table: any reply to it is dropped
    Taken,      // the relay is sending it: the sender waits for its reply instead (replyWaitMs at most)
    Completed,  // its reply is there
  };

  // Internal steps, public for the relay side and tests.
  std::shared_ptr<CommandRequest> Enqueue(const std::string& command, std::int32_t expectedLength);
  // The sender gives up its request, unless the relay has taken or completed it already.
  WithdrawOutcome Withdraw(std::int32_t id, int& replyWaitMs);
  // Drops the request from the pending table whatever became of it (its sender's thread is stopping).
  void Forget(std::int32_t id);
  void Signal();

  std::size_t PendingCount() const;
  std::size_t QueuedCount() const;
  void SetNextIdForTesting(std::int32_t nextId);

 private:
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<CommandRequest>> fifo_;
  struct Pending {
    std::shared_ptr<CommandRequest> request;
    bool taken = false;
    int replyWaitMs = 0;
  };
  std::map<std::int32_t, Pending> pending_;
  std::shared_ptr<CountingSignal> signal_;
  const OwnerOnQueued ownerOnQueued_;
  std::int32_t nextId_ = -1;
  bool idsExhausted_ = false;
};

}  // namespace astrovane
