/*
 * Publishes the filter wheel adapter over HTTP: one instance is registered with the application, a
 * route group is bound to it, and each handler forwards its request to that instance.
 */
#include "alpaca/devices/FilterWheelEndpoints.h"

#include <stdexcept>

#include "alpaca/devices/AlpacaCommonEndpoints.h"

namespace astrovane::alpaca {

void FilterWheelEndpoints::Map(AlpacaApplication& application) {
  auto& service = application.AddSingleton<AlpacaFilterWheel>();
  auto group = application.MapGroup(DeviceRouteGroupPattern(AlpacaDeviceKind::FilterWheel), service);
  // The common routes join the same group, so they reach the same adapter as the wheel's own.
  MapCommonEndpoints<Handlers>(group);
  MapFilterWheelProperties(group);
}

void FilterWheelEndpoints::MapFilterWheelProperties(AlpacaRouteGroup<AlpacaFilterWheel>& group) {
  using D = AlpacaFilterWheel;
  Handlers::MapGet<std::vector<std::int32_t>>(group, "/focusoffsets",
                                              [](D& d, const AlpacaRequest&) { return d.FocusOffsets(); });
  Handlers::MapGet<std::vector<std::string>>(group, "/names", [](D& d, const AlpacaRequest&) { return d.Names(); });
  Handlers::MapGet<std::int16_t>(group, "/position", [](D& d, const AlpacaRequest&) { return d.Position(); });
  Handlers::MapPut(group, "/position", Handlers::Action([](D& d, const AlpacaRequest& request) {
                     const std::int32_t position = request.GetInt32("Position");
                     // The parameter is read as 32 bits and checked before narrowing. Without the
                     // check 40000 would wrap to -25536; here it throws and SetPosition is not
                     // called.
                     if (position < INT16_MIN || position > INT16_MAX)
                       throw std::overflow_error("Value was either too large or too small for an Int16.");
                     d.SetPosition(static_cast<std::int16_t>(position));
                   }));
}

}  // namespace astrovane::alpaca
