/*
 * Exposes the telescope adapter as HTTP routes. Map registers one adapter, binds a route group to
 * it and fills the group with common, property and method routes. Two small templates cover the
 * usual cases: a GET without parameters, and a PUT whose body reads its parameters and calls the
 * adapter. Routes that need more, such as a GET with parameters or the logged pier-side PUT, use
 * the handler class directly. Range and state checks are mostly left to the adapter; only the
 * settle time is narrowed here.
 */
#include "alpaca/devices/TelescopeEndpoints.h"

#include <stdexcept>

#include "alpaca/devices/AlpacaCommonEndpoints.h"
#include "alpaca/server/AlpacaLog.h"
#include "core/Log.h"
#include "platform/Numbers.h"

namespace astrovane::alpaca {
namespace {

using T = AlpacaTelescope;
using H = TelescopeEndpoints::Handlers;
using Request = AlpacaRequest;

// A GET route answering one member's value.
template <typename V, typename F>
void Get(TelescopeEndpoints::Group& group, const char* pattern, F member) {
  // The accessor is captured by value, since the route outlives this call. The cast fixes the
  // answered type as V, whatever the accessor itself returns.
  H::MapGet<V>(group, pattern, [member](T& t, const Request&) { return static_cast<V>(member(t)); });
}

// A PUT route whose body reads its parameters and calls the member.
template <typename F>
void Put(TelescopeEndpoints::Group& group, const char* pattern, F body) {
  H::MapPut(group, pattern, H::Action(body));
}

// Writes the entry of a PUT "/sideofpier" before its parameter is read, so refused requests show too.
void LogSideOfPierPut(const Request& request) {
  std::string raw;
  // A placeholder keeps an absent parameter apart from one sent with an empty value.
  if (!request.TryGetValue("SideOfPier", raw)) raw = "<missing>";
  const std::uint32_t clientId = request.ParseClientID();
  const std::uint32_t clientTransactionId = request.ParseClientTransactionID();
  // The raw text comes from the client, so it passes through EscapeForLog before it is placed
  // between the quotes.
  WriteAlpacaLog({AlpacaLogLevel::Information, TelescopeEndpoints::kLogCategory,
                  TelescopeEndpoints::kSideOfPierPutEventId, TelescopeEndpoints::kSideOfPierPutEventName,
                  "PUT SideOfPier request received. ClientID=" + num::FormatInt(clientId) +
                      ", ClientTransactionID=" + num::FormatInt(clientTransactionId) + ", RawSideOfPier='" +
                      Fundamentals::EscapeForLog(raw) + "'."});
}

// Refuses what a 16-bit value cannot hold instead of letting it wrap: 32767 passes, while 32768
// would turn into -32768 and throws instead.
std::int16_t ToInt16Checked(std::int32_t value) {
  if (value < INT16_MIN || value > INT16_MAX)
    throw std::overflow_error("Value was either too large or too small for an Int16.");
  return static_cast<std::int16_t>(value);
}

}  // namespace

void TelescopeEndpoints::Map(AlpacaApplication& application) {
  // The adapter receives the application's stopping signal through this factory. The captured
  // reference requires the application to be alive when the factory runs.
  auto& service = application.AddSingleton<AlpacaTelescope>(
      [&application] { return std::make_unique<AlpacaTelescope>(application.Stopping()); });
  auto group = application.MapGroup(DeviceRouteGroupPattern(AlpacaDeviceKind::Telescope), service);
  MapCommonEndpoints(group);
  MapTelescopeProperties(group);
  MapTelescopeMethods(group);
}

// The namespace qualifier is needed: inside this class the plain name finds this member, which
// hides the free template of the same name.
void TelescopeEndpoints::MapCommonEndpoints(Group& group) { alpaca::MapCommonEndpoints<Handlers>(group); }

// Maps the values a client can read and, where they can be set, the matching PUT on the same path.
// Getters and setters share an overloaded name on the adapter, so the presence of an argument
// decides which one runs.
void TelescopeEndpoints::MapTelescopeProperties(Group& g) {
  Get<AlpacaAlignmentMode>(g, "/alignmentmode", [](T& t) { return t.AlignmentMode(); });
  Get<double>(g, "/altitude", [](T& t) { return t.Altitude(); });
  Get<double>(g, "/aperturearea", [](T& t) { return t.ApertureArea(); });
  Get<double>(g, "/aperturediameter", [](T& t) { return t.ApertureDiameter(); });
  Get<bool>(g, "/athome", [](T& t) { return t.AtHome(); });
  Get<bool>(g, "/atpark", [](T& t) { return t.AtPark(); });
  // Mapped through the handler class because the answer depends on the "Axis" parameter, and the
  // Get helper does not pass the request on. The same holds for "/canmoveaxis" and
  // "/destinationsideofpier".
  H::MapGet<std::vector<AlpacaRate>>(g, "/axisrates",
                                     [](T& t, const Request& r) { return t.AxisRates(r.GetInt32("Axis")); });
  Get<double>(g, "/azimuth", [](T& t) { return t.Azimuth(); });
  Get<bool>(g, "/canfindhome", [](T& t) { return t.CanFindHome(); });
  H::MapGet<bool>(g, "/canmoveaxis", [](T& t, const Request& r) { return t.CanMoveAxis(r.GetInt32("Axis")); });
  Get<bool>(g, "/canpark", [](T& t) { return t.CanPark(); });
  Get<bool>(g, "/canpulseguide", [](T& t) { return t.CanPulseGuide(); });
  Get<bool>(g, "/cansetdeclinationrate", [](T& t) { return t.CanSetDeclinationRate(); });
  Get<bool>(g, "/cansetguiderates", [](T& t) { return t.CanSetGuideRates(); });
  Get<bool>(g, "/cansetpark", [](T& t) { return t.CanSetPark(); });
  Get<bool>(g, "/cansetpierside", [](T& t) { return t.CanSetPierSide(); });
  Get<bool>(g, "/cansetrightascensionrate", [](T& t) { return t.CanSetRightAscensionRate(); });
  Get<bool>(g, "/cansettracking", [](T& t) { return t.CanSetTracking(); });
  Get<bool>(g, "/canslew", [](T& t) { return t.CanSlew(); });
  Get<bool>(g, "/canslewaltaz", [](T& t) { return t.CanSlewAltAz(); });
  Get<bool>(g, "/canslewaltazasync", [](T& t) { return t.CanSlewAltAzAsync(); });
  Get<bool>(g, "/canslewasync", [](T& t) { return t.CanSlewAsync(); });
  Get<bool>(g, "/cansync", [](T& t) { return t.CanSync(); });
  Get<bool>(g, "/cansyncaltaz", [](T& t) { return t.CanSyncAltAz(); });
  Get<bool>(g, "/canunpark", [](T& t) { return t.CanUnpark(); });
  Get<double>(g, "/declination", [](T& t) { return t.Declination(); });
  Get<double>(g, "/declinationrate", [](T& t) { return t.DeclinationRate(); });
  Put(g, "/declinationrate", [](T& t, const Request& r) { t.DeclinationRate(r.GetDouble("DeclinationRate")); });
  H::MapGet<AlpacaPierSide>(g, "/destinationsideofpier", [](T& t, const Request& r) {
    // Read into locals to fix the order. C++ leaves the evaluation order of call arguments open,
    // so reading both inside the call could change which bad parameter is reported first.
    const double rightAscension = r.GetDouble("RightAscension");
    const double declination = r.GetDouble("Declination");
    return t.DestinationSideOfPier(rightAscension, declination);
  });
  Get<bool>(g, "/doesrefraction", [](T& t) { return t.DoesRefraction(); });
  Put(g, "/doesrefraction", [](T& t, const Request& r) { t.DoesRefraction(r.GetBoolean("DoesRefraction")); });
  Get<AlpacaEquatorialCoordinateType>(g, "/equatorialsystem", [](T& t) { return t.EquatorialSystem(); });
  Get<double>(g, "/focallength", [](T& t) { return t.FocalLength(); });
  Get<double>(g, "/guideratedeclination", [](T& t) { return t.GuideRateDeclination(); });
  Put(g, "/guideratedeclination",
      [](T& t, const Request& r) { t.GuideRateDeclination(r.GetDouble("GuideRateDeclination")); });
  Get<double>(g, "/guideraterightascension", [](T& t) { return t.GuideRateRightAscension(); });
  Put(g, "/guideraterightascension",
      [](T& t, const Request& r) { t.GuideRateRightAscension(r.GetDouble("GuideRateRightAscension")); });
  Get<bool>(g, "/ispulseguiding", [](T& t) { return t.IsPulseGuiding(); });
  Get<double>(g, "/rightascension", [](T& t) { return t.RightAscension(); });
  Get<double>(g, "/rightascensionrate", [](T& t) { return t.RightAscensionRate(); });
  Put(g, "/rightascensionrate",
      [](T& t, const Request& r) { t.RightAscensionRate(r.GetDouble("RightAscensionRate")); });
  Get<AlpacaPierSide>(g, "/sideofpier", [](T& t) { return t.SideOfPier(); });
  H::MapPut(g, "/sideofpier", H::ActionWithContext([](AlpacaHttpContext&, T& t, const Request& r) {
              // Logged before GetInt32 runs, so the entry exists even if the value cannot be read
              // or the setter refuses it.
              LogSideOfPierPut(r);
              // Passed on as a plain integer; the setter itself sorts out -1, 0, 1 and invalid
              // values.
              t.SideOfPier(r.GetInt32("SideOfPier"));
            }));
  Get<double>(g, "/siderealtime", [](T& t) { return t.SiderealTime(); });
  Get<double>(g, "/siteelevation", [](T& t) { return t.SiteElevation(); });
  Put(g, "/siteelevation", [](T& t, const Request& r) { t.SiteElevation(r.GetDouble("SiteElevation")); });
  Get<double>(g, "/sitelatitude", [](T& t) { return t.SiteLatitude(); });
  Put(g, "/sitelatitude", [](T& t, const Request& r) { t.SiteLatitude(r.GetDouble("SiteLatitude")); });
  Get<double>(g, "/sitelongitude", [](T& t) { return t.SiteLongitude(); });
  Put(g, "/sitelongitude", [](T& t, const Request& r) { t.SiteLongitude(r.GetDouble("SiteLongitude")); });
  Get<bool>(g, "/slewing", [](T& t) { return t.Slewing(); });
  Get<std::int16_t>(g, "/slewsettletime", [](T& t) { return t.SlewSettleTime(); });
  Put(g, "/slewsettletime",
      [](T& t, const Request& r) { t.SlewSettleTime(ToInt16Checked(r.GetInt32("SlewSettleTime"))); });
  Get<double>(g, "/targetdeclination", [](T& t) { return t.TargetDeclination(); });
  Put(g, "/targetdeclination", [](T& t, const Request& r) { t.TargetDeclination(r.GetDouble("TargetDeclination")); });
  Get<double>(g, "/targetrightascension", [](T& t) { return t.TargetRightAscension(); });
  Put(g, "/targetrightascension",
      [](T& t, const Request& r) { t.TargetRightAscension(r.GetDouble("TargetRightAscension")); });
  Get<bool>(g, "/tracking", [](T& t) { return t.Tracking(); });
  Put(g, "/tracking", [](T& t, const Request& r) { t.Tracking(r.GetBoolean("Tracking")); });
  Get<AlpacaDriveRate>(g, "/trackingrate", [](T& t) { return t.TrackingRate(); });
  // The GET answers an enum value, but the PUT hands over the raw integer and leaves its check to
  // the adapter.
  Put(g, "/trackingrate", [](T& t, const Request& r) { t.TrackingRate(r.GetInt32("TrackingRate")); });
  Get<std::vector<AlpacaDriveRate>>(g, "/trackingrates", [](T& t) { return t.TrackingRates(); });
  Get<AlpacaDateTime>(g, "/utcdate", [](T& t) { return t.UTCDate(); });
  Put(g, "/utcdate", [](T& t, const Request& r) { t.UTCDate(r.GetDateTime("UTCDate")); });
}

// Maps the actions, each as a PUT. Where an action takes two parameters they are read into locals
// first, so the order of reading stays the same on every request.
void TelescopeEndpoints::MapTelescopeMethods(Group& g) {
  Put(g, "/abortslew", [](T& t, const Request&) { t.AbortSlew(); });
  Put(g, "/findhome", [](T& t, const Request&) { t.FindHome(); });
  Put(g, "/moveaxis", [](T& t, const Request& r) {
    const std::int32_t axis = r.GetInt32("Axis");
    const double rate = r.GetDouble("Rate");
    t.MoveAxis(axis, rate);
  });
  Put(g, "/park", [](T& t, const Request&) { t.Park(); });
  Put(g, "/pulseguide", [](T& t, const Request& r) {
    const std::int32_t direction = r.GetInt32("Direction");
    const std::int32_t duration = r.GetInt32("Duration");
    t.PulseGuide(direction, duration);
  });
  Put(g, "/setpark", [](T& t, const Request&) { t.SetPark(); });
  // Holds the request until the slew has ended or failed. The async route below answers as soon as
  // the mount has accepted the slew, and the client then follows it through "/slewing".
  Put(g, "/slewtoaltaz", [](T& t, const Request& r) {
    const double azimuth = r.GetDouble("Azimuth");
    const double altitude = r.GetDouble("Altitude");
    t.SlewToAltAz(azimuth, altitude);
  });
  Put(g, "/slewtoaltazasync", [](T& t, const Request& r) {
    const double azimuth = r.GetDouble("Azimuth");
    const double altitude = r.GetDouble("Altitude");
    t.SlewToAltAzAsync(azimuth, altitude);
  });
  // Waits for the slew to end and then for the position to match. Both coordinate routes also
  // replace the stored target, so "/targetrightascension" and "/targetdeclination" reflect them
  // afterwards.
  Put(g, "/slewtocoordinates", [](T& t, const Request& r) {
    const double rightAscension = r.GetDouble("RightAscension");
    const double declination = r.GetDouble("Declination");
    t.SlewToCoordinates(rightAscension, declination);
  });
  Put(g, "/slewtocoordinatesasync", [](T& t, const Request& r) {
    const double rightAscension = r.GetDouble("RightAscension");
    const double declination = r.GetDouble("Declination");
    t.SlewToCoordinatesAsync(rightAscension, declination);
  });
  // Takes no coordinates: the slew uses the target stored earlier, through the two target PUT
  // routes or a previous coordinate call.
  Put(g, "/slewtotarget", [](T& t, const Request&) { t.SlewToTarget(); });
  Put(g, "/slewtotargetasync", [](T& t, const Request&) { t.SlewToTargetAsync(); });
  // Sent straight to the mount as horizontal angles; the stored equatorial target is not involved.
  Put(g, "/synctoaltaz", [](T& t, const Request& r) {
    const double azimuth = r.GetDouble("Azimuth");
    const double altitude = r.GetDouble("Altitude");
    t.SyncToAltAz(azimuth, altitude);
  });
  // Stores the coordinates as the new target before syncing, so a later "/slewtotarget" uses them
  // too.
  Put(g, "/synctocoordinates", [](T& t, const Request& r) {
    const double rightAscension = r.GetDouble("RightAscension");
    const double declination = r.GetDouble("Declination");
    t.SyncToCoordinates(rightAscension, declination);
  });
  // Like "/slewtotarget", works on the stored target and reads no parameters.
  Put(g, "/synctotarget", [](T& t, const Request&) { t.SyncToTarget(); });
  Put(g, "/unpark", [](T& t, const Request&) { t.Unpark(); });
}

}  // namespace astrovane::alpaca
