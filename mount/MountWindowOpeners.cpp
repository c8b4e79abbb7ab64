#include "mount/MountWindowOpeners.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/FailureLog.h"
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

// One row per kind: the name the window registry keeps it under, the window of this folder that
// makes it (none for the camera and optics window and the preferences, which come as factories), and
// the states the open window is brought back from (the others come back to normal). The rows are in
// the order the windows close with the Mount tab.
struct KindRow {
  MountWindowKind kind;
  const char* name;
  forms::Form* (*make)();
  std::optional<Qt::WindowStates> restoreFrom;
};

template <typename W>
forms::Form* Make() {
  return new W();
}

const KindRow kKinds[] = {
    {MountWindowKind::Slew, MountSlew::kWindowKind, &Make<MountSlew>, Qt::WindowMinimized},
    {MountWindowKind::Park, MountPark::kWindowKind, &MountPark::Make, std::nullopt},
    {MountWindowKind::ZeroPosition, MountZeroPosition::kWindowKind, &Make<MountZeroPosition>,
     Qt::WindowMinimized | Qt::WindowMaximized},
    {MountWindowKind::PoleStar, MountPoleStarPosition::kWindowKind, &MountPoleStarPosition::Make, std::nullopt},
    {MountWindowKind::PointingModel, MountPointingModelMenu::kWindowKind, &MountPointingModelMenu::Make, std::nullopt},
    {MountWindowKind::CameraOptics, "CameraOpticsSettings", nullptr, std::nullopt},
    {MountWindowKind::Preferences, "Preferences", nullptr, std::nullopt},
    {MountWindowKind::Settings, MountSettings::kWindowKind, &MountSettings::Make, std::nullopt},
    {MountWindowKind::PeriodicErrorCorrection, MountPeriodicErrorCorrection::kWindowKind,
     &MountPeriodicErrorCorrection::Make, std::nullopt},
    {MountWindowKind::ProFeatures, MountProFeatures::kWindowKind, &MountProFeatures::Make, std::nullopt},
    {MountWindowKind::MechanicalZero, MountMechanicalZeroPositionCorrection::kWindowKind,
     &MountMechanicalZeroPositionCorrection::Make, std::nullopt},
};

const KindRow& RowOf(MountWindowKind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row;
  }
  throw std::logic_error("a mount window kind without its row");
}

}  // namespace

const char* KindName(MountWindowKind kind) { return RowOf(kind).name; }

void SetMountWindowFactory(MountWindowKind kind, MountWindowFactory factory) {
  forms::OpenWindows::SetFactory(KindName(kind), std::move(factory));
}

void ResetMountWindowFactories() {
  for (const KindRow& row : kKinds) forms::OpenWindows::SetFactory(row.name, {});
}

forms::Form* ShowMountWindow(MountWindowKind kind) {
  const KindRow& row = RowOf(kind);
  MountWindowFactory make = forms::OpenWindows::FactoryOf(row.name);
  if (!make && row.make) make = row.make;
  return forms::OpenWindows::ShowOrActivate(row.name, make, row.restoreFrom);
}

forms::Form* OpenMountWindow(MountWindowKind kind) { return forms::OpenWindows::Find(KindName(kind)); }

void CloseMountWindows() {
  for (const KindRow& row : kKinds) {
    // A place per window: one that closes does not clear the failure of another.
    const std::string place = std::string("Mount tab closing ") + row.name;
    try {
      if (forms::Form* window = forms::OpenWindows::Find(row.name)) window->Close();
      Fundamentals::ClearFailure(place);
    } catch (const std::exception&) {
      // One window that fails to close does not keep the others open.
      Fundamentals::LogFailure(place);
    }
  }
}

}  // namespace astrovane::mount
