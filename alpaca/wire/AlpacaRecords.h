/*
 * Plain data types that describe their own JSON form at compile time. Each record pairs its data
 * members with their JSON names in JsonFields(), and a writer can walk that tuple without knowing
 * the record. Records carry their type name as a static member, while the enumerations, which
 * cannot have members, get theirs from a free function overloaded on the enumeration type. Nothing
 * here converts or checks a value.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "alpaca/wire/AlpacaResponse.h"

// The records of the management interface, of GET "/" and of the telescope's axis rates, and the
// telescope's enumerations (written as their numbers).
namespace astrovane::alpaca {

// The numbers are what a client receives, so they are part of the wire form: reordering the names
// is harmless, renumbering them changes the replies.
enum class AlpacaAlignmentMode : std::int32_t { AltAz = 0, Polar = 1, GermanPolar = 2 };
enum class AlpacaDriveRate : std::int32_t { Sidereal = 0, Lunar = 1, Solar = 2, King = 3 };
enum class AlpacaEquatorialCoordinateType : std::int32_t { Other = 0, Topocentric = 1, J2000 = 2, J2050 = 3, B1950 = 4 };
// Unknown is -1, which needs the signed underlying type. A value-initialised pier side is 0 and
// therefore East, so Unknown has to be set explicitly.
enum class AlpacaPierSide : std::int32_t { Unknown = -1, East = 0, West = 1 };

// The argument is unnamed because its type alone selects the overload; a new enumeration needs an
// overload of its own beside these.
constexpr std::string_view JsonTypeName(AlpacaAlignmentMode) { return "AlpacaAlignmentMode"; }
constexpr std::string_view JsonTypeName(AlpacaDriveRate) { return "AlpacaDriveRate"; }
constexpr std::string_view JsonTypeName(AlpacaEquatorialCoordinateType) { return "AlpacaEquatorialCoordinateType"; }
constexpr std::string_view JsonTypeName(AlpacaPierSide) { return "AlpacaPierSide"; }

// A new member appears in the JSON once it is also added to JsonFields(), at the position where it
// should be written. The strings start absent rather than empty, while DeviceNumber has no absent
// state and starts at 0.
struct AlpacaConfiguredDevice {
  std::optional<std::string> DeviceName;
  std::optional<std::string> DeviceType;
  std::int32_t DeviceNumber = 0;
  std::optional<std::string> UniqueID;

  static constexpr std::string_view JsonTypeName = "AlpacaConfiguredDevice";
  static constexpr auto JsonFields() {
    return std::tuple{JsonField("DeviceName", &AlpacaConfiguredDevice::DeviceName),
                      JsonField("DeviceType", &AlpacaConfiguredDevice::DeviceType),
                      JsonField("DeviceNumber", &AlpacaConfiguredDevice::DeviceNumber),
                      JsonField("UniqueID", &AlpacaConfiguredDevice::UniqueID)};
  }
};

struct AlpacaServerDescription {
  std::optional<std::string> ServerName;
  std::optional<std::string> Manufacturer;
  std::optional<std::string> ManufacturerVersion;
  std::optional<std::string> Location;

  static constexpr std::string_view JsonTypeName = "AlpacaServerDescription";
  // The member pointers tie each name to its member, so the order of the tuple, not that of the
  // declarations, decides the written order.
  static constexpr auto JsonFields() {
    return std::tuple{JsonField("ServerName", &AlpacaServerDescription::ServerName),
                      JsonField("Manufacturer", &AlpacaServerDescription::Manufacturer),
                      JsonField("ManufacturerVersion", &AlpacaServerDescription::ManufacturerVersion),
                      JsonField("Location", &AlpacaServerDescription::Location)};
  }
};

// The whole body of GET "/", never wrapped in the envelope.
struct AlpacaRootInfo {
  std::optional<std::string> ServerName;
  std::optional<std::string> Manufacturer;
  // The version and the path have defaults, so a caller has just the two names above to fill in.
  std::int32_t AlpacaApiVersion = 1;
  std::optional<std::string> DevicePath = std::string("/management/v1/configureddevices");

  static constexpr std::string_view JsonTypeName = "AlpacaRootInfo";
  static constexpr auto JsonFields() {
    return std::tuple{JsonField("ServerName", &AlpacaRootInfo::ServerName),
                      JsonField("Manufacturer", &AlpacaRootInfo::Manufacturer),
                      JsonField("AlpacaApiVersion", &AlpacaRootInfo::AlpacaApiVersion),
                      JsonField("DevicePath", &AlpacaRootInfo::DevicePath)};
  }
};

// One range of an axis's rates, degrees per second.
struct AlpacaRate {
  // A default rate is the range from 0 to 0.
  double Minimum = 0;
  double Maximum = 0;

  static constexpr std::string_view JsonTypeName = "AlpacaRate";
  static constexpr auto JsonFields() {
    return std::tuple{JsonField("Minimum", &AlpacaRate::Minimum), JsonField("Maximum", &AlpacaRate::Maximum)};
  }
};

}  // namespace astrovane::alpaca
