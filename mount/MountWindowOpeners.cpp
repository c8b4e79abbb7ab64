#include "mount/MountWindowOpeners.h"

#include <optional>

#include "forms/ModelessWindows.h"
#include "mount/MountMechanicalZeroPositionCorrection.h"
#include "mount/MountPark.h"
#include "mount/MountPeriodicErrorCorrection.h"
#include "mount/MountPointingModelMenu.h"
#include "mount/MountPoleStarPosition.h"
#include "mount/MountProFeatures.h"
#include "mount/MountSettings.h"
#include "mount/MountSlew.h"
#include "mount/MountZeroPosition.h"

namespace astrovane::mount {
namespace {

constexpr MountWindowKind kAllKinds[] = {
    MountWindowKind::Slew,     MountWindowKind::ZeroPosition,          MountWindowKind::Park,
    MountWindowKind::PoleStar, MountWindowKind::PointingModel,         MountWindowKind::PeriodicErrorCorrection,
    MountWindowKind::ProFeatures, MountWindowKind::Settings,           MountWindowKind::CameraOptics,
    MountWindowKind::Preferences, MountWindowKind::MechanicalZero};

// The windows of this folder; the camera and optics window and the preferences come as factories.
MountWindowFactory BuiltIn(MountWindowKind kind) {
  switch (kind) {
    case MountWindowKind::Slew: return [] { return new MountSlew(); };
    case MountWindowKind::ZeroPosition: return [] { return new MountZeroPosition(); };
    case MountWindowKind::Park: return &MountPark::Make;
    case MountWindowKind::Settings: return &MountSettings::Make;
    case MountWindowKind::PoleStar: return &MountPoleStarPosition::Make;
    case MountWindowKind::PointingModel: return &MountPointingModelMenu::Make;
    case MountWindowKind::PeriodicErrorCorrection: return &MountPeriodicErrorCorrection::Make;
    case MountWindowKind::ProFeatures: return &MountProFeatures::Make;
    case MountWindowKind::MechanicalZero: return &MountMechanicalZeroPositionCorrection::Make;
    case MountWindowKind::CameraOptics:
    case MountWindowKind::Preferences: break;
  }
  return {};
}

// The slew and zero-position windows come back only out of these states; the others to normal.
std::optional<Qt::WindowStates> RestoreFrom(MountWindowKind kind) {
  if (kind == MountWindowKind::Slew) return Qt::WindowMinimized;
  if (kind == MountWindowKind::ZeroPosition) return Qt::WindowMinimized | Qt::WindowMaximized;
  return std::nullopt;
}

}  // namespace

const char* KindName(MountWindowKind kind) {
  switch (kind) {
    case MountWindowKind::Slew: return MountSlew::kWindowKind;
    case MountWindowKind::ZeroPosition: return MountZeroPosition::kWindowKind;
    case MountWindowKind::Park: return MountPark::kWindowKind;
    case MountWindowKind::PoleStar: return MountPoleStarPosition::kWindowKind;
    case MountWindowKind::PointingModel: return MountPointingModelMenu::kWindowKind;
    case MountWindowKind::PeriodicErrorCorrection: return MountPeriodicErrorCorrection::kWindowKind;
    case MountWindowKind::ProFeatures: return MountProFeatures::kWindowKind;
    case MountWindowKind::Settings: return MountSettings::kWindowKind;
    case MountWindowKind::CameraOptics: return "CameraOpticsSettings";
    case MountWindowKind::Preferences: return "Preferences";
    case MountWindowKind::MechanicalZero: return MountMechanicalZeroPositionCorrection::kWindowKind;
  }
  return "";
}

void SetMountWindowFactory(MountWindowKind kind, MountWindowFactory factory) {
  forms::OpenWindows::SetFactory(KindName(kind), std::move(factory));
}

void ResetMountWindowFactories() {
  for (MountWindowKind kind : kAllKinds) forms::OpenWindows::SetFactory(KindName(kind), {});
}

forms::Form* ShowMountWindow(MountWindowKind kind) {
  MountWindowFactory make = forms::OpenWindows::FactoryOf(KindName(kind));
  if (!make) make = BuiltIn(kind);
  return forms::OpenWindows::ShowOrActivate(KindName(kind), make, RestoreFrom(kind));
}

forms::Form* OpenMountWindow(MountWindowKind kind) { return forms::OpenWindows::Find(KindName(kind)); }

}  // namespace astrovane::mount
