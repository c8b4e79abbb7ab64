/*
 * Exposes the focuser adapter as HTTP routes. Map registers one adapter, binds a route group to it
 * and fills that group with the common routes, the properties and the methods. The handlers keep
 * no state of their own: they read the parameters they need and pass them to the adapter.
 */
#include "alpaca/devices/FocuserEndpoints.h"

#include "alpaca/devices/AlpacaCommonEndpoints.h"

namespace astrovane::alpaca {

void FocuserEndpoints::Map(AlpacaApplication& application) {
  // The factory hands the adapter the application's stopping signal. It captures the application
  // by reference, so the application has to be alive when the factory runs.
  auto& service = application.AddSingleton<AlpacaFocuser>(
      [&application] { return std::make_unique<AlpacaFocuser>(application.Stopping()); });
  auto group = application.MapGroup(DeviceRouteGroupPattern(AlpacaDeviceKind::Focuser), service);
  MapCommonEndpoints<Handlers>(group);
  MapFocuserProperties(group);
  MapFocuserMethods(group);
}

void FocuserEndpoints::MapFocuserProperties(AlpacaRouteGroup<AlpacaFocuser>& group) {
  using D = AlpacaFocuser;
  Handlers::MapGet<bool>(group, "/absolute", [](D& d, const AlpacaRequest&) { return d.Absolute(); });
  Handlers::MapGet<bool>(group, "/ismoving", [](D& d, const AlpacaRequest&) { return d.IsMoving(); });
  // Answers with MaxStep, as "/maxstep" does, so a client sees the same limit for a single move as
  // for the whole travel.
  Handlers::MapGet<std::int32_t>(group, "/maxincrement", [](D& d, const AlpacaRequest&) { return d.MaxStep(); });
  Handlers::MapGet<std::int32_t>(group, "/maxstep", [](D& d, const AlpacaRequest&) { return d.MaxStep(); });
  Handlers::MapGet<std::int32_t>(group, "/position", [](D& d, const AlpacaRequest&) { return d.Position(); });
  Handlers::MapGet<double>(group, "/stepsize", [](D& d, const AlpacaRequest&) { return d.StepSize(); });
  Handlers::MapGet<bool>(group, "/tempcomp", [](D& d, const AlpacaRequest&) { return d.TempComp(); });
  Handlers::MapPut(group, "/tempcomp", Handlers::Action([](D& d, const AlpacaRequest& request) {
                     d.SetTempComp(request.GetBoolean("TempComp"));
                   }));
  Handlers::MapGet<bool>(group, "/tempcompavailable", [](D& d, const AlpacaRequest&) { return d.TempCompAvailable(); });
  Handlers::MapGet<double>(group, "/temperature", [](D& d, const AlpacaRequest&) { return d.Temperature(); });
}

void FocuserEndpoints::MapFocuserMethods(AlpacaRouteGroup<AlpacaFocuser>& group) {
  using D = AlpacaFocuser;
  Handlers::MapPut(group, "/halt", Handlers::Action([](D& d, const AlpacaRequest&) { d.Halt(); }));
  // The position goes to Move as the 32-bit integer read, with no range check at this level.
  Handlers::MapPut(group, "/move",
                   Handlers::Action([](D& d, const AlpacaRequest& request) { d.Move(request.GetInt32("Position")); }));
}

}  // namespace astrovane::alpaca
