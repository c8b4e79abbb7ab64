#pragma once
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "alpaca/server/AlpacaHostOptions.h"
#include "alpaca/server/AlpacaRouting.h"
#include "alpaca/server/AlpacaTransaction.h"

namespace astrovane::alpaca {

// One run of the host: its options, its transaction counter, its adapters and its routes. Device
// registrations add their adapter and map their route group on it while the host is set up.
class AlpacaApplication {
 public:
  AlpacaApplication(AlpacaHostOptions options, std::stop_token stopping)
      : options_(options), stopping_(std::move(stopping)), endpoints_(transactions_) {}
  AlpacaApplication(const AlpacaApplication&) = delete;
  AlpacaApplication& operator=(const AlpacaApplication&) = delete;
  ~AlpacaApplication() { DisposeServices(); }

  const AlpacaHostOptions& Options() const { return options_; }
  AlpacaTransaction& Transactions() { return transactions_; }
  AlpacaEndpoints& Endpoints() { return endpoints_; }
  // Fires when the run begins to stop: a member that waits long (a park, a slew) watches it and ends
  // its wait, so the host stops within its stop time.
  std::stop_token Stopping() const { return stopping_; }

  // An adapter of this run, created on first need by the factory (default: Driver's default
  // constructor), disposed when the run ends, in the reverse order of registration.
  template <typename Driver>
  AlpacaService<Driver>& AddSingleton(typename AlpacaService<Driver>::Factory factory = nullptr) {
    if (!factory) {
      if constexpr (std::is_default_constructible_v<Driver>) factory = [] { return std::make_unique<Driver>(); };
    }
    auto service = std::make_unique<AlpacaService<Driver>>(std::move(factory));
    auto& ref = *service;
    services_.push_back(std::move(service));
    return ref;
  }

  // The route group of a device ("/api/v1/telescope/{deviceNumber:int}" and the like).
  template <typename Driver>
  AlpacaRouteGroup<Driver> MapGroup(const std::string& prefix, AlpacaService<Driver>& service) {
    return AlpacaRouteGroup<Driver>(endpoints_, prefix, service);
  }

  // Disposes every adapter that was created (the end of the run).
  void DisposeServices() {
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) (*it)->Dispose();
  }
  bool AnyServiceCreated() const {
    for (const auto& s : services_)
      if (s->IsCreated()) return true;
    return false;
  }

 private:
  AlpacaHostOptions options_;
  std::stop_token stopping_;
  AlpacaTransaction transactions_;
  AlpacaEndpoints endpoints_;
  std::vector<std::unique_ptr<AlpacaServiceBase>> services_;
};

// Adds one device's adapter and routes to a run; the program installs one per device.
using AlpacaDeviceRegistration = std::function<void(AlpacaApplication& application)>;

}  // namespace astrovane::alpaca
