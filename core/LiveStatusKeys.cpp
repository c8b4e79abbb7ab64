/*
 * Holds fixed tables of status keys with their idle values, hands them out as spans and answers
 * whether a key belongs to a store. The spans view constant arrays that live as long as the
 * program, so callers may keep them. The membership tests scan the same tables, so a key added to
 * a table is both listed and recognised.
 */
#include "core/LiveStatusKeys.h"

#include <algorithm>

namespace astrovane::Fundamentals {
namespace {

// Idle values are text and differ in form: "0000", "00" and "-1" stand beside the plain "0", so
// each key carries its own.
constexpr LiveStatusKey kMount[] = {
    {"Mount6thSpeed", "128"}, {"MountAltitude", "0"}, {"MountASCOMCanSearchZero", "0"},
    {"MountASCOMMountType", "0"}, {"MountASCOMRefractionEnabled", "0"}, {"MountAzimuth", "0"},
    {"MountDeclination", "0"}, {"MountDeltaSiderealTime", "0"}, {"MountDeltaTime", "0"},
    {"MountGuidingRate", "0000"}, {"MountHome", "0"}, {"MountParked", "0"},
    {"MountParkedCommandExpireTime", "0"}, {"MountPier", "-1"}, {"MountPrimaryAxisMaximumSpeed", "600"},
    {"MountRightAscension", "0"}, {"MountSecondaryAxisMaximumSpeed", "600"}, {"MountSlewing", "00"},
    {"MountSlewingCommandExpireTime", "0"}, {"MountTargetRightAscension", "0"},
    {"MountTargetDeclination", "0"}, {"MountTracking", "0"}, {"MountTrackingCommandExpireTime", "0"},
    {"MountPointingNormal", "0"}};
// The keys ending in 1 repeat the first set except for DomeShutterStatus, which has no such twin.
constexpr LiveStatusKey kDome[] = {
    {"DomeAltitude", "0"}, {"DomeAzimuth", "0"}, {"DomeHome", "0"}, {"DomeModel", "0"},
    {"DomeParked", "0"}, {"DomeSlewing", "0"}, {"DomeSlaved", "0"}, {"DomeShutterStatus", "0"},
    {"DomeAltitude1", "0"}, {"DomeAzimuth1", "0"}, {"DomeHome1", "0"}, {"DomeModel1", "0"},
    {"DomeParked1", "0"}, {"DomeSlewing1", "0"}, {"DomeSlaved1", "0"}};
constexpr LiveStatusKey kFocuser[] = {
    {"FocuserInMotion", "0"}, {"FocuserInMotionCommandExpireTime", "0"}, {"FocuserPosition", "0"},
    {"FocuserTemperature", "0"}, {"RotatorDeltaPosition", "0"}, {"RotatorInMotion", "0"},
    {"RotatorInMotionCommandExpireTime", "0"}, {"RotatorPosition", "0"}, {"RotatorReversed", "0"},
    {"RotatorReversedCommandExpireTime", "0"}};
constexpr LiveStatusKey kFilterWheel[] = {
    {"FilterWheelInMotion", "0"}, {"FilterWheelInMotionCommandExpireTime", "0"}, {"FilterWheelPosition", "0"}};

// Compares whole strings by content, case-sensitively, because the left side is a std::string.
bool Holds(std::span<const LiveStatusKey> keys, const std::string& key) {
  return std::any_of(keys.begin(), keys.end(), [&](const LiveStatusKey& k) { return key == k.key; });
}

}  // namespace

std::span<const LiveStatusKey> MountLiveStatusKeys() { return kMount; }
std::span<const LiveStatusKey> DomeLiveStatusKeys() { return kDome; }
std::span<const LiveStatusKey> FocuserLiveStatusKeys() { return kFocuser; }
std::span<const LiveStatusKey> FilterWheelLiveStatusKeys() { return kFilterWheel; }

// Accepts dome keys too, whereas the span from MountLiveStatusKeys covers kMount alone.
bool IsMountLiveStatusKey(const std::string& key) { return Holds(kMount, key) || Holds(kDome, key); }
bool IsFocuserLiveStatusKey(const std::string& key) { return Holds(kFocuser, key); }
bool IsFilterWheelLiveStatusKey(const std::string& key) {
  // This key is recognised here but is absent from the span, so a loop over the span does not
  // reach it.
  return Holds(kFilterWheel, key) || key == "MaxFilterWheelPosition";
}

}  // namespace astrovane::Fundamentals
