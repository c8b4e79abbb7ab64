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

// Qt ends the process with exit() when it loses its display (the X server died). Static objects would
// then be destroyed under threads that still run, and the process would abort. While inside is true, an
// exit writes one log line and ends the process at once with code 1; the settings are already on disk.
void GuardExitInsideWindowLoop(bool inside);

// Whether a window can be shown: a display, or a platform chosen through QT_QPA_PLATFORM.
bool HasDisplay();

}  // namespace astrovane::app
