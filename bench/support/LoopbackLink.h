#pragma once
#include <string>

#include "core/link/Links.h"

namespace astrovane::bench {

// Network settings of the mount or dome pointing at a simulator's TCP port on this machine.
inline void UseLoopbackTcp(CommunicationDevice device, int port) {
  Fundamentals::SetCommunicationSetting(device, "Type", "1");
  Fundamentals::SetCommunicationSetting(device, "EthernetPreset", "2");
  Fundamentals::SetCommunicationSetting(device, "IPSegment1", "127");
  Fundamentals::SetCommunicationSetting(device, "IPSegment2", "0");
  Fundamentals::SetCommunicationSetting(device, "IPSegment3", "0");
  Fundamentals::SetCommunicationSetting(device, "IPSegment4", "1");
  Fundamentals::SetCommunicationSetting(device, "Socket", std::to_string(port));
}

}  // namespace astrovane::bench
