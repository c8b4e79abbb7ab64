/*
 * Takes each device request through one fixed sequence, Run, and turns the outcome into a JSON
 * reply. MapGet and MapPut wrap an adapter call in a route lambda; on a request the lambda calls
 * GetValueAsync or PutAsync, which hand Run one callable for success and one for failure. Failures
 * travel as exceptions up to Run, where CreateErrorResponse and ErrorStatus give them a number and
 * an HTTP status. The handler class holds no instance state: adapter, transaction counter and HTTP
 * context come in as arguments. GetManagementValueAsync follows the same sequence without a device
 * number or an adapter.
 */
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "alpaca/server/AlpacaErrors.h"
#include "alpaca/server/AlpacaHttp.h"
#include "alpaca/server/AlpacaPathChecks.h"
#include "alpaca/server/AlpacaRequest.h"
#include "alpaca/server/AlpacaRouting.h"
#include "alpaca/server/AlpacaTransaction.h"
#include "alpaca/wire/AlpacaJsonContext.h"
#include "alpaca/wire/AlpacaResponse.h"
#include "core/LongWait.h"

// The request pipeline every device and management route ends in: check the device number, take the
// next server transaction number, read the parameters, run one adapter member, and answer its outcome
// as an Alpaca reply or an Alpaca error reply. Handlers build results; they write nothing themselves.
namespace astrovane::alpaca {

// A new kind also needs its case in DeviceTypeSegment, or its routes and error texts would say
// "telescope".
enum class AlpacaDeviceKind { Telescope, FilterWheel, Rotator, Focuser };

// "telescope", "filterwheel", "rotator", "focuser".
constexpr std::string_view DeviceTypeSegment(AlpacaDeviceKind kind) {
  switch (kind) {
    case AlpacaDeviceKind::Telescope: return "telescope";
    case AlpacaDeviceKind::FilterWheel: return "filterwheel";
    case AlpacaDeviceKind::Rotator: return "rotator";
    case AlpacaDeviceKind::Focuser: return "focuser";
  }
  // Reached only by a value that is none of the enumerators; it gives every path a return value.
  return "telescope";
}
// "/api/v1/<type>/{deviceNumber:int}"
inline std::string DeviceRouteGroupPattern(AlpacaDeviceKind kind) {
  // The segment is made a std::string first because a string_view cannot be joined to a literal
  // with +.
  return "/api/v1/" + std::string(DeviceTypeSegment(kind)) + "/{deviceNumber:int}";
}

// The error reply of a failure: its Alpaca error number (1280 for anything else) and its message.
AlpacaResponse CreateErrorResponse(std::uint32_t clientTransactionId, std::uint32_t serverTransactionId,
                                   std::exception_ptr failure);
// 400 exactly for AlpacaBadRequestException, else 200.
int ErrorStatus(std::exception_ptr failure);
// Status 400 with the text as a JSON string.
AlpacaResult CreateBadRequestResult(const std::string& text);

// Serialization happens here, so a failure in it is thrown to the caller before a result exists.
template <typename Record>
AlpacaResult CreateJsonResult(const AlpacaJsonTypeInfo<Record>& typeInfo, const Record& record, int status = 200) {
  return AlpacaResult{status, kJsonContentType, typeInfo.Serialize(record)};
}

// One copy per device: its adapter type and its reply context.
template <AlpacaDeviceKind Kind, typename Driver, typename JsonContext>
class AlpacaEndpointHandlers {
 public:
  using Action = std::function<void(Driver& driver, const AlpacaRequest& request)>;
  using ActionWithContext =
      std::function<void(AlpacaHttpContext& context, Driver& driver, const AlpacaRequest& request)>;
  // T cannot be deduced from a lambda, so callers of MapGet and GetValueAsync name it themselves,
  // as in MapGet<bool>.
  template <typename T>
  using ValueFunction = std::function<T(Driver& driver, const AlpacaRequest& request)>;

  static const AlpacaJsonTypeInfo<AlpacaResponse>& ResponseTypeInfo() {
    // Looked up once for each instantiation of the class. The reference is kept, so the object
    // behind it must live as long as requests are served.
    static const AlpacaJsonTypeInfo<AlpacaResponse>& info = JsonContext::template TypeInfo<AlpacaResponse>();
    return info;
  }
  template <typename T>
  static const AlpacaJsonTypeInfo<AlpacaValueResponse<T>>& GetValueResponseTypeInfo() {
    return JsonContext::template ValueResponseTypeInfo<T>();
  }

  // Runs to the end before it returns, despite its name: a long action holds the calling thread.
  // That is also why the callables may capture the arguments by reference.
  static AlpacaResult PutAsync(AlpacaHttpContext& context, std::int32_t deviceNumber, AlpacaTransaction& transactions,
                               Driver& driver, const Action& action) {
    return Run(context, deviceNumber, transactions, [&](const AlpacaRequest& request, std::uint32_t client,
                                                        std::uint32_t server) {
      action(driver, request);
      // Built only after the action has returned. If it throws, Run calls the second callable
      // instead, so success is not reported for a failed action.
      return CreateJsonResult(ResponseTypeInfo(), AlpacaResponse{client, server, 0, std::string()});
    }, [](std::uint32_t client, std::uint32_t server, std::exception_ptr failure) {
      return CreateErrorResult(client, server, failure);
    });
  }

  // The form whose action also receives the HTTP context.
  static AlpacaResult PutAsync(AlpacaHttpContext& context, std::int32_t deviceNumber, AlpacaTransaction& transactions,
                               Driver& driver, const ActionWithContext& action) {
    // The wrapper takes two arguments, so this call goes to the overload above and not back to
    // itself. The context is captured by reference, which holds because the call ends before this
    // function does.
    return PutAsync(context, deviceNumber, transactions, driver,
                    Action([&](Driver& d, const AlpacaRequest& request) { action(context, d, request); }));
  }

  template <typename T>
  static AlpacaResult GetValueAsync(AlpacaHttpContext& context, std::int32_t deviceNumber,
                                    AlpacaTransaction& transactions, Driver& driver, const ValueFunction<T>& function) {
    return Run(context, deviceNumber, transactions, [&](const AlpacaRequest& request, std::uint32_t client,
                                                        std::uint32_t server) {
      AlpacaValueResponse<T> reply;
      // A throw here discards the half-filled reply; the error reply is built anew.
      reply.Value = function(driver, request);
      reply.ClientTransactionID = client;
      reply.ServerTransactionID = server;
      return CreateValueResult<T>(reply);
    }, [](std::uint32_t client, std::uint32_t server, std::exception_ptr failure) {
      return CreateValueErrorResult<T>(client, server, failure);
    });
  }

  template <typename T>
  static AlpacaResult PutValueAsync(AlpacaHttpContext& context, std::int32_t deviceNumber,
                                    AlpacaTransaction& transactions, Driver& driver, const ValueFunction<T>& function) {
    // Nothing in the pipeline here depends on the HTTP method, so a PUT that returns a value can
    // share the GET path.
    return GetValueAsync<T>(context, deviceNumber, transactions, driver, function);
  }

  template <typename T>
  static AlpacaResult CreateValueResult(const AlpacaValueResponse<T>& reply) {
    return CreateJsonResult(GetValueResponseTypeInfo<T>(), reply);
  }

  template <typename T>
  static AlpacaResult CreateValueErrorResult(std::uint32_t clientTransactionId, std::uint32_t serverTransactionId,
                                             std::exception_ptr failure) {
    AlpacaValueResponse<T> reply;
    // Assigns only the base part, the transaction numbers and the error, and leaves Value as
    // AlpacaValueResponse<T> initializes it. The reply thus keeps the type a client expects from
    // this route.
    static_cast<AlpacaResponse&>(reply) = CreateErrorResponse(clientTransactionId, serverTransactionId, failure);
    return CreateJsonResult(GetValueResponseTypeInfo<T>(), reply, ErrorStatus(failure));
  }

  // The counterpart for routes that return no value. The failure is used twice: once for the body,
  // once for the HTTP status.
  static AlpacaResult CreateErrorResult(std::uint32_t clientTransactionId, std::uint32_t serverTransactionId,
                                        std::exception_ptr failure) {
    return CreateJsonResult(ResponseTypeInfo(), CreateErrorResponse(clientTransactionId, serverTransactionId, failure),
                            ErrorStatus(failure));
  }

  // Route registrations: the member runs through GetValueAsync / PutAsync.
  template <typename T>
  static void MapGet(AlpacaRouteGroup<Driver>& group, const std::string& pattern, ValueFunction<T> function) {
    // The function is moved into the lambda because the route outlives this call; each request
    // then uses that one stored copy.
    group.MapGet(pattern, [function = std::move(function)](AlpacaHttpContext& context, std::int32_t deviceNumber,
                                                           AlpacaTransaction& transactions, Driver& driver) {
      return GetValueAsync<T>(context, deviceNumber, transactions, driver, function);
    });
  }
  // Which MapPut a lambda reaches depends on its parameters: (driver, request) comes here,
  // (context, driver, request) goes to the overload below. A lambda that accepts both forms would
  // be ambiguous.
  static void MapPut(AlpacaRouteGroup<Driver>& group, const std::string& pattern, Action action) {
    group.MapPut(pattern, [action = std::move(action)](AlpacaHttpContext& context, std::int32_t deviceNumber,
                                                       AlpacaTransaction& transactions, Driver& driver) {
      return PutAsync(context, deviceNumber, transactions, driver, action);
    });
  }
  static void MapPut(AlpacaRouteGroup<Driver>& group, const std::string& pattern, ActionWithContext action) {
    group.MapPut(pattern, [action = std::move(action)](AlpacaHttpContext& context, std::int32_t deviceNumber,
                                                       AlpacaTransaction& transactions, Driver& driver) {
      return PutAsync(context, deviceNumber, transactions, driver, action);
    });
  }

 private:
  // Steps 1 to 6 and 9 of every device request; body builds the success reply.
  template <typename Body, typename OnError>
  static AlpacaResult Run(AlpacaHttpContext& context, std::int32_t deviceNumber, AlpacaTransaction& transactions,
                          const Body& body, const OnError& onError) {
    // Only device 0 exists. Number 1, for example, gets status 400 with a JSON string instead of
    // an Alpaca reply, and uses up no server transaction number.
    if (deviceNumber != 0) return CreateBadRequestResult(Program::GetDeviceNumberErrorText(DeviceTypeSegment(Kind)));
    // Taken outside the try block so that the error reply can carry it too. A request that fails
    // later has still used its number.
    const std::uint32_t server = transactions.NextServerTransactionID();
    // Stays 0 until the parse below succeeds, so a failure before that is answered with client
    // transaction number 0.
    std::uint32_t client = 0;
    try {
      AlpacaRequest request = AlpacaRequest::CreateAsync(context);
      // No result is used from these two calls; what counts is that a throw from either one keeps
      // the member from starting.
      request.GetClientID(context);
      request.GetClientTransactionID(context);
      // Parsed before the stop check, so that the refusal of a stopping server still carries the
      // client's own number. That refusal becomes error 1035 with HTTP status 200.
      client = request.ParseClientTransactionID();
      // A request read once the host stops: answered, but its member is not started.
      if (context.Stopping.stop_requested()) throw LongWaitError("The request was not started: the server is stopping.");
      // Called inside the try block, so failures of the adapter member and of the serialization
      // both end in onError.
      return body(request, client, server);
    } catch (...) {
      return onError(client, server, std::current_exception());
    }
  }
};

// The management routes' pipeline: no device number, ClientID not looked at, the value function takes
// no arguments; replies are written with the telescope's context.
template <typename T>
AlpacaResult GetManagementValueAsync(AlpacaHttpContext& context, AlpacaTransaction& transactions,
                                     const std::function<T()>& function) {
  using Context = TelescopeAlpacaJsonContext;
  // Management requests draw from the same kind of counter, and a failing one uses up its number
  // as well.
  const std::uint32_t server = transactions.NextServerTransactionID();
  std::uint32_t client = 0;
  try {
    AlpacaRequest request = AlpacaRequest::CreateAsync(context);
    request.GetClientTransactionID(context);
    // Must succeed before the value function runs; a malformed transaction number therefore ends
    // in the error reply without calling it.
    client = request.ParseClientTransactionID();
    AlpacaValueResponse<T> reply;
    reply.Value = function();
    reply.ClientTransactionID = client;
    reply.ServerTransactionID = server;
    return CreateJsonResult(Context::ValueResponseTypeInfo<T>(), reply);
  } catch (...) {
    // Kept in a variable because both the reply's error fields and the HTTP status are derived
    // from it.
    auto failure = std::current_exception();
    AlpacaValueResponse<T> reply;
    // As with device replies, only the base part is overwritten and Value keeps its initial
    // content.
    static_cast<AlpacaResponse&>(reply) = CreateErrorResponse(client, server, failure);
    return CreateJsonResult(Context::ValueResponseTypeInfo<T>(), reply, ErrorStatus(failure));
  }
}

}  // namespace astrovane::alpaca
