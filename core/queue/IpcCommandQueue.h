#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/queue/CountingSignal.h"
#include "core/queue/InProcessCommandQueue.h"

namespace astrovane {

// The relay side of one device link. Alpaca clients reach it through the InProcessCommandQueue it
// registers by name, the program's windows through a local queue of their own; the relay takes the
// Alpaca requests before the windows' commands.
class IpcCommandQueue {
 public:
  // Marks a command from the windows: Alpaca request ids never take this value.
  static constexpr std::int32_t LocalRequestId = std::numeric_limits<std::int32_t>::min();
  static constexpr int kSemaphoreMaximum = 1000;

  explicit IpcCommandQueue(std::string name);
  ~IpcCommandQueue();
  IpcCommandQueue(const IpcCommandQueue&) = delete;
  IpcCommandQueue& operator=(const IpcCommandQueue&) = delete;

  // An Alpaca request first, else a command of the windows (id LocalRequestId). False when both are empty.
  bool TryDequeue(std::string& command, std::int32_t& id, std::int32_t& expectedLength);
  // The same for the first command that `which` picks, out of turn; the others keep their places.
  bool TryDequeueFirst(const std::function<bool(const std::string& command)>& which, std::string& command,
                       std::int32_t& id, std::int32_t& expectedLength);
  // A command of the windows, with its predicted effect written; does not signal (the caller signals).
  bool Enqueue(const std::string& command, std::int32_t expectedLength);
  // Releases the semaphore once; a full or closed semaphore drops it.
  void Signal();
  // Leaves the registry and closes the semaphore; idempotent.
  void Dispose();

  const std::string& Name() const { return name_; }
  const std::shared_ptr<InProcessCommandQueue>& InProcessQueue() const { return inProcess_; }
  const std::shared_ptr<CountingSignal>& Semaphore() const { return semaphore_; }
  std::size_t LocalCount() const;

 private:
  const std::string name_;
  std::shared_ptr<CountingSignal> semaphore_;
  std::shared_ptr<InProcessCommandQueue> inProcess_;
  InProcessCommandQueue::OwnerOnQueued predict_;
  mutable std::mutex localMutex_;
  std::deque<std::pair<std::string, std::int32_t>> local_;
  std::mutex disposeMutex_;
  bool disposed_ = false;
};

}  // namespace astrovane
