#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "alpaca/server/AlpacaApplication.h"
#include "alpaca/server/AlpacaHttp.h"
#include "alpaca/wire/AlpacaRecords.h"

// GET "/" and the Alpaca management interface.
namespace astrovane::alpaca::Program {

inline constexpr const char* kServerName = "Velsant Alpaca Driver";
inline constexpr const char* kManufacturer = "Velsant Corporation";
// The telescope's DeviceName, the same text as the telescope adapter's Description.
inline constexpr const char* kTelescopeDeviceName =
    "Velsant Torvel110,64,36,22, Quarlo, Ostrel, Dravin, Ketril series and Nocturo Mount";

// [1], built once.
const std::vector<std::int32_t>& ApiVersions();
// Telescope, filter wheel, rotator, focuser, each device number 0; built once.
const std::vector<AlpacaConfiguredDevice>& ConfiguredDevices();
// The program's version with its four parts ("10.0.0.0").
std::string GetManufacturerVersion();
// The computer's short name, at most 15 characters; throws when the system gives none.
std::string GetComputerName();

AlpacaServerDescription BuildServerDescription();
AlpacaRootInfo BuildRootInfo();

// The three management routes.
void MapManagement(AlpacaApplication& application);
// GET "/": the root information, no transaction number, the request not read.
AlpacaResult GetRoot();

}  // namespace astrovane::alpaca::Program
