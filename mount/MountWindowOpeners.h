#pragma once
#include <functional>

namespace astrovane::forms {
class Form;
}

// The windows the Mount tab opens and how each is made. Whether one is open is the window registry's
// (forms/ModelessWindows.h), under the kind's name; windows of other folders (the camera and optics
// window, the preferences) and tests' stand-ins come in as factories set for that name. Each kind has
// one row in the table of MountWindowOpeners.cpp: its name, its window, the states it comes back from
// and, by the row's place, when it closes with the tab.
namespace astrovane::mount {

enum class MountWindowKind {
  Slew,
  ZeroPosition,
  Park,
  PoleStar,
  PointingModel,
  PeriodicErrorCorrection,
  ProFeatures,
  Settings,
  CameraOptics,
  Preferences,
  MechanicalZero,
};

// The name under which the registry keeps the kind's window.
const char* KindName(MountWindowKind kind);

// Makes a new window (the opener shows it); null when it cannot.
using MountWindowFactory = std::function<forms::Form*()>;
// Sets the factory of a kind, in place of the built-in window of mount/ (an empty one removes it).
void SetMountWindowFactory(MountWindowKind kind, MountWindowFactory factory);
// Forgets every factory set for the kinds (tests).
void ResetMountWindowFactories();

// The kind's open window brought to the front, else a new one (from the factory set for the kind, else
// the built-in one) shown modeless. Null when the kind has no window.
forms::Form* ShowMountWindow(MountWindowKind kind);
// The kind's open window, else null.
forms::Form* OpenMountWindow(MountWindowKind kind);
// Closes every open window of the kinds, in the table's order (the Mount tab's closing).
void CloseMountWindows();

}  // namespace astrovane::mount
