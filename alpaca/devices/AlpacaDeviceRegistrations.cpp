#include "alpaca/devices/AlpacaDeviceRegistrations.h"

#include "alpaca/devices/FilterWheelEndpoints.h"

namespace astrovane::alpaca {

std::vector<AlpacaDeviceRegistration> AlpacaDeviceRegistrations() {
  return {
      // The telescope comes first.
      [](AlpacaApplication& application) { FilterWheelEndpoints::Map(application); },
  };
}

}  // namespace astrovane::alpaca
