#include "app/WindowedProgram.h"

#include <cstdio>
#include <cstdlib>

#include "accessories/DomePanel.h"
#include "accessories/FilterWheelPanel.h"
#include "accessories/FocuserRotatorPanel.h"
#include "app/CameraOpticsSettings.h"
#include "app/DevicePages.h"
#include "app/MasterForm.h"
#include "app/Preferences.h"
#include "app/ShowHint.h"
#include "core/Log.h"
#include "core/MainWindowLoop.h"
#include "core/ProgramState.h"
#include "core/host/AlpacaHostControl.h"
#include "core/link/Links.h"
#include "forms/Form.h"
#include "forms/UiDispatcher.h"
#include "forms/WindowLife.h"
#include "mount/MountPanel.h"
#include "mount/MountWindowOpeners.h"

namespace astrovane::app {
namespace {
std::atomic<bool> g_insideWindowLoop{false};

void EndIfExitedInsideWindowLoop() {
  if (!g_insideWindowLoop.load()) return;
  Fundamentals::WriteLog("ERROR: The display connection was lost; the program ends.");
  std::_Exit(1);
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}
}  // namespace

void GuardExitInsideWindowLoop(bool inside) {
  static const bool registered = std::atexit(EndIfExitedInsideWindowLoop) == 0;
  (void)registered;
  g_insideWindowLoop = inside;
}

bool HasDisplay() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

int RunWindowedProgram(const std::vector<std::string>& arguments, std::stop_token stop) {
  if (!HasDisplay()) {
    Fundamentals::WriteLog("ERROR: No display for the main window.");
    std::fprintf(stderr,
                 "astrovane: no display for the main window (set DISPLAY, for example under Xvfb, or start the "
                 "server alone with --alpaca)\n");
    return 1;
  }
  forms::Form::EnsureApplicationInitialized();
  InstallMessageBox();
  // Every Mount tab of this run goes on from the last one's guards.
  DevicePages::SetPanelFactory(MainPage::Mount, [guards = std::make_shared<mount::BasicInformationGuards>()] {
    return new mount::MountPanel(guards);
  });
  DevicePages::SetPanelFactory(MainPage::Dome, [] { return new accessories::DomePanel(); });
  DevicePages::SetPanelFactory(MainPage::FocuserRotator, [] { return new accessories::FocuserRotatorPanel(); });
  DevicePages::SetPanelFactory(MainPage::FilterWheel, [] { return new accessories::FilterWheelPanel(); });
  // The Mount tab opens two of the application's dialogs.
  mount::SetMountWindowFactory(mount::MountWindowKind::CameraOptics, [] { return new CameraOpticsSettings(); });
  mount::SetMountWindowFactory(mount::MountWindowKind::Preferences, [] { return new Preferences(); });
  Fundamentals::StartAlpacaHostOnConfiguredPort(arguments);

  // A stop ends every open box and dialog unanswered and closes the window, from the UI thread; the
  // loop then ends since no restart is requested. A box shown while no main window runs (start-up
  // connection) ends the same way. The start-up connection and any other connection attempt end at
  // once from here: the UI thread may be waiting in one and would see the posted work only after it.
  // Set while the program closes its window because it was told to stop (a signal): nothing is asked.
  std::atomic<bool> stopping{false};
  std::stop_callback onStop(stop, [&stopping] {
    stopping = true;
    Fundamentals::StopConnecting();
    forms::UiDispatcher::Post([] {
      Fundamentals::RestartRequested = false;
      forms::EndNestedLoops();
      if (forms::Form* main = forms::Form::MainForm()) main->Close();
    });
  });
  int rc = 0;
  try {
    GuardExitInsideWindowLoop(true);
    Fundamentals::RunMainWindowLoop([&stop, &stopping] {
      if (stop.stop_requested()) return;
      MasterForm window(&stopping);
      forms::Form::RunApplication(window);
      if (!window.IsDisposed()) window.Dispose();
    });
  } catch (...) {
    GuardExitInsideWindowLoop(false);
    Fundamentals::ShutDownAfterMainWindows();
    throw;
  }
  GuardExitInsideWindowLoop(false);
  Fundamentals::ShutDownAfterMainWindows();
  return rc;
}

}  // namespace astrovane::app
