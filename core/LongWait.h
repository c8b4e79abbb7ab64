#pragma once
#include <stdexcept>
#include <stop_token>

// Waits that may last long (a device's reply, a readiness poll, a park) on a thread that may serve
// others too. The thread's owner (the Alpaca server's I/O threads) learns of such a wait before it
// starts, so it can give its other work to another thread first, and its stop ends the wait early.
namespace astrovane {

// A long wait refused by the thread's owner, or ended by its stop; the text is for the client.
class LongWaitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LongWaitOwner {
 public:
  virtual ~LongWaitOwner() = default;
  // A long wait begins on a thread of this owner; throws LongWaitError to refuse it.
  virtual void BeginLongWait() = 0;
  // Fires when the owner stops.
  virtual std::stop_token Stopping() const = 0;
};

// The owner of the calling thread's long waits (none by default); a thread sets its own.
void SetLongWaitOwner(LongWaitOwner* owner);

// Tells the calling thread's owner that a long wait begins (it may refuse with LongWaitError) and
// answers the token that ends the wait early: one that never fires on a thread without an owner.
std::stop_token BeginLongWait();

// A long wait whose owner stopped during it.
[[noreturn]] void ThrowLongWaitStopped();

}  // namespace astrovane
