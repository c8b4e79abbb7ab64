#include "core/MainWindowLoop.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/host/AlpacaHostControl.h"
#include "core/link/CommunicationChannel.h"
#include "core/link/LinkState.h"
#include "core/link/Links.h"

namespace astrovane::Fundamentals {
namespace {

void WriteReadinessDown() {
  SetSetting("AstrovaneReady", "0");
  SetFocuserSetting("ServerReady", "0");
  SetFilterWheelSetting("ServerReady", "0");
}

}  // namespace

void ResetBeforeMainWindow() {
  SetSetting("AstrovaneReady", "0");
  SetSetting("ASCOMConnections", "0");
  SetFocuserSetting("ServerReady", "0");
  SetFocuserSetting("ASCOMConnections", "0");
  SetFilterWheelSetting("ServerReady", "0");
  SetFilterWheelSetting("ASCOMConnections", "0");
  // A message box takes its buttons and countdown from its own request, so there is no program-wide
  // box state to clear here; the connected flags go without raising the event.
  ClearAllConnected();
  ConnectAllAtStartup();
  // The new window's statistics must not count the identification exchanges of the start-up connection.
  for (auto device : {CommunicationDevice::Mount, CommunicationDevice::Dome, CommunicationDevice::Focuser,
                      CommunicationDevice::FilterWheel}) {
    GetChannel(device).ResetStatistics();
  }
}

void RunMainWindowLoop(const std::function<void()>& runWindow) {
  RestartRequested = false;
  do {
    ResetBeforeMainWindow();
    RestartRequested = false;
    runWindow();
    DisconnectAll();
    WriteReadinessDown();
  } while (RestartRequested.load());
}

void ShutDownAfterMainWindows() {
  StopAlpacaHost();
  WaitForStoppedAlpacaHosts();
}

}  // namespace astrovane::Fundamentals
