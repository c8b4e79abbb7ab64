#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace astrovane::alpaca {

// Alpaca error numbers.
inline constexpr std::int32_t kAlpacaNotImplemented = 0x400;      // 1024
inline constexpr std::int32_t kAlpacaInvalidValue = 0x401;        // 1025
inline constexpr std::int32_t kAlpacaValueNotSet = 0x402;         // 1026
inline constexpr std::int32_t kAlpacaNotConnected = 0x407;        // 1031
inline constexpr std::int32_t kAlpacaInvalidWhileParked = 0x408;  // 1032
inline constexpr std::int32_t kAlpacaInvalidOperation = 0x40B;    // 1035
inline constexpr std::int32_t kAlpacaUnexpectedError = 0x500;     // 1280, any failure that is no AlpacaException

// A failure on the Alpaca side that carries its Alpaca error number. Created through the factories;
// the caller throws it: throw AlpacaException::NotConnected("...").
class AlpacaException : public std::runtime_error {
 public:
  std::int32_t ErrorNumber() const noexcept { return errorNumber_; }

  static AlpacaException NotImplemented(const std::string& message) { return {message, kAlpacaNotImplemented}; }
  static AlpacaException InvalidValue(const std::string& message) { return {message, kAlpacaInvalidValue}; }
  static AlpacaException ValueNotSet(const std::string& message) { return {message, kAlpacaValueNotSet}; }
  static AlpacaException NotConnected(const std::string& message) { return {message, kAlpacaNotConnected}; }
  static AlpacaException InvalidWhileParked(const std::string& message) {
    return {message, kAlpacaInvalidWhileParked};
  }
  static AlpacaException InvalidOperation(const std::string& message) { return {message, kAlpacaInvalidOperation}; }

 protected:
  AlpacaException(const std::string& message, std::int32_t errorNumber)
      : std::runtime_error(message), errorNumber_(errorNumber) {}

 private:
  std::int32_t errorNumber_;
};

// A missing or malformed request parameter, ClientID or ClientTransactionID: the one failure answered
// with HTTP 400 (error number 1025).
class AlpacaBadRequestException : public AlpacaException {
 public:
  explicit AlpacaBadRequestException(const std::string& message) : AlpacaException(message, kAlpacaInvalidValue) {}
};

}  // namespace astrovane::alpaca
