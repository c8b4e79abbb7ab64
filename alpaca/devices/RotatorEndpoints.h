#pragma once
#include "alpaca/devices/AlpacaRotator.h"
#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaEndpointHandlers.h"

namespace astrovane::alpaca {

// The rotator's 29 routes under "/api/v1/rotator/{deviceNumber:int}".
class RotatorEndpoints {
 public:
  using Handlers = AlpacaEndpointHandlers<AlpacaDeviceKind::Rotator, AlpacaRotator, RotatorAlpacaJsonContext>;

  // Adds the adapter to the run and maps the common routes, the properties and the methods.
  static void Map(AlpacaApplication& application);
  static void MapRotatorProperties(AlpacaRouteGroup<AlpacaRotator>& group);
  static void MapRotatorMethods(AlpacaRouteGroup<AlpacaRotator>& group);
};

}  // namespace astrovane::alpaca
