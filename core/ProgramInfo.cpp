/*
 * Builds the version number and text from the header's constants and keeps them for readers on
 * other threads, the number in an atomic, the text under a mutex.
 */
#include "core/ProgramInfo.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace astrovane::Fundamentals {
namespace {
std::atomic<int> g_version{0};
std::mutex g_textMutex;
std::string g_text;
}  // namespace

int ProgramVersion() { return g_version.load(); }

std::string ProgramVersionText() {
  std::lock_guard lock(g_textMutex);
  return g_text;
}

void ComputeProgramVersion() {
  int v = 0;
  // Overflow throws before either value is stored, so readers keep the earlier pair.
  if (__builtin_mul_overflow(kVersionMajor, 100, &v) || __builtin_add_overflow(v, kVersionMinor * 10, &v) ||
      __builtin_add_overflow(v, kVersionBuild, &v))
    throw std::overflow_error("program version out of range");
  g_version.store(v);
  std::lock_guard lock(g_textMutex);
  g_text = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + std::to_string(kVersionBuild);
}

}  // namespace astrovane::Fundamentals
