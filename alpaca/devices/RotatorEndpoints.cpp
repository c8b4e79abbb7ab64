/*
 * Exposes the rotator adapter as HTTP routes. Map registers one adapter, binds a route group to it
 * and adds the common routes, the properties and the methods to that group. Requests carrying an
 * angle pass through one shared reader, so they all use the same parameter and the same precision.
 */
#include "alpaca/devices/RotatorEndpoints.h"

#include "alpaca/devices/AlpacaCommonEndpoints.h"

namespace astrovane::alpaca {
namespace {
// The rotator's angles are single precision: "Position" is narrowed to the nearest float.
float ReadAngle(const AlpacaRequest& request) { return static_cast<float>(request.GetDouble("Position")); }
}  // namespace

void RotatorEndpoints::Map(AlpacaApplication& application) {
  // Built through a factory because the constructor needs the application's stopping signal. The
  // lambda holds a reference, so the application must still exist when it is called.
  auto& service = application.AddSingleton<AlpacaRotator>(
      [&application] { return std::make_unique<AlpacaRotator>(application.Stopping()); });
  auto group = application.MapGroup(DeviceRouteGroupPattern(AlpacaDeviceKind::Rotator), service);
  MapCommonEndpoints<Handlers>(group);
  MapRotatorProperties(group);
  MapRotatorMethods(group);
}

void RotatorEndpoints::MapRotatorProperties(AlpacaRouteGroup<AlpacaRotator>& group) {
  using D = AlpacaRotator;
  Handlers::MapGet<bool>(group, "/canreverse", [](D& d, const AlpacaRequest&) { return d.CanReverse(); });
  Handlers::MapGet<bool>(group, "/ismoving", [](D& d, const AlpacaRequest&) { return d.IsMoving(); });
  // Angles are answered as float, matching the precision in which they are accepted.
  Handlers::MapGet<float>(group, "/mechanicalposition",
                          [](D& d, const AlpacaRequest&) { return d.MechanicalPosition(); });
  Handlers::MapGet<float>(group, "/position", [](D& d, const AlpacaRequest&) { return d.Position(); });
  Handlers::MapGet<bool>(group, "/reverse", [](D& d, const AlpacaRequest&) { return d.Reverse(); });
  Handlers::MapPut(group, "/reverse", Handlers::Action([](D& d, const AlpacaRequest& request) {
                     d.SetReverse(request.GetBoolean("Reverse"));
                   }));
  Handlers::MapGet<float>(group, "/stepsize", [](D& d, const AlpacaRequest&) { return d.StepSize(); });
  Handlers::MapGet<float>(group, "/targetposition", [](D& d, const AlpacaRequest&) { return d.TargetPosition(); });
}

void RotatorEndpoints::MapRotatorMethods(AlpacaRouteGroup<AlpacaRotator>& group) {
  using D = AlpacaRotator;
  Handlers::MapPut(group, "/halt", Handlers::Action([](D& d, const AlpacaRequest&) { d.Halt(); }));
  // This route and the three after it all take their angle from "Position"; only the adapter
  // method called tells a move from a sync. A double such as 123.456789012 is already rounded to
  // the nearest float before the adapter sees it.
  Handlers::MapPut(group, "/move",
                   Handlers::Action([](D& d, const AlpacaRequest& request) { d.Move(ReadAngle(request)); }));
  Handlers::MapPut(group, "/moveabsolute",
                   Handlers::Action([](D& d, const AlpacaRequest& request) { d.MoveAbsolute(ReadAngle(request)); }));
  Handlers::MapPut(group, "/movemechanical",
                   Handlers::Action([](D& d, const AlpacaRequest& request) { d.MoveMechanical(ReadAngle(request)); }));
  Handlers::MapPut(group, "/sync",
                   Handlers::Action([](D& d, const AlpacaRequest& request) { d.Sync(ReadAngle(request)); }));
}

}  // namespace astrovane::alpaca
