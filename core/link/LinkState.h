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

// Identification values; they keep their last accepted value while the device is disconnected.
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

// The device's connected flag; for Focuser the focuser flag or the rotator flag.
bool IsConnected(CommunicationDevice device);
// Returns what IsConnected returned and clears the flag (both flags for Focuser). Callers raise the
// connection-state event with false when it returns true.
bool ClearConnected(CommunicationDevice device);
// Clears all five flags at once (the main-window loop before the start-up connection).
void ClearAllConnected();

// The connection-state event (device, connected). Handlers run on the thread that changes the state,
// often with the link's lock held: they must not block on the link and post their UI work themselves.
using ConnectionStateHandler = std::function<void(CommunicationDevice device, bool connected)>;
// Adds a handler; returns the token that removes it. The handler list is replaced lock-free.
std::int64_t AddConnectionStateChangedHandler(ConnectionStateHandler handler);
void RemoveConnectionStateChangedHandler(std::int64_t token);
// Calls every handler on this thread. A handler that throws is skipped over: the ones after it still run.
void RaiseConnectionStateChanged(CommunicationDevice device, bool connected);

}  // namespace astrovane::Fundamentals
