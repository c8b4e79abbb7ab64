#include "accessories/relay/RelayLoop.h"

#include <chrono>

#include "core/BackgroundTasks.h"

namespace astrovane::accessories {

AccessoryRelayDurations& RelayDurations() {
  static AccessoryRelayDurations durations;
  return durations;
}

RelayLoop::RelayLoop(std::shared_ptr<CountingSignal> queueSignal, Tick tick)
    : signal_(std::move(queueSignal)), tick_(std::move(tick)), wakeup_(std::make_shared<Wakeup>()) {
  signal_->SetWakeup(wakeup_);
}

RelayLoop::~RelayLoop() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void RelayLoop::Start() {
  if (thread_.joinable() || stop_.load()) return;
  thread_ = std::thread([this] {
    threadId_.store(std::this_thread::get_id());
    Fundamentals::RunReported([this] { Run(); });
  });
}

void RelayLoop::RequestStop() {
  stop_.store(true);
  wakeup_->Notify();
}

void RelayLoop::Stop() {
  RequestStop();
  if (thread_.joinable() && !OnLoopThread()) thread_.join();
}

void RelayLoop::Run() {
  using clock = std::chrono::steady_clock;
  auto period = [] { return std::chrono::milliseconds(RelayDurations().relayPeriodMs.load()); };
  auto nextTimerTick = clock::now() + period();
  bool timerArmed = true;
  while (!stop_.load()) {
    if (signal_->TryAcquire()) {
      tick_(false);
      continue;
    }
    if (timerArmed && clock::now() >= nextTimerTick) {
      timerArmed = tick_(true);
      nextTimerTick = clock::now() + period();
      continue;
    }
    auto deadline = clock::now() + std::chrono::seconds(1);
    if (timerArmed && nextTimerTick < deadline) deadline = nextTimerTick;
    wakeup_->WaitUntil(deadline);
  }
}

}  // namespace astrovane::accessories
