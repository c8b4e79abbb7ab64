#pragma once
#include <vector>

#include "alpaca/server/AlpacaApplication.h"

namespace astrovane::alpaca {

// The served devices in the host's mapping order (telescope, filter wheel, rotator, focuser); the
// program's entry gives the same list to each run of the host.
std::vector<AlpacaDeviceRegistration> AlpacaDeviceRegistrations();

}  // namespace astrovane::alpaca
