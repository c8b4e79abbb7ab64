#pragma once
#include <functional>
#include <string>
#include <vector>

#include "alpaca/wire/AlpacaStateValue.h"

namespace astrovane::alpaca {

// Gathers the entries of one DeviceState reply. Each read runs at once; a read that fails with a device
// error other than "not connected" leaves its entry out, any other failure ends the whole reply.
class AlpacaDeviceStateBuilder {
 public:
  template <typename Read>
  void Add(std::string name, Read&& read) {
    AddData(std::move(name), [&]() -> AlpacaStateData { return AlpacaStateData(read()); });
  }

  // The entries in the order added, then "TimeStamp" (UTC, now) when there was at least one.
  std::vector<AlpacaStateValue> Build();

 private:
  void AddData(std::string name, const std::function<AlpacaStateData()>& read);
  std::vector<AlpacaStateValue> entries_;
};

}  // namespace astrovane::alpaca
