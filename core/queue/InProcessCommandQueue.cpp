/*
 * Carries commands from sender threads to a relay in the same process and brings the replies back.
 * A sender finds a queue by name; TrySend puts a request into fifo_ and pending_, releases the
 * owner's signal and waits on the request. Dequeuing removes it from fifo_ only. Take then marks
 * it as being sent, and Complete stores the reply and removes it from pending_. The queue's mutex_
 * settles the race between a sender that gives up and a relay that takes or answers the command.
 */
#include "core/queue/InProcessCommandQueue.h"

#include <chrono>
#include <limits>

#include "core/LongWait.h"

namespace astrovane {
namespace {

std::mutex g_registryLock;
// Built on first use, so it exists even when a queue is registered during static initialisation.
// Callers hold g_registryLock.
std::map<std::string, std::shared_ptr<InProcessCommandQueue>>& Registry() {
  static std::map<std::string, std::shared_ptr<InProcessCommandQueue>> registry;
  return registry;
}

}  // namespace

void CommandRequest::SetReply(std::string reply) {
  {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    done_ = true;
  }
  done_cv_.notify_all();
}

// Returns whether the reply is there, even when the wait ended by a stop request, so a finished
// reply wins over a stop. A negative time-out counts as 0 and only checks.
bool CommandRequest::WaitDone(int timeoutMs, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  return done_cv_.wait_for(lock, stop, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] { return done_; });
}

bool CommandRequest::IsDone() const {
  std::lock_guard lock(mutex_);
  return done_;
}

std::string CommandRequest::Reply() const {
  std::lock_guard lock(mutex_);
  return reply_;
}

InProcessCommandQueue::InProcessCommandQueue(std::shared_ptr<CountingSignal> signal, OwnerOnQueued ownerOnQueued)
    : signal_(std::move(signal)), ownerOnQueued_(std::move(ownerOnQueued)) {}

std::shared_ptr<InProcessCommandQueue> InProcessCommandQueue::Register(const std::string& name,
                                                                       std::shared_ptr<CountingSignal> signal,
                                                                       OwnerOnQueued ownerOnQueued) {
  auto queue = std::make_shared<InProcessCommandQueue>(std::move(signal), std::move(ownerOnQueued));
  std::lock_guard lock(g_registryLock);
  // A queue already registered under this name is replaced; senders that have found the old one
  // keep it alive until they finish.
  Registry()[name] = queue;
  return queue;
}

void InProcessCommandQueue::Unregister(const std::string& name, const std::shared_ptr<InProcessCommandQueue>& queue) {
  std::lock_guard lock(g_registryLock);
  auto it = Registry().find(name);
  // The pointer is compared so that an owner that leaves late does not remove the queue that has
  // since taken over its name.
  if (it != Registry().end() && it->second == queue) Registry().erase(it);
}

std::shared_ptr<InProcessCommandQueue> InProcessCommandQueue::Find(const std::string& name) {
  std::lock_guard lock(g_registryLock);
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

bool InProcessCommandQueue::TrySendByName(const std::string& name, const std::string& command,
                                          std::int32_t expectedLength, const OnQueued& onQueued, int timeoutMs,
                                          std::string& reply, CommandSender sender) {
  reply.clear();
  // The lookup keeps the queue alive for this send, even when its owner disposes it meanwhile.
  auto queue = Find(name);
  if (!queue) return false;
  return queue->TrySend(command, expectedLength, onQueued, timeoutMs, reply, sender);
}

std::shared_ptr<CommandRequest> InProcessCommandQueue::Enqueue(const std::string& command,
                                                               std::int32_t expectedLength) {
  if (command.empty() || expectedLength < 0) return nullptr;
  std::lock_guard lock(mutex_);
  // Ids count down from -1; the smallest 32-bit value stays reserved for the windows' commands.
  if (idsExhausted_ || nextId_ == std::numeric_limits<std::int32_t>::min()) {
    // The mark stays set, so every later command is refused too.
    idsExhausted_ = true;
    return nullptr;
  }
  const std::int32_t id = nextId_;
  nextId_ = nextId_ - 1;
  auto request = std::make_shared<CommandRequest>(command, id, expectedLength);
  // Both containers change under one lock, so a relay that dequeues the request also finds its
  // pending entry.
  fifo_.push_back(request);
  pending_[id] = Pending{request};
  return request;
}

bool InProcessCommandQueue::TrySend(const std::string& command, std::int32_t expectedLength,
                                    const OnQueued& onQueued, int timeoutMs, std::string& reply,
                                    CommandSender sender) {
  reply.clear();
  // Asked before anything is queued, so a refused wait leaves nothing behind.
  std::stop_token stop;
  // Without an expected reply there is no wait, and the default token never reports a stop.
  if (expectedLength > 0 && !command.empty()) stop = BeginLongWait();
  auto request = Enqueue(command, expectedLength);
  if (!request) return false;
  if (onQueued || ownerOnQueued_) {
    try {
      // Both callbacks run with the request already queued but the owner not yet signalled, and
      // without the queue's lock. A relay woken by its own timer may have dequeued the command by
      // then.
      if (onQueued) onQueued(command);
      if (ownerOnQueued_) ownerOnQueued_(command, sender);
    } catch (...) {
      // The request is queued all the same: wake the owner before the error goes on.
      Signal();
      throw;
    }
  }
  Signal();
  // True only says that the command was queued. Its entry stays in pending_ until Complete removes
  // it.
  if (expectedLength == 0) return true;
  if (!request->WaitDone(timeoutMs, stop)) {
    if (stop.stop_requested()) {
      // Once the entry is gone, a relay that has not yet taken the command gets false from Take.
      Forget(request->Id);
      ThrowLongWaitStopped();
    }
    int replyWaitMs = 0;
    switch (Withdraw(request->Id, replyWaitMs)) {
      // Still true, with an empty reply: the command was queued but not answered in time.
      case WithdrawOutcome::Withdrawn: return true;
      // The reply came between the end of the wait and the lock, so it is used after all.
      case WithdrawOutcome::Completed: break;
      // With a time-out of 3000 ms and a reply wait of 2000 ms, the sender waits up to about 5000
      // ms in all.
      case WithdrawOutcome::Taken:
        // The relay sends it now: a command that is sent is answered as sent, so its reply is awaited
        // for as long as the link itself waits for one.
        if (!request->WaitDone(replyWaitMs, stop)) {
          Forget(request->Id);
          if (stop.stop_requested()) ThrowLongWaitStopped();
          return true;
        }
        break;
    }
  }
  reply = request->Reply();
  return true;
}

InProcessCommandQueue::WithdrawOutcome InProcessCommandQueue::Withdraw(std::int32_t id, int& replyWaitMs) {
  std::lock_guard lock(mutex_);
  replyWaitMs = 0;
  auto it = pending_.find(id);
  // Complete sets the reply before the entry leaves under this lock, and only the sender withdraws.
  if (it == pending_.end()) return WithdrawOutcome::Completed;
  if (it->second.taken) {
    replyWaitMs = it->second.replyWaitMs;
    return WithdrawOutcome::Taken;
  }
  // The request itself remains in fifo_. A relay that dequeues it later learns from Take that it
  // was withdrawn.
  pending_.erase(it);
  return WithdrawOutcome::Withdrawn;
}

void InProcessCommandQueue::Forget(std::int32_t id) {
  std::lock_guard lock(mutex_);
  pending_.erase(id);
}

void InProcessCommandQueue::Signal() {
  if (signal_) signal_->Release();  // a full or closed signal drops the release; the relay's timer takes over
}

bool InProcessCommandQueue::TryDequeue(std::int32_t& id, std::string& command, std::int32_t& expectedLength) {
  std::lock_guard lock(mutex_);
  if (fifo_.empty()) {
    id = 0;
    command.clear();
    expectedLength = 0;
    return false;
  }
  auto request = std::move(fifo_.front());
  fifo_.pop_front();
  id = request->Id;
  command = request->Command;
  expectedLength = request->ExpectedLength;
  return true;
}

bool InProcessCommandQueue::TryDequeueFirst(const std::function<bool(const std::string& command)>& which,
                                             std::int32_t& id, std::string& command, std::int32_t& expectedLength) {
  // The predicate runs under the queue's lock, so it should be brief and not call back into this
  // queue. Entries it passes over keep their order: if only B matches in A, B, C, then A and C
  // remain.
  std::lock_guard lock(mutex_);
  for (auto it = fifo_.begin(); it != fifo_.end(); ++it) {
    if (!which((*it)->Command)) continue;
    id = (*it)->Id;
    command = (*it)->Command;
    expectedLength = (*it)->ExpectedLength;
    fifo_.erase(it);
    return true;
  }
  id = 0;
  command.clear();
  expectedLength = 0;
  return false;
}

bool InProcessCommandQueue::Take(std::int32_t id, int replyWaitMs) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  // False means the sender has withdrawn or forgotten the command. Once taken is set, Withdraw no
  // longer removes the entry and hands the sender replyWaitMs instead.
  if (it == pending_.end()) return false;
  it->second.taken = true;
  it->second.replyWaitMs = replyWaitMs < 0 ? 0 : replyWaitMs;
  return true;
}

bool InProcessCommandQueue::Complete(std::int32_t id, const std::string& reply) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  // The sender has given up or the command was already completed, so this reply is dropped.
  if (it == pending_.end()) return false;
  // The reply is set before the entry leaves, so a sender that finds it gone finds the reply.
  it->second.request->SetReply(reply);
  pending_.erase(it);
  return true;
}

// Counts commands not yet completed, withdrawn or forgotten, including dequeued ones: after one of
// two commands is dequeued, this is 2 and QueuedCount is 1.
std::size_t InProcessCommandQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::size_t InProcessCommandQueue::QueuedCount() const {
  std::lock_guard lock(mutex_);
  return fifo_.size();
}

// Also lifts the exhausted state. Starting one above the smallest value, one more command gets an
// id and the next is refused.
void InProcessCommandQueue::SetNextIdForTesting(std::int32_t nextId) {
  std::lock_guard lock(mutex_);
  nextId_ = nextId;
  idsExhausted_ = false;
}

}  // namespace astrovane
