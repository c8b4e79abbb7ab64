/*
 * Registers the member routes that all device kinds share on a route group and forwards each
 * request to the driver. GET lambdas hand back the value of one driver member; PUT lambdas that
 * need parameters read them from the request first. PUT routes that answer a value go through
 * detail::MapPutValue, the others wrap their lambda in Handlers::Action. The lambdas capture
 * nothing: driver and request come in with each call, so no device state is kept here.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "alpaca/server/AlpacaEndpointHandlers.h"
#include "alpaca/server/AlpacaRouting.h"

// The 16 routes every device has, in their registration order. Handlers is the device's
// AlpacaEndpointHandlers<Kind, Driver, Context>; Driver offers the common members:
//   std::string Action(const std::string& name, const std::string& parameters);
//   void CommandBlind(const std::string& command, bool raw);
//   bool CommandBool(const std::string& command, bool raw);
//   std::string CommandString(const std::string& command, bool raw);
//   bool Connected();  void SetConnected(bool);  void Connect();  void Disconnect();  bool Connecting();
//   std::vector<AlpacaStateValue> DeviceState();
//   std::string Description();  std::string DriverInfo();  std::string DriverVersion();  std::string Name();
//   std::int16_t InterfaceVersion();  std::vector<std::string> SupportedActions();
namespace astrovane::alpaca {

namespace detail {
// A PUT route that answers a value.
template <typename Handlers, typename T, typename Driver>
void MapPutValue(AlpacaRouteGroup<Driver>& group, const std::string& pattern,
                 typename Handlers::template ValueFunction<T> function) {
  // The handler owns the function, moved into its closure, so it does not depend on this call's
  // argument; context, transactions and driver are passed in anew for each request.
  group.MapPut(pattern, [function = std::move(function)](AlpacaHttpContext& context, std::int32_t deviceNumber,
                                                         AlpacaTransaction& transactions, Driver& driver) {
    return Handlers::template PutValueAsync<T>(context, deviceNumber, transactions, driver, function);
  });
}
}  // namespace detail

template <typename Handlers, typename Driver>
void MapCommonEndpoints(AlpacaRouteGroup<Driver>& group) {
  detail::MapPutValue<Handlers, std::string>(group, "/action", [](Driver& driver, const AlpacaRequest& request) {
    // Read into locals one by one, because C++ leaves the evaluation order of call arguments open;
    // this way "Action" is looked at before "Parameters".
    const std::string name = request.GetRequiredString("Action");
    const std::string parameters = request.GetRequiredString("Parameters");
    return driver.Action(name, parameters);
  });
  // Nothing is answered, hence Action and not MapPutValue. AlpacaDeviceCommon queues the command
  // with reply length 0, so the request waits for no device reply.
  Handlers::MapPut(group, "/commandblind",
                   typename Handlers::Action([](Driver& driver, const AlpacaRequest& request) {
                     const std::string command = request.GetRequiredString("Command");
                     const bool raw = request.GetBoolean("Raw");
                     driver.CommandBlind(command, raw);
                   }));
  // With AlpacaDeviceCommon only the reply "1" gives true; a time-out leaves the reply empty and
  // so answers false, not an error.
  detail::MapPutValue<Handlers, bool>(group, "/commandbool", [](Driver& driver, const AlpacaRequest& request) {
    const std::string command = request.GetRequiredString("Command");
    const bool raw = request.GetBoolean("Raw");
    return driver.CommandBool(command, raw);
  });
  detail::MapPutValue<Handlers, std::string>(group, "/commandstring",
                                             [](Driver& driver, const AlpacaRequest& request) {
                                               const std::string command = request.GetRequiredString("Command");
                                               // Raw only travels through here. AlpacaDeviceCommon
                                               // uses it to choose the check and the framing: raw
                                               // text must already be ":FI#", otherwise "FI" is
                                               // expected and gets its frame there.
                                               const bool raw = request.GetBoolean("Raw");
                                               return driver.CommandString(command, raw);
                                             });
  Handlers::template MapGet<bool>(group, "/connected",
                                  [](Driver& driver, const AlpacaRequest&) { return driver.Connected(); });
  // Shares its path with the GET above; the method tells them apart. In AlpacaDeviceCommon,
  // writing true or false here ends in the same SetConnected as the connect and disconnect routes.
  Handlers::MapPut(group, "/connected", typename Handlers::Action([](Driver& driver, const AlpacaRequest& request) {
                     driver.SetConnected(request.GetBoolean("Connected"));
                   }));
  Handlers::MapPut(group, "/connect",
                   typename Handlers::Action([](Driver& driver, const AlpacaRequest&) { driver.Connect(); }));
  // AlpacaDeviceCommon completes a connect inside the call itself, so its answer here is a
  // constant false.
  Handlers::template MapGet<bool>(group, "/connecting",
                                  [](Driver& driver, const AlpacaRequest&) { return driver.Connecting(); });
  // Entries that a driver adds through AddStateEntry are left out when their floating-point value
  // is NaN or infinite, so the list can vary in length.
  Handlers::template MapGet<std::vector<AlpacaStateValue>>(
      group, "/devicestate", [](Driver& driver, const AlpacaRequest&) { return driver.DeviceState(); });
  Handlers::MapPut(group, "/disconnect",
                   typename Handlers::Action([](Driver& driver, const AlpacaRequest&) { driver.Disconnect(); }));
  Handlers::template MapGet<std::string>(group, "/description",
                                         [](Driver& driver, const AlpacaRequest&) { return driver.Description(); });
  Handlers::template MapGet<std::string>(group, "/driverinfo",
                                         [](Driver& driver, const AlpacaRequest&) { return driver.DriverInfo(); });
  Handlers::template MapGet<std::string>(group, "/driverversion",
                                         [](Driver& driver, const AlpacaRequest&) { return driver.DriverVersion(); });
  // The profiles give 3 for the filter wheel and 4 for the other three devices.
  Handlers::template MapGet<std::int16_t>(group, "/interfaceversion", [](Driver& driver, const AlpacaRequest&) {
    return driver.InterfaceVersion();
  });
  Handlers::template MapGet<std::string>(group, "/name",
                                         [](Driver& driver, const AlpacaRequest&) { return driver.Name(); });
  Handlers::template MapGet<std::vector<std::string>>(
      group, "/supportedactions", [](Driver& driver, const AlpacaRequest&) { return driver.SupportedActions(); });
}

}  // namespace astrovane::alpaca
