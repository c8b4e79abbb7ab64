#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/queue/CountingSignal.h"

namespace astrovane::accessories {

// Waits of the accessory relays; tests shorten them.
struct AccessoryRelayDurations {
  std::atomic<int> relayPeriodMs{100};        // the one-shot relay timer
  std::atomic<int> pollIntervalMs{1005};      // a status poll needs more than this since the last one
  std::atomic<int> commandExpireMs{2000};     // a filter-wheel move is trusted over the poll this long
};
AccessoryRelayDurations& RelayDurations();

// The thread behind a relay: one tick per release of the queue's semaphore, and one tick per period of
// a one-shot timer that only a timer tick re-arms (the tick answers whether to re-arm). Ticks never
// overlap: they all run on this one thread. The thread keeps what it uses alive itself, so the loop
// may even be destroyed by one of its own ticks.
class RelayLoop {
 public:
  // tick(rearm) -> re-arm the timer.
  using Tick = std::function<bool(bool rearm)>;

  // name: for the log ("focuser/rotator relay").
  RelayLoop(std::string name, std::shared_ptr<CountingSignal> queueSignal, Tick tick);
  ~RelayLoop();
  RelayLoop(const RelayLoop&) = delete;
  RelayLoop& operator=(const RelayLoop&) = delete;

  // The timer's first tick comes one period later; a signal given before counts.
  void Start();
  // Ends the thread at its next look, without waiting for it; no tick starts afterwards.
  void RequestStop();
  // Ends the thread; joins it unless called on it (then the destructor hands it over).
  void Stop();
  bool OnLoopThread() const;

  struct State;

 private:
  std::string name_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace astrovane::accessories
