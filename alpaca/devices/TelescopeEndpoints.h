#pragma once
#include "alpaca/devices/AlpacaTelescope.h"
#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaEndpointHandlers.h"

namespace astrovane::alpaca {

// The telescope's 96 routes under "/api/v1/telescope/{deviceNumber:int}": the 16 common ones, 64
// property routes and 16 method routes.
class TelescopeEndpoints {
 public:
  using Handlers = AlpacaEndpointHandlers<AlpacaDeviceKind::Telescope, AlpacaTelescope, TelescopeAlpacaJsonContext>;
  using Group = AlpacaRouteGroup<AlpacaTelescope>;

  // Adds the adapter to the run (its long waits end when the run stops) and maps every route.
  static void Map(AlpacaApplication& application);
  static void MapCommonEndpoints(Group& group);
  static void MapTelescopeProperties(Group& group);
  static void MapTelescopeMethods(Group& group);

  // The log category and event of PUT "/sideofpier".
  static constexpr const char* kLogCategory = "TelescopeEndpoints";
  static constexpr int kSideOfPierPutEventId = 1;
  static constexpr const char* kSideOfPierPutEventName = "SideOfPierPutReceived";
};

}  // namespace astrovane::alpaca
