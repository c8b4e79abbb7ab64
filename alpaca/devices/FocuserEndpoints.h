#pragma once
#include "alpaca/devices/AlpacaFocuser.h"
#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaEndpointHandlers.h"

namespace astrovane::alpaca {

// The focuser's 28 routes under "/api/v1/focuser/{deviceNumber:int}".
class FocuserEndpoints {
 public:
  using Handlers = AlpacaEndpointHandlers<AlpacaDeviceKind::Focuser, AlpacaFocuser, FocuserAlpacaJsonContext>;

  // Adds the adapter to the run and maps the common routes, the properties and the methods.
  static void Map(AlpacaApplication& application);
  static void MapFocuserProperties(AlpacaRouteGroup<AlpacaFocuser>& group);
  static void MapFocuserMethods(AlpacaRouteGroup<AlpacaFocuser>& group);
};

}  // namespace astrovane::alpaca
