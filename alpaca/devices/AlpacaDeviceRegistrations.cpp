#include "alpaca/devices/AlpacaDeviceRegistrations.h"

#include "alpaca/devices/FilterWheelEndpoints.h"
#include "alpaca/devices/FocuserEndpoints.h"
#include "alpaca/devices/RotatorEndpoints.h"

namespace astrovane::alpaca {

std::vector<AlpacaDeviceRegistration> AlpacaDeviceRegistrations() {
  return {
      // The telescope comes first.
      [](AlpacaApplication& application) { FilterWheelEndpoints::Map(application); },
      [](AlpacaApplication& application) { RotatorEndpoints::Map(application); },
      [](AlpacaApplication& application) { FocuserEndpoints::Map(application); },
  };
}

}  // namespace astrovane::alpaca
