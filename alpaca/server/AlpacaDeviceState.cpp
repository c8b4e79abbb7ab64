#include "alpaca/server/AlpacaDeviceState.h"

#include "alpaca/server/AlpacaErrors.h"
#include "platform/Clock.h"

namespace astrovane::alpaca {

void AlpacaDeviceStateBuilder::AddData(std::string name, const std::function<AlpacaStateData()>& read) {
  try {
    entries_.push_back({std::move(name), read()});
  } catch (const AlpacaException& e) {
    if (e.ErrorNumber() == kAlpacaNotConnected) throw;
    // A property the device cannot report drops out of the list.
  }
}

std::vector<AlpacaStateValue> AlpacaDeviceStateBuilder::Build() {
  if (!entries_.empty()) entries_.push_back({std::string("TimeStamp"), AlpacaDateTime::Utc(CurrentUtcTicks())});
  return std::move(entries_);
}

}  // namespace astrovane::alpaca
