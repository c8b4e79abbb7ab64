#pragma once
#include <atomic>
#include <stop_token>
#include <string>
#include <vector>

namespace astrovane::app {

// Everything after start-up in the windowed program: the Alpaca server, the main windows one after the
// other (a mode switch restarts the window), and the server's stop. stop closes the open main window
// without asking and ends the loop. Returns the exit code.
int RunWindowedProgram(const std::vector<std::string>& arguments, std::stop_token stop);

// Set while the program closes its window because it was told to stop (a signal): nothing is asked.
bool ClosingWithoutQuestion();

// Whether a window can be shown: a display, or a platform chosen through QT_QPA_PLATFORM.
bool HasDisplay();

}  // namespace astrovane::app
