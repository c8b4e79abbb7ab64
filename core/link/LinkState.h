#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/GuardedValue.h"
#include "core/ProgramState.h"  // FilterCount
#include "core/link/CommunicationDevice.h"

namespace astrovane::Fundamentals {

// Program-wide link state. Written by the link layer (and the relays' firmware checks), read by any
// thread; a reader accepts a value one step old.
inline std::atomic<bool> MountConnected{false};
inline std::atomic<bool> DomeConnected{false};
inline std::atomic<bool> FocuserConnected{false};
inline std::atomic<bool> RotatorPresent{false};  // set only together with FocuserConnected
inline std::atomic<bool> FilterWheelConnected{false};

// Identification values. A disconnect leaves them as they were, so the windows still show the last
// device that answered.
inline std::atomic<int> MountModelCode{0};
inline std::atomic<int> DomeType{0};  // 1 to 6
inline std::atomic<int> FocuserCode{0};
inline std::atomic<double> FocuserStepSize{0.0};
inline std::atomic<double> RotatorStepSize{0.0};
inline std::atomic<int> FilterWheelCode{0};
// Fundamentals::FilterCount lives in core/ProgramState.h.

// A text shared between threads ("" until first set).
using SharedText = GuardedValue<std::string>;

// Firmware dates, six-digit yymmdd texts as the device sent them; "" until the first reply of the right
// length, never cleared afterwards.
inline SharedText MainboardFirmwareDate;
inline SharedText HandControllerFirmwareDate;
inline SharedText RaBoardFirmwareDate;
inline SharedText DecBoardFirmwareDate;
inline SharedText DomeFirmwareDate;
inline SharedText FocuserFirmwareDate;
inline SharedText RotatorFirmwareDate;
inline SharedText FilterWheelFirmwareDate;

// The device's connected flag; the focuser counts as connected while either half of it is.
bool IsConnected(CommunicationDevice device);
// Clears the flag (both halves for the focuser) and tells whether it was set; a caller that gets true
// raises the connection-state event with false.
bool ClearConnected(CommunicationDevice device);
// Clears all five flags at once (the main-window loop before the start-up connection).
void ClearAllConnected();

// The connection-state event (device, connected). A handler is called by whichever thread changed the
// state, frequently under the link's lock, so it must neither wait for the link nor touch the UI
// directly: it posts what the windows need.
using ConnectionStateHandler = std::function<void(CommunicationDevice device, bool connected)>;
// Adds a handler; returns the token that removes it. The handler list is replaced lock-free.
std::int64_t AddConnectionStateChangedHandler(ConnectionStateHandler handler);
void RemoveConnectionStateChangedHandler(std::int64_t token);
// Calls every handler on this thread. A handler that throws is skipped over: the ones after it still run.
void RaiseConnectionStateChanged(CommunicationDevice device, bool connected);

}  // namespace astrovane::Fundamentals
