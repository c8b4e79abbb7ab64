#pragma once
#include <functional>

namespace astrovane::forms {
class Form;
}

// The windows the Mount tab opens, and how each is made. Windows in mount/ are wired in
// MountWindowOpeners.cpp; windows of other folders (the camera and optics window, the preferences)
// plug themselves in at start-up with SetMountWindowFactory. A kind without a factory opens nothing.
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
inline constexpr int kMountWindowKindCount = 11;

// Makes a new window (the caller owns it and shows it); null when it cannot.
using MountWindowFactory = std::function<forms::Form*()>;

// Replaces the factory of a kind (an empty one removes it). UI thread only.
void SetMountWindowFactory(MountWindowKind kind, MountWindowFactory factory);
// The factory of a kind: the one set, else the built-in one of mount/, else empty.
MountWindowFactory GetMountWindowFactory(MountWindowKind kind);
// A window that keeps its own single-instance mark: show opens it or brings the open one forward,
// current gives the open one (null when none). The tab still closes it when the tab closes.
struct SelfManagedMountWindow {
  std::function<void()> show;
  std::function<forms::Form*()> current;
};
// Replaces how a kind shows itself (an empty show removes it). A kind with a show uses it instead of a
// factory. UI thread only.
void SetSelfManagedMountWindow(MountWindowKind kind, SelfManagedMountWindow window);
// The one set, else the built-in one of mount/; show is empty when the kind has none.
SelfManagedMountWindow GetSelfManagedMountWindow(MountWindowKind kind);

// Forgets every factory and show that was set (tests).
void ResetMountWindowFactories();

}  // namespace astrovane::mount
