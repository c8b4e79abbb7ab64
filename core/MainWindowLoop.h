#pragma once
#include <functional>

namespace astrovane::Fundamentals {

// The preparation of one main window: readiness and client counts "0", the connected flags cleared,
// the saved devices connected, and the link statistics started afresh.
void ResetBeforeMainWindow();

// Runs main windows until one closes without a restart request. runWindow shows one main window and
// returns when it has closed (it builds and frees the window itself). After each window every link is
// closed and the readiness keys read "0". An error that leaves runWindow leaves this loop too.
void RunMainWindowLoop(const std::function<void()>& runWindow);

// What follows the last window: the Alpaca server is stopped (waiting for it at most its stop time).
void ShutDownAfterMainWindows();

}  // namespace astrovane::Fundamentals
