#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "alpaca/server/AlpacaHttp.h"
#include "alpaca/server/AlpacaTransaction.h"

// Route binding: every route of the host is added here, and each request that reaches a route gets its
// handler's arguments bound (device number from the route, the run's transaction counter, the device's
// adapter) before the handler runs and its result is written.
namespace astrovane::alpaca {

// The three handler shapes.
using AlpacaRootHandler = std::function<AlpacaResult()>;
using AlpacaManagementHandler = std::function<AlpacaResult(AlpacaHttpContext& context, AlpacaTransaction& transactions)>;
template <typename Driver>
using AlpacaDeviceHandler = std::function<AlpacaResult(AlpacaHttpContext& context, std::int32_t deviceNumber,
                                                       AlpacaTransaction& transactions, Driver& driver)>;

// An adapter of one run of the host: created on the first request that needs it, disposed when the run
// ends (its Dispose() when it has one, then its destructor).
class AlpacaServiceBase {
 public:
  virtual ~AlpacaServiceBase() = default;
  virtual void Dispose() = 0;
  virtual bool IsCreated() const = 0;
};

template <typename Driver>
class AlpacaService final : public AlpacaServiceBase {
 public:
  using Factory = std::function<std::unique_ptr<Driver>()>;
  explicit AlpacaService(Factory factory) : factory_(std::move(factory)) {}

  Driver& Get() {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = factory_();
    return *instance_;
  }
  bool IsCreated() const override {
    std::lock_guard lock(mutex_);
    return instance_ != nullptr;
  }
  void Dispose() override {
    std::unique_ptr<Driver> instance;
    {
      std::lock_guard lock(mutex_);
      instance = std::move(instance_);
    }
    if (!instance) return;
    if constexpr (requires(Driver& d) { d.Dispose(); }) instance->Dispose();
  }

 private:
  Factory factory_;
  mutable std::mutex mutex_;
  std::unique_ptr<Driver> instance_;
};

// The route table of one run. Routes are added while the host is set up, before it serves requests,
// and only read afterwards. Literal segments match without regard to letter case (the casing check has
// refused capitals before routing); "{deviceNumber:int}" matches an int32 text with optional blanks and
// sign.
class AlpacaEndpoints {
 public:
  // GET "/" (no arguments).
  void MapGet0(const std::string& pattern, AlpacaRootHandler handler);
  // The management GETs (context, transactions).
  void MapGet1(const std::string& pattern, AlpacaManagementHandler handler);

  // A device route: pattern is the complete pattern, group prefix included.
  template <typename Driver>
  void MapDevice(const std::string& verb, const std::string& pattern, AlpacaService<Driver>& service,
                 AlpacaDeviceHandler<Driver> handler) {
    Add(verb, pattern, [&service, handler = std::move(handler)](AlpacaHttpContext& context, Binding& binding) {
      // The counter and the adapter are taken even when the device number cannot be bound.
      AlpacaTransaction& transactions = *binding.Transactions;
      Driver& driver = service.Get();
      if (binding.Failed) return AlpacaResult{400, std::string(), std::string()};
      return handler(context, binding.DeviceNumber, transactions, driver);
    });
  }

  explicit AlpacaEndpoints(AlpacaTransaction& transactions) : transactions_(transactions) {}

  // Routes the request and runs its handler: 404 when no route matches the path, 405 when routes match
  // the path but none the method.
  AlpacaResult Dispatch(AlpacaHttpContext& context) const;

  struct Binding {
    AlpacaTransaction* Transactions = nullptr;
    std::int32_t DeviceNumber = 0;
    bool Failed = false;
  };

 private:
  struct Segment {
    std::string Literal;    // lower case
    std::string Parameter;  // name of a {name:int} segment
  };
  struct Route {
    std::string Verb;
    std::vector<Segment> Segments;
    bool HasDeviceNumber = false;
    std::function<AlpacaResult(AlpacaHttpContext&, Binding&)> Invoke;
  };

  void Add(const std::string& verb, const std::string& pattern,
           std::function<AlpacaResult(AlpacaHttpContext&, Binding&)> invoke);

  AlpacaTransaction& transactions_;
  std::vector<Route> routes_;
  // The routes (their places in routes_, in order) by their number of segments and last literal
  // segment, so a request is compared with a handful of them; routes that end in a parameter are
  // listed under their number of segments alone.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> index_;
};

// A device's route group, "/api/v1/<type>/{deviceNumber:int}": its GET and PUT registrations.
template <typename Driver>
class AlpacaRouteGroup {
 public:
  AlpacaRouteGroup(AlpacaEndpoints& endpoints, std::string prefix, AlpacaService<Driver>& service)
      : endpoints_(&endpoints), prefix_(std::move(prefix)), service_(&service) {}

  void MapGet(const std::string& pattern, AlpacaDeviceHandler<Driver> handler) {
    endpoints_->MapDevice<Driver>("GET", prefix_ + pattern, *service_, std::move(handler));
  }
  void MapPut(const std::string& pattern, AlpacaDeviceHandler<Driver> handler) {
    endpoints_->MapDevice<Driver>("PUT", prefix_ + pattern, *service_, std::move(handler));
  }
  const std::string& Prefix() const { return prefix_; }

 private:
  AlpacaEndpoints* endpoints_;
  std::string prefix_;
  AlpacaService<Driver>* service_;
};

}  // namespace astrovane::alpaca
