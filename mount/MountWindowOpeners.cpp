#include "mount/MountWindowOpeners.h"

#include <array>

#include "forms/Form.h"

namespace astrovane::mount {
namespace {

std::array<MountWindowFactory, kMountWindowKindCount>& SetFactories() {
  static std::array<MountWindowFactory, kMountWindowKindCount> factories;
  return factories;
}

// The windows of this folder that exist so far; the others are added here as they arrive.
MountWindowFactory BuiltInFactory(MountWindowKind kind) {
  switch (kind) {
    default:
      return {};
  }
}

}  // namespace

void SetMountWindowFactory(MountWindowKind kind, MountWindowFactory factory) {
  const auto index = static_cast<std::size_t>(kind);
  if (index < SetFactories().size()) SetFactories()[index] = std::move(factory);
}

MountWindowFactory GetMountWindowFactory(MountWindowKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= SetFactories().size()) return {};
  if (SetFactories()[index]) return SetFactories()[index];
  return BuiltInFactory(kind);
}

void ResetMountWindowFactories() {
  for (auto& factory : SetFactories()) factory = {};
}

}  // namespace astrovane::mount
