/*
 * Answers the Alpaca management requests that tell a client which API versions, server and devices
 * it has found. MapManagement binds three GET paths to callbacks that produce their value when
 * called, from fixed tables or from the program's version and the host name. GetRoot stands apart
 * and turns its description straight into JSON, without a transaction.
 */
#include "alpaca/server/AlpacaManagement.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "alpaca/server/AlpacaEndpointHandlers.h"
#include "core/ProgramInfo.h"

namespace astrovane::alpaca::Program {

const std::vector<std::int32_t>& ApiVersions() {
  static const std::vector<std::int32_t> versions{1};
  return versions;
}

// Number 0 repeats because Alpaca counts devices within a type; a second focuser would need number
// 1.
const std::vector<AlpacaConfiguredDevice>& ConfiguredDevices() {
  static const std::vector<AlpacaConfiguredDevice> devices{
      {kTelescopeDeviceName, "Telescope", 0, "ASCOM.Velsant2019.Telescope"},
      {"Velsant Filter Wheel", "FilterWheel", 0, "ASCOM.Velsant.FilterWheel"},
      {"Velsant Rotator", "Rotator", 0, "ASCOM.Velsant.Rotator"},
      {"Velsant Focuser", "Focuser", 0, "ASCOM.VelsantStandalone.Focuser"},
  };
  return devices;
}

std::string GetManufacturerVersion() {
  return fmt::format("{}.{}.{}.0", Fundamentals::kVersionMajor, Fundamentals::kVersionMinor,
                     Fundamentals::kVersionBuild);
}

std::string GetComputerName() {
  char buffer[256] = {};
  // The last byte is held back and stays zero, so the buffer is terminated even if the name is cut
  // short.
  if (::gethostname(buffer, sizeof buffer - 1) != 0)
    throw std::system_error(errno, std::generic_category(), "The computer's name could not be read");
  std::string name(buffer);
  // Keeps the part before the first dot, or the whole name if there is none.
  // "observatory-dome.local" becomes "observatory-dome", then "observatory-dom" at the
  // 15-character limit; ".local" leaves nothing and throws.
  name = name.substr(0, name.find('.'));
  if (name.empty()) throw std::runtime_error("The computer has no name.");
  if (name.size() > 15) name.resize(15);
  return name;
}

AlpacaServerDescription BuildServerDescription() {
  return AlpacaServerDescription{kServerName, kManufacturer, GetManufacturerVersion(), GetComputerName()};
}

AlpacaRootInfo BuildRootInfo() {
  AlpacaRootInfo info;
  info.ServerName = kServerName;
  info.Manufacturer = kManufacturer;
  info.AlpacaApiVersion = 1;
  // Must stay equal to the path that MapManagement registers for the device list.
  info.DevicePath = std::string("/management/v1/configureddevices");
  return info;
}

void MapManagement(AlpacaApplication& application) {
  auto& endpoints = application.Endpoints();
  endpoints.MapGet1("/management/apiversions", [](AlpacaHttpContext& context, AlpacaTransaction& transactions) {
    return GetManagementValueAsync<std::vector<std::int32_t>>(context, transactions, [] { return ApiVersions(); });
  });
  endpoints.MapGet1("/management/v1/description", [](AlpacaHttpContext& context, AlpacaTransaction& transactions) {
    return GetManagementValueAsync<AlpacaServerDescription>(context, transactions, [] { return BuildServerDescription(); });
  });
  endpoints.MapGet1("/management/v1/configureddevices",
                    [](AlpacaHttpContext& context, AlpacaTransaction& transactions) {
                      return GetManagementValueAsync<std::vector<AlpacaConfiguredDevice>>(
                          context, transactions, [] { return ConfiguredDevices(); });
                    });
}

AlpacaResult GetRoot() {
  return CreateJsonResult(TelescopeAlpacaJsonContext::TypeInfo<AlpacaRootInfo>(), BuildRootInfo());
}

}  // namespace astrovane::alpaca::Program
