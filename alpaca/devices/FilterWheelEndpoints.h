#pragma once
#include "alpaca/devices/AlpacaFilterWheel.h"
#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaEndpointHandlers.h"

namespace astrovane::alpaca {

// The filter wheel's 20 routes under "/api/v1/filterwheel/{deviceNumber:int}".
class FilterWheelEndpoints {
 public:
  using Handlers = AlpacaEndpointHandlers<AlpacaDeviceKind::FilterWheel, AlpacaFilterWheel, FilterWheelAlpacaJsonContext>;

  // Adds the adapter to the run and maps the common routes, then the filter wheel's own.
  static void Map(AlpacaApplication& application);
  static void MapFilterWheelProperties(AlpacaRouteGroup<AlpacaFilterWheel>& group);
};

}  // namespace astrovane::alpaca
