#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include <QTimer>

#include "mount/MountWindowSupport.h"

namespace astrovane::forms {
class Label;
class TextBox;
}  // namespace astrovane::forms

namespace astrovane::mount {

// The pole-star position window: where the pole star of the mount's hemisphere sits in the polar scope
// (clock reading and distance from the pole), recomputed every 6010 ms. It sends nothing to the mount.
class MountPoleStarPosition : public MountWindow {
 public:
  MountPoleStarPosition();

  // The Mount tab's pole-star button opens this kind, made by Make.
  static constexpr const char* kWindowKind = "MountPoleStarPosition";
  static forms::Form* Make() { return new MountPoleStarPosition(); }

  // Whether a window of the class is open (kept by the window registry).
  static bool IsOpen() { return forms::OpenWindows::IsOpen(kWindowKind); }
  static inline std::atomic<int> CaptionLanguage{99};
  static inline int ComputeIntervalMs = 6010;
  // The last reading.
  static inline double ClockPosition = 0.0;
  static inline double Distance = 0.0;
  static inline int ClockHours = 0;
  static inline int ClockTenths = 0;

  // Computes clock hours and distance in arcminutes; the astronomy of the mount's clock and site unless
  // a test replaced it.
  static inline std::function<void(double& clockHours, double& distanceArcmin)> ComputePosition;

  // A clock position in hours as whole hours and tenths of a minute; nothing for a value that is not a
  // finite number or does not fit.
  static std::optional<std::pair<int, int>> ClockReading(double clockHours);

  // One computation and its display.
  void OnComputeTimerElapsed();

 protected:
  void WriteLiveTexts() override;
  void OnWindowClosed() override;

 private:
  void ShowPoleStarPosition();

  static const forms::DesignerControl kLayout[];

  forms::Label* labelPole_ = nullptr;
  forms::TextBox* textBoxR_ = nullptr;
  forms::TextBox* textBoxClock_ = nullptr;
  QTimer ComputeTimer;
};

}  // namespace astrovane::mount
