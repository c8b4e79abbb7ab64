#pragma once
#include <mutex>
#include <optional>
#include <string>

namespace astrovane::sim {

// What ":DeviceInfo#" answers: model code (4 digits), dome type (2), focuser or filter-wheel code (2),
// the minimum program version (4), "#".
struct Identity {
  int modelCode = 0;
  int domeType = 0;
  int accessoryCode = 0;
  int minimumVersion = 100;
};

// One simulated device. Each kind handles its own commands in its own file; this base answers the
// identification and keeps the lock that guards the device's state (the serving thread and the test
// thread both touch it).
class SimulatedDevice {
 public:
  virtual ~SimulatedDevice() = default;
  virtual std::string KindName() const = 0;

  // The reply to one command frame (":" .. "#"), or nothing when the device does not answer it.
  std::optional<std::string> Handle(const std::string& command);

  Identity GetIdentity() const;
  void SetIdentity(const Identity& identity);
  // Replaces the identification reply verbatim (e.g. a garbled or short one); empty restores it.
  void SetIdentityReplyOverride(const std::string& reply);

 protected:
  explicit SimulatedDevice(Identity identity) : identity_(identity) {}
  // Called with mutex_ held.
  virtual std::optional<std::string> HandleCommand(const std::string& command) = 0;
  // Called with mutex_ held before every command: lets moving state advance with the time passed.
  virtual void Advance() {}
  // The identity, for use with mutex_ held.
  const Identity& IdentityLocked() const { return identity_; }

  mutable std::mutex mutex_;

 private:
  Identity identity_;
  std::string identityOverride_;
};

// Zero-padded decimal of width digits; with a sign when signed.
std::string Digits(long long value, int width, bool withSign = false);

}  // namespace astrovane::sim
