/*
 * Merges two sources of commands for one device link: a queue registered by name and a local
 * deque. Both dequeue functions ask the named queue first and turn to the deque only when it
 * yields nothing. Commands from either source go through predict_, and both sides share one
 * semaphore for waking the reader. Dispose, also run by the destructor, ends the registration
 * before it closes the semaphore.
 */
#include "core/queue/IpcCommandQueue.h"

#include "core/queue/QueuedCommandEffect.h"

namespace astrovane {

IpcCommandQueue::IpcCommandQueue(std::string name)
    : name_(std::move(name)), semaphore_(std::make_shared<CountingSignal>(kSemaphoreMaximum)) {
  // The one place where a queued command's effect is written, whoever queued it.
  predict_ = [name = name_](const std::string& command, CommandSender sender) {
    // The name is captured by value and not through this, because the registered queue is shared
    // and may outlive this object.
    ApplyQueuedCommandEffect(name, sender, command);
  };
  // predict_ has to be set by now, as Register receives its own copy.
  inProcess_ = InProcessCommandQueue::Register(name_, semaphore_, predict_);
}

IpcCommandQueue::~IpcCommandQueue() { Dispose(); }

bool IpcCommandQueue::TryDequeue(std::string& command, std::int32_t& id, std::int32_t& expectedLength) {
  if (inProcess_->TryDequeue(id, command, expectedLength)) return true;
  std::lock_guard lock(localMutex_);
  if (!local_.empty()) {
    command = std::move(local_.front().first);
    expectedLength = local_.front().second;
    id = LocalRequestId;
    local_.pop_front();
    return true;
  }
  command.clear();
  id = 0;
  expectedLength = 0;
  return false;
}

bool IpcCommandQueue::TryDequeueFirst(const std::function<bool(const std::string& command)>& which,
                                      std::string& command, std::int32_t& id, std::int32_t& expectedLength) {
  if (inProcess_->TryDequeueFirst(which, id, command, expectedLength)) return true;
  std::lock_guard lock(localMutex_);
  // `which` runs under localMutex_, which is not recursive, so it must not call Enqueue or
  // LocalCount on this queue.
  for (auto it = local_.begin(); it != local_.end(); ++it) {
    if (!which(it->first)) continue;
    command = std::move(it->first);
    expectedLength = it->second;
    id = LocalRequestId;
    local_.erase(it);
    return true;
  }
  command.clear();
  id = 0;
  expectedLength = 0;
  return false;
}

bool IpcCommandQueue::Enqueue(const std::string& command, std::int32_t expectedLength) {
  if (command.empty() || expectedLength < 0) return false;
  {
    std::lock_guard lock(localMutex_);
    local_.emplace_back(command, expectedLength);
  }
  // Runs after the lock is released and before the caller's Signal, so a reader woken by that
  // signal finds the effect written.
  predict_(command, CommandSender::Program);
  return true;
}

void IpcCommandQueue::Signal() { semaphore_->Release(); }

void IpcCommandQueue::Dispose() {
  std::lock_guard lock(disposeMutex_);
  if (disposed_) return;
  disposed_ = true;
  InProcessCommandQueue::Unregister(name_, inProcess_);
  semaphore_->Close();
}

std::size_t IpcCommandQueue::LocalCount() const {
  std::lock_guard lock(localMutex_);
  return local_.size();
}

}  // namespace astrovane
