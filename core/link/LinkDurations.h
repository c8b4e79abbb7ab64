#pragma once
#include <atomic>

namespace astrovane::Fundamentals {

// The waits and time-outs of the device links. Tests shorten them; the program never changes them.
struct LinkDurationSettings {
  std::atomic<int> lossGraceMs{5000};              // a reported loss waits this long before it is declared
  std::atomic<int> reconnectAttempts{60};          // attempts of the reconnection loop
  std::atomic<int> reconnectPauseMs{1000};         // pause between two attempts, lock not held
  std::atomic<int> serialConnectingTimeoutMs{500};  // serial read/write time-out while identifying
  std::atomic<int> serialConnectedTimeoutMs{3000};  // ... once the device has identified
  std::atomic<int> socketTimeoutMs{4000};          // socket send/receive time-out once connected
  std::atomic<int> socketFirstAttemptTimeoutMs{1000};
  std::atomic<int> socketConnectTimeoutMs{1000};   // the non-blocking connect
  std::atomic<int> identifyFirstPauseMs{150};      // before the first identification try on a socket
  std::atomic<int> identifyNextPauseMs{200};       // before each later try
  std::atomic<int> bluetoothCacheMs{1000};         // the Bluetooth port table is rebuilt at most this often
};
LinkDurationSettings& LinkDurations();

}  // namespace astrovane::Fundamentals
