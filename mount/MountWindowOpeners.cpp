#include "mount/MountWindowOpeners.h"

#include <array>

#include "forms/Form.h"
#include "mount/MountSlew.h"
#include "mount/MountZeroPosition.h"
#include "mount/MountPark.h"
#include "mount/MountSettings.h"
#include "mount/MountPoleStarPosition.h"
#include "mount/MountPointingModelMenu.h"
#include "mount/MountPeriodicErrorCorrection.h"
#include "mount/MountProFeatures.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"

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

// The windows of this folder that the tab makes and keeps single itself.
MountWindowFactory BuiltInFactory(MountWindowKind kind) {
  switch (kind) {
    case MountWindowKind::Park: return &MountPark::Open;
    case MountWindowKind::Settings: return &MountSettings::Open;
    case MountWindowKind::PoleStar: return &MountPoleStarPosition::Open;
    case MountWindowKind::PointingModel: return &MountPointingModelMenu::Open;
    case MountWindowKind::PeriodicErrorCorrection: return &MountPeriodicErrorCorrection::Open;
    case MountWindowKind::ProFeatures: return &MountProFeatures::Open;
    case MountWindowKind::MechanicalZero: return &MountMechanicalZeroPositionCorrection::Open;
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
