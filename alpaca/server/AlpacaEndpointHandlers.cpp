/*
 * Translates a caught failure into the parts of an HTTP reply: CreateErrorResponse fills the
 * Alpaca error number and message, ErrorStatus picks the HTTP status, and CreateBadRequestResult
 * answers with bare text instead of an Alpaca reply. The first two rethrow the exception they are
 * given, so it must not be null.
 */
#include "alpaca/server/AlpacaEndpointHandlers.h"

#include "core/JsonText.h"
#include "core/LongWait.h"

namespace astrovane::alpaca {

AlpacaResponse CreateErrorResponse(std::uint32_t clientTransactionId, std::uint32_t serverTransactionId,
                                   std::exception_ptr failure) {
  AlpacaResponse reply;
  reply.ClientTransactionID = clientTransactionId;
  reply.ServerTransactionID = serverTransactionId;
  // The first matching clause wins, so AlpacaException must stand before std::exception, its base;
  // otherwise its own number would be lost and 1280 reported.
  try {
    std::rethrow_exception(failure);
  } catch (const AlpacaException& e) {
    reply.ErrorNumber = e.ErrorNumber();
    reply.ErrorMessage = std::string(e.what());
  } catch (const LongWaitError& e) {
    // A wait the server refused (too many waiting) or ended (it stops): the operation was not done.
    reply.ErrorNumber = kAlpacaInvalidOperation;
    reply.ErrorMessage = std::string(e.what());
  } catch (const std::exception& e) {
    reply.ErrorNumber = kAlpacaUnexpectedError;
    reply.ErrorMessage = std::string(e.what());
  } catch (...) {
    reply.ErrorNumber = kAlpacaUnexpectedError;
    reply.ErrorMessage = std::string("Unknown error.");
  }
  return reply;
}

int ErrorStatus(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AlpacaBadRequestException&) {
    return 400;
  } catch (...) {
    return 200;
  }
}

AlpacaResult CreateBadRequestResult(const std::string& text) {
  return AlpacaResult{400, kJsonContentType, json::Quote(text)};
}

}  // namespace astrovane::alpaca
