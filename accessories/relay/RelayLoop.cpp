/*
 * Runs a relay's ticks on one thread, driven by the releases of the queue's signal and by a timer.
 * The constructor ties the signal to the wakeup the thread sleeps on, Start launches the thread,
 * and RequestStop sets the stop flag before it notifies that wakeup, so the woken thread finds the
 * flag set.
 */
#include "accessories/relay/RelayLoop.h"

#include <chrono>

#include "core/BackgroundTasks.h"
#include "core/Log.h"

namespace astrovane::accessories {

struct RelayLoop::State {
  std::shared_ptr<CountingSignal> signal;
  Tick tick;
  std::shared_ptr<Wakeup> wakeup = std::make_shared<Wakeup>();
  std::atomic<bool> stop{false};
  std::atomic<std::thread::id> threadId{};
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

namespace {

void Run(RelayLoop::State& s) {
  // Intervals of the loop: the steady clock, which no change of the system time moves.
  using clock = std::chrono::steady_clock;
  auto period = [] { return std::chrono::milliseconds(RelayDurations().relayPeriodMs.load()); };
  auto nextTimerTick = clock::now() + period();
  bool timerArmed = true;
  while (!s.stop.load()) {
    // Releases go before the timer, one per turn, with the stop flag looked at between ticks; a
    // timer tick that falls due waits until TryAcquire finds none left.
    if (s.signal->TryAcquire()) {
      s.tick(false);
      continue;
    }
    if (timerArmed && clock::now() >= nextTimerTick) {
      timerArmed = s.tick(true);
      // Counted from the end of the tick: with a period of 100 ms, a tick that takes 300 ms puts
      // the next one 400 ms after its own start.
      nextTimerTick = clock::now() + period();
      continue;
    }
    // With the timer off, the thread still looks at the signal and the stop flag about once a
    // second.
    auto deadline = clock::now() + std::chrono::seconds(1);
    if (timerArmed && nextTimerTick < deadline) deadline = nextTimerTick;
    s.wakeup->WaitUntil(deadline);
  }
}

}  // namespace

AccessoryRelayDurations& RelayDurations() {
  static AccessoryRelayDurations durations;
  return durations;
}

RelayLoop::RelayLoop(std::string name, std::shared_ptr<CountingSignal> queueSignal, Tick tick)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
  state_->signal = std::move(queueSignal);
  state_->tick = std::move(tick);
  state_->signal->SetWakeup(state_->wakeup);
}

RelayLoop::~RelayLoop() {
  RequestStop();
  if (!thread_.joinable()) return;
  if (!OnLoopThread()) {
    thread_.join();
    return;
  }
  // Joining here would wait for ourselves. The thread ends after this tick without touching the
  // loop's owner again; the task set joins it.
  Fundamentals::WriteLog("ERROR: The " + name_ +
                         " was destroyed by its own thread; the thread ends after its current pass.");
  Fundamentals::HandOverThread(std::move(thread_), state_->ended);
}

bool RelayLoop::OnLoopThread() const { return std::this_thread::get_id() == state_->threadId.load(); }

void RelayLoop::Start() {
  // A second Start must not reach the assignment below: assigning to a joinable std::thread
  // terminates the program.
  if (thread_.joinable() || state_->stop.load()) return;
  thread_ = std::thread([state = state_] {
    state->threadId.store(std::this_thread::get_id());
    Fundamentals::RunReported([&] { Run(*state); });
    state->ended->store(true);
  });
}

void RelayLoop::RequestStop() {
  state_->stop.store(true);
  state_->wakeup->Notify();
}

void RelayLoop::Stop() {
  RequestStop();
  if (thread_.joinable() && !OnLoopThread()) thread_.join();
}

}  // namespace astrovane::accessories
