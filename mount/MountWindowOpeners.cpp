#include "mount/MountWindowOpeners.h"

#include <array>

#include "forms/Form.h"
#include "mount/MountSlew.h"
#include "mount/MountZeroPosition.h"
#if __has_include("mount/MountPark.h")
#include "mount/MountPark.h"
#endif
#if __has_include("mount/MountSettings.h")
#include "mount/MountSettings.h"
#endif
#if __has_include("mount/MountPoleStarPosition.h")
#include "mount/MountPoleStarPosition.h"
#endif
#if __has_include("mount/MountPointingModelMenu.h")
#include "mount/MountPointingModelMenu.h"
#endif
#if __has_include("mount/MountPeriodicErrorCorrection.h")
#include "mount/MountPeriodicErrorCorrection.h"
#endif
#if __has_include("mount/MountProFeatures.h")
#include "mount/MountProFeatures.h"
#endif
#if __has_include("mount/MountMechanicalZeroPositionCorrection.h")
#include "mount/MountMechanicalZeroPositionCorrection.h"
#endif

namespace astrovane::mount {
namespace {

std::array<MountWindowFactory, kMountWindowKindCount>& SetFactories() {
  static std::array<MountWindowFactory, kMountWindowKindCount> factories;
  return factories;
}

std::array<SelfManagedMountWindow, kMountWindowKindCount>& SetSelfManaged() {
  static std::array<SelfManagedMountWindow, kMountWindowKindCount> windows;
  return windows;
}

// The windows of this folder that make themselves single (the slew and zero-position windows).
SelfManagedMountWindow BuiltInSelfManaged(MountWindowKind kind) {
  if (kind == MountWindowKind::Slew) {
    return {[] { MountSlew::Open(); }, []() -> forms::Form* { return MountSlew::OpenWindow(); }};
  }
  if (kind == MountWindowKind::ZeroPosition) {
    return {[] { MountZeroPosition::Open(); }, []() -> forms::Form* { return MountZeroPosition::OpenWindow(); }};
  }
  return {};
}

// The windows of this folder that the tab makes and keeps single itself, each wired once its window
// is part of the folder.
MountWindowFactory BuiltInFactory(MountWindowKind kind) {
  switch (kind) {
#if __has_include("mount/MountPark.h")
    case MountWindowKind::Park: return &MountPark::Open;
#endif
#if __has_include("mount/MountSettings.h")
    case MountWindowKind::Settings: return &MountSettings::Open;
#endif
#if __has_include("mount/MountPoleStarPosition.h")
    case MountWindowKind::PoleStar: return &MountPoleStarPosition::Open;
#endif
#if __has_include("mount/MountPointingModelMenu.h")
    case MountWindowKind::PointingModel: return &MountPointingModelMenu::Open;
#endif
#if __has_include("mount/MountPeriodicErrorCorrection.h")
    case MountWindowKind::PeriodicErrorCorrection: return &MountPeriodicErrorCorrection::Open;
#endif
#if __has_include("mount/MountProFeatures.h")
    case MountWindowKind::ProFeatures: return &MountProFeatures::Open;
#endif
#if __has_include("mount/MountMechanicalZeroPositionCorrection.h")
    case MountWindowKind::MechanicalZero: return &MountMechanicalZeroPositionCorrection::Open;
#endif
    default: return {};
  }
}

std::size_t IndexOf(MountWindowKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

void SetMountWindowFactory(MountWindowKind kind, MountWindowFactory factory) {
  if (IndexOf(kind) < SetFactories().size()) SetFactories()[IndexOf(kind)] = std::move(factory);
}

MountWindowFactory GetMountWindowFactory(MountWindowKind kind) {
  if (IndexOf(kind) >= SetFactories().size()) return {};
  if (SetFactories()[IndexOf(kind)]) return SetFactories()[IndexOf(kind)];
  return BuiltInFactory(kind);
}

void SetSelfManagedMountWindow(MountWindowKind kind, SelfManagedMountWindow window) {
  if (IndexOf(kind) < SetSelfManaged().size()) SetSelfManaged()[IndexOf(kind)] = std::move(window);
}

SelfManagedMountWindow GetSelfManagedMountWindow(MountWindowKind kind) {
  if (IndexOf(kind) >= SetSelfManaged().size()) return {};
  // A factory set for a kind (tests, other folders) takes the place of the built-in window.
  if (SetFactories()[IndexOf(kind)]) return {};
  if (SetSelfManaged()[IndexOf(kind)].show) return SetSelfManaged()[IndexOf(kind)];
  return BuiltInSelfManaged(kind);
}

void ResetMountWindowFactories() {
  for (auto& factory : SetFactories()) factory = {};
  for (auto& window : SetSelfManaged()) window = {};
}

}  // namespace astrovane::mount
