/*
 * Turns the reply to a mount query into values of the shared mount status. The command's meaning
 * names the field, the switch picks the matching parser, and a parser that yields nothing leaves
 * the stored value alone. Guiding rates are the exception: they are stored from any reply that is
 * not blank, and also written to the settings.
 */
#include "core/relay/MountQueryReplies.h"

#include <fmt/format.h>

#include "core/Settings.h"
#include "core/commands/MountReplies.h"
#include "core/relay/MountStatus.h"

namespace astrovane::relay {
namespace {

// The two types are separate because a parsed value may differ in type from the field and is
// converted when stored.
template <class T, class Value>
void StoreIf(std::atomic<T>& field, const std::optional<Value>& value) {
  if (value) field.store(*value);
}

}  // namespace

void StoreQueryReply(const mountcmd::CommandMeaning& query, std::string_view reply) {
  using mountcmd::StatusField;
  MountStatus& s = SharedMountStatus();
  // The index check below tests against the constant, so the array must have exactly that many
  // elements.
  static_assert(std::tuple_size_v<decltype(s.PointingModelTerms)> == mountcmd::kPointingModelTermCount);
  switch (query.field) {
    case StatusField::None: break;
    case StatusField::PointingModelTerm:
      // An index outside the model's terms stores nothing.
      if (query.termIndex >= 0 && query.termIndex < mountcmd::kPointingModelTermCount)
        StoreIf(s.PointingModelTerms[static_cast<std::size_t>(query.termIndex)],
                mountcmd::ParsePointingModelTerm(query.termIndex, reply));
      break;
    case StatusField::GuidingRates: {
      // A reply the exchange refused changes nothing; any other unusable one sets both rates to 50.
      if (mountcmd::IsBlankReply(reply)) break;
      const auto rates = mountcmd::ParseGuidingRates(reply);
      s.RaGuidingRate.store(rates.rightAscension);
      s.DecGuidingRate.store(rates.declination);
      // Two digits each, right ascension first: rates 50 and 5 are written as "5005".
      Fundamentals::SetSetting("MountGuidingRate", fmt::format("{:02}{:02}", rates.rightAscension, rates.declination));
      break;
    }
    case StatusField::CustomTrackingRate: StoreIf(s.CustomTrackingRate, mountcmd::ParseCustomTrackingRate(reply)); break;
    case StatusField::AltitudeLimit: StoreIf(s.AltitudeLimit, mountcmd::ParseAltitudeLimit(reply)); break;
    case StatusField::MeridianTreatment: StoreIf(s.MeridianTreatment, mountcmd::ParseMeridianTreatment(reply)); break;
    case StatusField::MaximumSlewRate: StoreIf(s.MaximumSlewRate, mountcmd::ParseMaximumSlewRate(reply)); break;
    case StatusField::GuidingFilter: StoreIf(s.GuidingFilterEnabled, mountcmd::ParseGuidingFilter(reply)); break;
    case StatusField::PecDataIntegrity: StoreIf(s.PecDataIntegrity, mountcmd::ParseStateDigit(reply)); break;
    case StatusField::PecRecordState: StoreIf(s.PecRecordState, mountcmd::ParseStateDigit(reply)); break;
    case StatusField::ParkPosition: {
      // The two halves are judged separately, so one can be updated while the other keeps its old
      // value.
      const auto position = mountcmd::ParseParkPosition(reply);
      StoreIf(s.ParkAltitude, position.altitude);
      StoreIf(s.ParkAzimuth, position.azimuth);
      break;
    }
    case StatusField::PointingCheck: StoreIf(s.PointingQueryResult, mountcmd::ParsePointingCheck(reply)); break;
  }
}

}  // namespace astrovane::relay
