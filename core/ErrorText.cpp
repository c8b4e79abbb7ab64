/*
 * Turns a caught error into text by rethrowing its exception_ptr and letting the catch clauses
 * tell std exceptions from other types. Causes are reached through std::rethrow_if_nested, one
 * recursive call for each level. The pointer passed in must not be null, since
 * std::rethrow_exception requires a real exception.
 */
#include "core/ErrorText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace astrovane::Fundamentals {
namespace {

std::string DescribeOne(const std::exception& e) { return Demangle(typeid(e).name()) + ": " + e.what(); }

// Called inside a catch (...) handler.
std::string CurrentNonStdTypeName() {
  auto* type = abi::__cxa_current_exception_type();
  return type ? Demangle(type->name()) : std::string("unknown exception");
}

void AppendChain(std::exception_ptr error, std::string& out, int depth) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (depth > 0) out += "\r\n ---> ";
    out += DescribeOne(e);
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      // The outermost error has depth 0, so causes at depths 1 to 8 are written and a ninth is
      // left out.
      if (depth < 8) AppendChain(std::current_exception(), out, depth + 1);
    }
  } catch (...) {
    if (depth > 0) out += "\r\n ---> ";
    out += CurrentNonStdTypeName();
  }
}

}  // namespace

std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : name;
  // The demangler allocates its result with malloc; out already holds a copy, and freeing null is
  // harmless.
  std::free(d);
  return out;
}

std::string DescribeOutermostError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return DescribeOne(e);
  } catch (...) {
    return "unknown error";
  }
}

std::string DescribeInnermostError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      // Still inside the handler, so std::current_exception is the cause just rethrown.
      return DescribeInnermostError(std::current_exception());
    }
    return DescribeOne(e);
  } catch (...) {
    return CurrentNonStdTypeName();
  }
}

void AppendErrorChain(std::exception_ptr error, std::string& out) { AppendChain(error, out, 0); }

}  // namespace astrovane::Fundamentals
