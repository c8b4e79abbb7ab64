#pragma once
#include <vector>

#include "alpaca/server/AlpacaApplication.h"

namespace astrovane::alpaca {

// Every device the server serves, in the order the host maps them: the telescope, the filter wheel,
// the rotator and the focuser. The program's entry hands this list to every run of the host.
std::vector<AlpacaDeviceRegistration> AlpacaDeviceRegistrations();

}  // namespace astrovane::alpaca
