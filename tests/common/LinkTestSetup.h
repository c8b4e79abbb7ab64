#pragma once
#include <string>

#include "core/ProgramInfo.h"
#include "core/Settings.h"
#include "core/link/CommunicationDevice.h"
#include "core/link/LinkDurations.h"
#include "core/link/Links.h"

namespace astrovane::testing {

// Open stores, the program version, closed links with their background work running, and waits short
// enough for a simulator on loopback while still generous on a loaded machine.
inline void PrepareLinks() {
  Fundamentals::OpenStores();
  Fundamentals::ComputeProgramVersion();
  Fundamentals::ResumeLinkBackgroundWork();
  Fundamentals::ResumeConnectingForTesting();
  Fundamentals::ResetLinksForTesting();
  auto& d = Fundamentals::LinkDurations();
  d.lossGraceMs = 300;
  d.reconnectAttempts = 60;
  d.reconnectPauseMs = 50;
  d.serialConnectingTimeoutMs = 300;
  d.serialConnectedTimeoutMs = 1000;
  d.socketTimeoutMs = 1000;
  d.socketFirstAttemptTimeoutMs = 300;
  d.socketConnectTimeoutMs = 500;
  d.identifyFirstPauseMs = 10;
  d.identifyNextPauseMs = 10;
}

// Blanks every device's connection settings, so no test connects through an address an earlier one left.
inline void ClearLinkSettings() {
  for (CommunicationDevice device : kAllDevices)
    for (const char* suffix :
         {"Type", "COMPort", "EthernetPreset", "IPSegment1", "IPSegment2", "IPSegment3", "IPSegment4", "Socket"})
      Fundamentals::SetCommunicationSetting(device, suffix, "");
}

// Network settings of the mount or dome pointing at a simulator's TCP port on this machine (the benchmarks
// use it too).
inline void UseLoopbackTcp(CommunicationDevice device, int port) {
  Fundamentals::SetCommunicationSetting(device, "Type", "1");
  Fundamentals::SetCommunicationSetting(device, "EthernetPreset", "2");
  Fundamentals::SetCommunicationSetting(device, "IPSegment1", "127");
  Fundamentals::SetCommunicationSetting(device, "IPSegment2", "0");
  Fundamentals::SetCommunicationSetting(device, "IPSegment3", "0");
  Fundamentals::SetCommunicationSetting(device, "IPSegment4", "1");
  Fundamentals::SetCommunicationSetting(device, "Socket", std::to_string(port));
}

}  // namespace astrovane::testing
