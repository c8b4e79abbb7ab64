#pragma once

#include <exception>
#include <string>

namespace astrovane::Fundamentals {

// Readable C++ type name of a mangled name; the name itself when it cannot be demangled.
std::string Demangle(const char* name);

// "type: message" of the error itself, nested causes ignored; "unknown error" for a non-std error.
std::string DescribeOutermostError(std::exception_ptr error);

// "type: message" of the innermost nested cause; the type name (or "unknown exception") for a
// non-std error.
std::string DescribeInnermostError(std::exception_ptr error);

// Appends "type: message" of the error and each nested cause (up to 8 deep), causes on lines of
// their own starting " ---> ".
void AppendErrorChain(std::exception_ptr error, std::string& out);

}  // namespace astrovane::Fundamentals
