/*
 * Runs comparison functions that each return a figure holding the largest deviation, its unit and
 * the Julian date where it occurred, and fails when that deviation reaches its limit. The measured
 * figure is printed whether or not the check passes.
 */
#include <gtest/gtest.h>

#include "tests/astronomy/erfa/ErfaComparison.h"

namespace astrovane::testing {
namespace {

// Tolerances are the measured accuracy of the models (2000-2050), not looser.
struct Case {
  // The int argument receives the row's dates value; tolerance is in whatever unit the returned
  // figure names, so limits of different rows aren't comparable.
  ErfaFigure (*measure)(int);
  int dates;
  double tolerance;
};

TEST(ErfaAccuracy, TimeNutationAndObliquity) {
  const Case cases[] = {
      {CompareSiderealTime, 3000, 0.05},
      {CompareNutationInLongitude, 3000, 0.05},
      {CompareNutationInObliquity, 3000, 0.02},
      {CompareMeanObliquity, 3000, 1e-12},
  };
  for (const auto& c : cases) {
    const ErfaFigure f = c.measure(c.dates);
    // A non-fatal check: after a miss the loop still measures and prints the remaining rows.
    EXPECT_LT(f.largest, c.tolerance) << f.what << " at JD " << f.atJulianDate;
    std::printf("%s: %.3g %s\n", f.what.c_str(), f.largest, f.unit.c_str());
  }
}

TEST(ErfaAccuracy, ApparentPlaceOfStars) {
  const ErfaFigure f = CompareApparentPlace(1500);
  EXPECT_LT(f.largest, 0.1) << f.what << " at JD " << f.atJulianDate;
  std::printf("%s: %.3g %s\n", f.what.c_str(), f.largest, f.unit.c_str());
}

TEST(ErfaAccuracy, MoonAndSun) {
  const Case cases[] = {
      {CompareMoonDeclination, 2000, 23.0},
      {CompareMoonRightAscension, 2000, 10.0},
      {CompareMoonDistance, 2000, 0.2},
      {CompareSun, 2000, 1.5},
  };
  for (const auto& c : cases) {
    const ErfaFigure f = c.measure(c.dates);
    EXPECT_LT(f.largest, c.tolerance) << f.what << " at JD " << f.atJulianDate;
    std::printf("%s: %.3g %s\n", f.what.c_str(), f.largest, f.unit.c_str());
  }
}

TEST(ErfaAccuracy, PlanetsWithinPlan94AccuracyPlusAberration) {
  // Stops before 7 and 8, the Moon and the Sun in the name tables, which have their own limits
  // above.
  for (int body = 0; body < 7; ++body) {
    const ErfaFigure ratio = ComparePlanet(body, 400);
    const ErfaFigure arcsec = ComparePlanetArcseconds(body, 400);
    // The ratio is a share of the allowance, so 0.80 passes and 1.0 fails; the arcsecond figure is
    // only printed.
    EXPECT_LT(ratio.largest, 1.0) << ratio.what << " at JD " << ratio.atJulianDate;
    std::printf("%s: %.3g %s (%.2f of the allowance)\n", arcsec.what.c_str(), arcsec.largest, arcsec.unit.c_str(),
                ratio.largest);
  }
}

}  // namespace
}  // namespace astrovane::testing
