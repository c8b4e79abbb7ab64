/*
 * Keeps a non-owning owner pointer per thread; BeginLongWait calls that owner first, so a refusal
 * throws before any token is returned.
 */
#include "core/LongWait.h"

namespace astrovane {
namespace {

thread_local LongWaitOwner* tlsOwner = nullptr;

}  // namespace

void SetLongWaitOwner(LongWaitOwner* owner) { tlsOwner = owner; }

std::stop_token BeginLongWait() {
  if (!tlsOwner) return {};
  tlsOwner->BeginLongWait();
  return tlsOwner->Stopping();
}

void ThrowLongWaitStopped() { throw LongWaitError("The request was ended: the server is stopping."); }

}  // namespace astrovane
