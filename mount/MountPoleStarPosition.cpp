/*
 * Shows where the pole star stands around the pole, as a clock reading and a distance. A timer
 * computes the position, keeps the last usable result in members and writes the two boxes.
 * Separately, the refresh writes the star's name and the title from the shared mount status.
 */
#include "mount/MountPoleStarPosition.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/FailureLog.h"
#include "core/Language.h"
#include "core/relay/MountAstronomy.h"
#include "core/relay/MountStatus.h"
#include "forms/Label.h"
#include "forms/TextBox.h"

namespace astrovane::mount {

using forms::Row;

// The star's name and the title follow the mount's hemisphere: the refresh writes them.
const forms::DesignerControl MountPoleStarPosition::kLayout[] = {
    Row<&MountPoleStarPosition::labelPole_>("labelPole", 12, 10, 240, 26, "Sigma Octantis"),
    Row<forms::Label>("labelRadius", 12, 50, 32, 24, "R=", "R="),
    Row<&MountPoleStarPosition::textBoxR_>("textBoxR", 46, 47, 104, 28),
    Row<forms::Label>("labelMinutesOfClock", 156, 50, 96, 24, "minutes", "分"),
    Row<forms::Label>("labelPosition", 12, 100, 84, 24, "Position", "位置"),
    Row<&MountPoleStarPosition::textBoxClock_>("textBoxClock", 100, 97, 150, 28),
};

namespace {

// The sidereal time must be filled into the state first, because the position is computed from
// that state.
void ComputeFromMount(double& clockHours, double& distanceArcmin) {
  Fundamentals::AstronomyState state;
  Fundamentals::UpdateLocalSiderealTime(state);
  ComputePoleStarClockPosition(state, SharedMountStatus().NorthernHemisphere.load(), clockHours, distanceArcmin);
}

}  // namespace

MountPoleStarPosition::MountPoleStarPosition() : MountWindow(kWindowKind, CaptionLanguage) {
  BuildLayout(kLayout, *this);
  textBoxClock_->SetReadOnly(true);
  textBoxR_->SetReadOnly(true);
  SetClientSize(264, 151);
  SetMaximizeBox(false);
  SetText(QStringLiteral("Position of Sigma Octantis"));
  ApplyTheme();
  StartRefresh();
  // The timer fires once and is started again after each computation, so runs cannot overlap. The
  // first comes after 1 ms, once the event loop runs, and does not hold up the constructor.
  ComputeTimer.setSingleShot(true);
  QObject::connect(&ComputeTimer, &QTimer::timeout, this, [this] { OnComputeTimerElapsed(); });
  ComputeTimer.start(1);
}

// Gives whole hours and the remaining tenths of a minute, 600 tenths to the hour: 5.51 becomes
// 3306, so 5 and 306, shown as 05h30.6m. Rounding comes before the split, so 5.99999 becomes 3600
// and reads 06h00.0m, not 60.0 minutes.
std::optional<std::pair<int, int>> MountPoleStarPosition::ClockReading(double clockHours) {
  const double tenths = std::nearbyint(clockHours * 600.0);
  // Rounding a NaN or an infinity raises nothing here: such a value must be caught before it is used.
  if (!std::isfinite(tenths) || tenths < std::numeric_limits<int>::min() || tenths > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  const int total = static_cast<int>(tenths);
  return std::make_pair(total / 600, total % 600);
}

void MountPoleStarPosition::OnComputeTimerElapsed() {
  try {
    double clock = 0.0, distance = 0.0;
    // A function set in ComputePosition takes the place of the computation from the mount.
    if (ComputePosition) {
      ComputePosition(clock, distance);
    } else {
      ComputeFromMount(clock, distance);
    }
    const auto reading = ClockReading(clock);
    // A reading that is not a number keeps the last one on screen.
    if (reading && std::isfinite(distance)) {
      // All four values change together, so the clock text and the distance come from the same
      // computation.
      ClockPosition = clock;
      Distance = distance;
      ClockHours = reading->first;
      ClockTenths = reading->second;
      ShowPoleStarPosition();
    }
    Fundamentals::ClearFailure("Pole star position computation");
  } catch (...) {
    Fundamentals::LogFailure("Pole star position computation");
    // The next computation tries again.
  }
  // Placed after the catch, so a failed run does not end the cycle; a closed window does not start
  // the timer again.
  if (!IsClosed()) ComputeTimer.start(ComputeIntervalMs);
}

void MountPoleStarPosition::ShowPoleStarPosition() {
  textBoxR_->SetText(QString::fromStdString(fmt::format("{:.1f}", Distance)));
  textBoxClock_->SetText(
      QString::fromStdString(fmt::format("{:02}h{:02}.{}m", ClockHours, ClockTenths / 10, ClockTenths % 10)));
}

// Writes only what differs, so an unchanged name or title causes no new work on each pass. Without
// a stored name the label is blank.
void MountPoleStarPosition::WriteLiveTexts() {
  const std::string name = SharedMountStatus().PoleStarName.Get().value_or("");
  const QString star = QString::fromStdString(name);
  if (labelPole_->GetText() != star) labelPole_->SetText(star);
  const QString title = IsChinese() ? star + QStringLiteral("位置") : QStringLiteral("Position of ") + star;
  if (Text() != title) {
    SetText(title);
    ApplyToHost();
  }
}

void MountPoleStarPosition::OnWindowClosed() { ComputeTimer.stop(); }

}  // namespace astrovane::mount
