/*
 * Builds the list of callables that map each device's endpoints onto an application. The entries
 * capture nothing and touch an application only when called with one, so the list can be built
 * before any application exists.
 */
#include "alpaca/devices/AlpacaDeviceRegistrations.h"

#include "alpaca/devices/FilterWheelEndpoints.h"
#include "alpaca/devices/FocuserEndpoints.h"
#include "alpaca/devices/RotatorEndpoints.h"
#include "alpaca/devices/TelescopeEndpoints.h"

namespace astrovane::alpaca {

std::vector<AlpacaDeviceRegistration> AlpacaDeviceRegistrations() {
  return {
      [](AlpacaApplication& application) { TelescopeEndpoints::Map(application); },
      [](AlpacaApplication& application) { FilterWheelEndpoints::Map(application); },
      [](AlpacaApplication& application) { RotatorEndpoints::Map(application); },
      [](AlpacaApplication& application) { FocuserEndpoints::Map(application); },
  };
}

}  // namespace astrovane::alpaca
