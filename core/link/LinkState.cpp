#include "core/link/LinkState.h"

#include <memory>
#include <vector>

#include "core/FailureLog.h"
#include "core/link/LinkDurations.h"

namespace astrovane::Fundamentals {
namespace {
struct HandlerEntry {
  std::int64_t token;
  ConnectionStateHandler handler;
};
using HandlerList = std::vector<HandlerEntry>;
// The list is never changed in place: a change builds a new list and swaps it in when the list it
// started from is still current (retrying otherwise), so raising the event never waits for a change.
// The pointer itself is guarded by a mutex held only for the read or the swap (libstdc++'s atomic
// shared_ptr is invisible to the thread sanitizer).
std::mutex g_handlersMutex;
std::shared_ptr<const HandlerList> g_handlers = std::make_shared<const HandlerList>();
std::atomic<std::int64_t> g_nextToken{1};

std::shared_ptr<const HandlerList> LoadHandlers() {
  std::lock_guard lock(g_handlersMutex);
  return g_handlers;
}

bool CompareExchangeHandlers(const std::shared_ptr<const HandlerList>& expected,
                             std::shared_ptr<const HandlerList> desired) {
  std::lock_guard lock(g_handlersMutex);
  if (g_handlers != expected) return false;
  g_handlers = std::move(desired);
  return true;
}
}  // namespace

LinkDurationSettings& LinkDurations() {
  static LinkDurationSettings durations;
  return durations;
}

bool IsConnected(CommunicationDevice device) {
  switch (device) {
    case CommunicationDevice::Dome: return DomeConnected.load();
    case CommunicationDevice::Focuser: return FocuserConnected.load() || RotatorPresent.load();
    case CommunicationDevice::FilterWheel: return FilterWheelConnected.load();
    default: return MountConnected.load();
  }
}

bool ClearConnected(CommunicationDevice device) {
  switch (device) {
    case CommunicationDevice::Dome: return DomeConnected.exchange(false);
    case CommunicationDevice::Focuser: {
      const bool focuser = FocuserConnected.exchange(false);
      const bool rotator = RotatorPresent.exchange(false);
      return focuser || rotator;
    }
    case CommunicationDevice::FilterWheel: return FilterWheelConnected.exchange(false);
    default: return MountConnected.exchange(false);
  }
}

void ClearAllConnected() {
  MountConnected = false;
  DomeConnected = false;
  FocuserConnected = false;
  RotatorPresent = false;
  FilterWheelConnected = false;
}

std::int64_t AddConnectionStateChangedHandler(ConnectionStateHandler handler) {
  const std::int64_t token = g_nextToken.fetch_add(1);
  for (;;) {
    const auto current = LoadHandlers();
    auto next = std::make_shared<HandlerList>(*current);
    next->push_back({token, handler});
    if (CompareExchangeHandlers(current, std::move(next))) break;
  }
  return token;
}

void RemoveConnectionStateChangedHandler(std::int64_t token) {
  for (;;) {
    const auto current = LoadHandlers();
    auto next = std::make_shared<HandlerList>();
    for (const auto& e : *current)
      if (e.token != token) next->push_back(e);
    if (CompareExchangeHandlers(current, std::move(next))) break;
  }
}

void RaiseConnectionStateChanged(CommunicationDevice device, bool connected) {
  const std::shared_ptr<const HandlerList> handlers = LoadHandlers();
  const std::string place = DevicePlace(device, "connection state handler");
  bool allHeard = true;
  for (const auto& e : *handlers) {
    // One failing subscriber must not keep the others from hearing about the change.
    try {
      e.handler(device, connected);
    } catch (...) {
      allHeard = false;
      Fundamentals::LogFailure(place);
    }
  }
  if (allHeard) Fundamentals::ClearFailure(place);
}

}  // namespace astrovane::Fundamentals
