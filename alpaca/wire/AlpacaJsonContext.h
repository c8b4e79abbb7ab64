#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "alpaca/wire/AlpacaJsonWriter.h"

// One reply context per device kind: the compile-time set of types that device may write, and one
// type entry per type. A request pipeline writes through its own device's context only, so a reply
// type that a device does not serve cannot slip through.
//
//   AlpacaValueResponse<float> reply;            // Value 0: also the zero value of a failed query
//   reply.ClientTransactionID = client;
//   reply.ServerTransactionID = server;
//   reply.Value = 271.25f;
//   std::string body = RotatorAlpacaJsonContext::ValueResponseTypeInfo<float>().Serialize(reply);
//   // {"Value":271.25,"ClientTransactionID":..,"ServerTransactionID":..,"ErrorNumber":0,"ErrorMessage":""}
namespace astrovane::alpaca {

enum class AlpacaJsonTypeKind { Value, Array, Object };

// Most replies fit, so writing one allocates once.
inline constexpr std::size_t kReplyReserve = 256;

// The failure of a type lookup for a type the context does not know.
class AlpacaJsonNotSupported : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The type entry of T in one context: its entry name, its kind and its writer.
template <typename T>
class AlpacaJsonTypeInfo {
 public:
  using WriteFunction = void (*)(std::string&, const T&);
  AlpacaJsonTypeInfo(std::string name, AlpacaJsonTypeKind kind, WriteFunction write)
      : name_(std::move(name)), kind_(kind), write_(write) {}
  AlpacaJsonTypeInfo(const AlpacaJsonTypeInfo&) = delete;
  AlpacaJsonTypeInfo& operator=(const AlpacaJsonTypeInfo&) = delete;

  const std::string& Name() const { return name_; }
  AlpacaJsonTypeKind Kind() const { return kind_; }
  // Appends the value's JSON text; NaN, infinities and oversized strings raise
  // std::invalid_argument (what was appended so far is not a reply).
  void Write(std::string& out, const T& value) const { write_(out, value); }
  std::string Serialize(const T& value) const {
    std::string out;
    out.reserve(kReplyReserve);
    write_(out, value);
    return out;
  }

 private:
  std::string name_;
  AlpacaJsonTypeKind kind_;
  WriteFunction write_;
};

template <typename Self, typename Types>
class AlpacaJsonContext;

// Self makes each device's context its own class, so two contexts never share an entry even when
// they know the same types.
template <typename Self, typename... Known>
class AlpacaJsonContext<Self, AlpacaTypeSet<Known...>> {
 public:
  using Types = AlpacaTypeSet<Known...>;
  template <typename T>
  static constexpr bool Knows = Types::template Contains<T>;

  // The entry of a known type: built on first use, the same object on every call.
  template <typename T>
    requires Knows<T>
  static const AlpacaJsonTypeInfo<T>& TypeInfo() {
    static const AlpacaJsonTypeInfo<T> info(AlpacaJsonEntryName<T>(), KindOf<T>(), &WriteValue<T>);
    return info;
  }

  // The entry of T, or nullptr when the context does not know T.
  template <typename T>
  static const AlpacaJsonTypeInfo<T>* GetTypeInfo() {
    if constexpr (Knows<T>)
      return &TypeInfo<T>();
    else
      return nullptr;
  }

  // The entry of AlpacaValueResponse<T>; for a T whose value reply the context does not know,
  // AlpacaJsonNotSupported "No JSON metadata registered for <T>.".
  template <typename T>
  static const AlpacaJsonTypeInfo<AlpacaValueResponse<T>>& ValueResponseTypeInfo() {
    if constexpr (Knows<AlpacaValueResponse<T>>)
      return TypeInfo<AlpacaValueResponse<T>>();
    else
      throw AlpacaJsonNotSupported("No JSON metadata registered for " + AlpacaJsonEntryName<T>() + ".");
  }

  // Writing a known type directly (an unknown one does not compile).
  template <typename T>
    requires Knows<T>
  static void Write(std::string& out, const T& value) {
    detail::WriteJson<Types>(out, value);
  }
  template <typename T>
    requires Knows<T>
  static std::string Serialize(const T& value) {
    std::string out;
    out.reserve(kReplyReserve);
    detail::WriteJson<Types>(out, value);
    return out;
  }

 private:
  template <typename T>
  static void WriteValue(std::string& out, const T& value) {
    detail::WriteJson<Types>(out, value);
  }
  template <typename T>
  static constexpr AlpacaJsonTypeKind KindOf() {
    if constexpr (detail::IsVector<T>::value)
      return AlpacaJsonTypeKind::Array;
    else if constexpr (detail::JsonRecord<T>)
      return AlpacaJsonTypeKind::Object;
    else
      return AlpacaJsonTypeKind::Value;
  }
};

// The 21 types of the rotator, focuser and filter-wheel replies.
using AlpacaAccessoryJsonTypes = AlpacaTypeSet<
    bool, double, float, std::int16_t, std::int32_t, std::uint32_t, std::string, std::vector<std::int32_t>,
    std::vector<std::string>, AlpacaStateValue, std::vector<AlpacaStateValue>, AlpacaResponse,
    AlpacaValueResponse<bool>, AlpacaValueResponse<double>, AlpacaValueResponse<float>,
    AlpacaValueResponse<std::int32_t>, AlpacaValueResponse<std::int16_t>, AlpacaValueResponse<std::string>,
    AlpacaValueResponse<std::vector<std::int32_t>>, AlpacaValueResponse<std::vector<std::string>>,
    AlpacaValueResponse<std::vector<AlpacaStateValue>>>;

// The 39 types of the telescope, management and root replies (no float, no 32-bit integer reply).
using AlpacaTelescopeJsonTypes = AlpacaTypeSet<
    bool, double, std::int16_t, std::int32_t, std::uint32_t, std::string, AlpacaDateTime,
    std::vector<std::int32_t>, std::vector<std::string>, AlpacaStateValue, std::vector<AlpacaStateValue>,
    AlpacaResponse, AlpacaValueResponse<bool>, AlpacaValueResponse<double>, AlpacaValueResponse<std::int16_t>,
    AlpacaValueResponse<std::string>, AlpacaValueResponse<std::vector<std::int32_t>>,
    AlpacaValueResponse<std::vector<std::string>>, AlpacaValueResponse<std::vector<AlpacaStateValue>>,
    AlpacaRootInfo, AlpacaServerDescription, AlpacaConfiguredDevice, std::vector<AlpacaConfiguredDevice>,
    AlpacaRate, std::vector<AlpacaRate>, AlpacaAlignmentMode, AlpacaDriveRate, std::vector<AlpacaDriveRate>,
    AlpacaEquatorialCoordinateType, AlpacaPierSide, AlpacaValueResponse<std::vector<AlpacaConfiguredDevice>>,
    AlpacaValueResponse<AlpacaServerDescription>, AlpacaValueResponse<AlpacaAlignmentMode>,
    AlpacaValueResponse<AlpacaDriveRate>, AlpacaValueResponse<std::vector<AlpacaDriveRate>>,
    AlpacaValueResponse<AlpacaEquatorialCoordinateType>, AlpacaValueResponse<AlpacaPierSide>,
    AlpacaValueResponse<std::vector<AlpacaRate>>, AlpacaValueResponse<AlpacaDateTime>>;

class RotatorAlpacaJsonContext final : public AlpacaJsonContext<RotatorAlpacaJsonContext, AlpacaAccessoryJsonTypes> {};
class FocuserAlpacaJsonContext final : public AlpacaJsonContext<FocuserAlpacaJsonContext, AlpacaAccessoryJsonTypes> {};
class FilterWheelAlpacaJsonContext final
    : public AlpacaJsonContext<FilterWheelAlpacaJsonContext, AlpacaAccessoryJsonTypes> {};
class TelescopeAlpacaJsonContext final
    : public AlpacaJsonContext<TelescopeAlpacaJsonContext, AlpacaTelescopeJsonTypes> {};

}  // namespace astrovane::alpaca
