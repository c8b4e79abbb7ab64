#pragma once
#include <string_view>

namespace astrovane {

// Who queued a command on a device link.
enum class CommandSender {
  Unnamed,    // a request that names no device: nothing is predicted for it
  Program,    // the program's windows and relays
  Telescope,  // the Alpaca devices
  Focuser,
  Rotator,
};

// Writes at once what a queued command will do to the live status, each key with its
// "CommandExpireTime" companion, so that every reader sees it before the relay has even sent the
// command. The queue that takes the command calls this, for the program's windows and the Alpaca
// devices alike; queueName names the link. The senders differ in two points only: an Alpaca device
// predicts the state of its own device, and the telescope leaves a malformed "MountSlewing" alone
// where the windows build on "00".
void ApplyQueuedCommandEffect(std::string_view queueName, CommandSender sender, std::string_view command);

}  // namespace astrovane
