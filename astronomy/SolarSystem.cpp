/*
 * Computes where the planets, the Sun and the Moon stand as seen from the site. Planets and Sun
 * come from heliocentric series sums, the Moon from its own periodic terms; each yields a
 * geocentric ecliptic position, which is then turned to equatorial coordinates and shifted to the
 * observer on the Earth's surface. The steps hand over through the Result fields of
 * AstronomyState, so one state must not serve two computations at once. UpdateLocalSiderealTime
 * must have filled the state before, because time arguments, nutation, obliquity, sidereal time
 * and site are read from it.
 */
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "astronomy/Astronomy.h"
#include "astronomy/Vsop87.h"

namespace astrovane::Fundamentals {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Light needs about 499.005 s for one astronomical unit, here expressed in days.
constexpr double kLightTimeDaysPerAu = 0.005775518331436995;
constexpr double kKilometresPerAu = 149597870.7;

double Rad(double degrees) { return degrees / DegreesPerRadian; }
double Deg(double radians) { return radians * DegreesPerRadian; }
// Radian counterpart of ReduceDegrees: -0.1 becomes about 6.1832. The last test catches a tiny
// negative angle whose sum rounds to a full turn.
double ReduceRadians(double a) {
  double r = a - kTwoPi * std::floor(a / kTwoPi);
  return r >= kTwoPi ? r - kTwoPi : r;
}

// Meeus, Astronomical Algorithms, table 47.A: multipliers of D, M, M', F; sum l (1e-6 degree), sum r (1e-3 km).
constexpr int kMoonLongitudeDistance[60][6] = {
    {0, 0, 1, 0, 6288774, -20905355}, {2, 0, -1, 0, 1274027, -3699111}, {2, 0, 0, 0, 658314, -2955968},
    {0, 0, 2, 0, 213618, -569925},    {0, 1, 0, 0, -185116, 48888},     {0, 0, 0, 2, -114332, -3149},
    {2, 0, -2, 0, 58793, 246158},     {2, -1, -1, 0, 57066, -152138},   {2, 0, 1, 0, 53322, -170733},
    {2, -1, 0, 0, 45758, -204586},    {0, 1, -1, 0, -40923, -129620},   {1, 0, 0, 0, -34720, 108743},
    {0, 1, 1, 0, -30383, 104755},     {2, 0, 0, -2, 15327, 10321},      {0, 0, 1, 2, -12528, 0},
    {0, 0, 1, -2, 10980, 79661},      {4, 0, -1, 0, 10675, -34782},     {0, 0, 3, 0, 10034, -23210},
    {4, 0, -2, 0, 8548, -21636},      {2, 1, -1, 0, -7888, 24208},      {2, 1, 0, 0, -6766, 30824},
    {1, 0, -1, 0, -5163, -8379},      {1, 1, 0, 0, 4987, -16675},       {2, -1, 1, 0, 4036, -12831},
    {2, 0, 2, 0, 3994, -10445},       {4, 0, 0, 0, 3861, -11650},       {2, 0, -3, 0, 3665, 14403},
    {0, 1, -2, 0, -2689, -7003},      {2, 0, -1, 2, -2602, 0},          {2, -1, -2, 0, 2390, 10056},
    {1, 0, 1, 0, -2348, 6322},        {2, -2, 0, 0, 2236, -9884},       {0, 1, 2, 0, -2120, 5751},
    {0, 2, 0, 0, -2069, 0},           {2, -2, -1, 0, 2048, -4950},      {2, 0, 1, -2, -1773, 4130},
    {2, 0, 0, 2, -1595, 0},           {4, -1, -1, 0, 1215, -3958},      {0, 0, 2, 2, -1110, 0},
    {3, 0, -1, 0, -892, 3258},        {2, 1, 1, 0, -810, 2616},         {4, -1, -2, 0, 759, -1897},
    {0, 2, -1, 0, -713, -2117},       {2, 2, -1, 0, -700, 2354},        {2, 1, -2, 0, 691, 0},
    {2, -1, 0, -2, 596, 0},           {4, 0, 1, 0, 549, -1423},         {0, 0, 4, 0, 537, -1117},
    {4, -1, 0, 0, 520, -1571},        {1, 0, -2, 0, -487, -1739},       {2, 1, 0, -2, -399, 0},
    {0, 0, 2, -2, -381, -4421},       {1, 1, 1, 0, 351, 0},             {3, 0, -2, 0, -340, 0},
    {4, 0, -3, 0, 330, 0},            {2, -1, 2, 0, 327, 0},            {0, 2, 1, 0, -323, 1165},
    {1, 1, -1, 0, 299, 0},            {2, 0, 3, 0, 294, 0},             {2, 0, -1, -2, 0, 8752},
};

// Table 47.B, the first 30 rows: multipliers of D, M, M', F; sum b (1e-6 degree).
constexpr int kMoonLatitude[30][5] = {
    {0, 0, 0, 1, 5128122}, {0, 0, 1, 1, 280602}, {0, 0, 1, -1, 277693}, {2, 0, 0, -1, 173237},
    {2, 0, -1, 1, 55413},  {2, 0, -1, -1, 46271}, {2, 0, 0, 1, 32573},  {0, 0, 2, 1, 17198},
    {2, 0, 1, -1, 9266},   {0, 0, 2, -1, 8822},   {2, -1, 0, -1, 8216}, {2, 0, -2, -1, 4324},
    {2, 0, 1, 1, 4200},    {2, 1, 0, -1, -3359},  {2, -1, -1, 1, 2463}, {2, -1, 0, 1, 2211},
    {2, -1, -1, -1, 2065}, {0, 1, -1, -1, -1870}, {4, 0, -1, -1, 1828}, {0, 1, 0, 1, -1794},
    {0, 0, 0, 3, -1749},   {0, 1, -1, 1, -1565},  {1, 0, 0, 1, -1491},  {0, 1, 1, 1, -1475},
    {0, 1, 1, -1, -1410},  {0, 1, 0, -1, -1344}, {1, 0, 0, -1, -1335}, {0, 0, 3, 1, 1107},
    {4, 0, 0, -1, 1021},   {4, 0, -1, 1, 833},
};

struct Heliocentric {
  double L, B, R;
};

// tau is in Julian millennia from J2000, not in centuries like TimePowers[1]. The three sums give
// radians, radians and AU.
Heliocentric EvaluatePlanet(int vsopIndex, double tau) {
  const PlanetSeries& s = Vsop87Planets[vsopIndex];
  return {EvaluateSeries(s.L, tau), EvaluateSeries(s.B, tau), EvaluateSeries(s.R, tau)};
}

// VSOP87 index of a body number 0..6 (the Earth sits between Venus and Mars).
int VsopIndex(int body) { return body < 2 ? body : body + 1; }

}  // namespace

// Copies both orders into one run of arrays and keeps the row order, so the order-1 terms begin at
// index Order0Count. EvaluateSeries depends on that layout.
SeriesSoa::SeriesSoa(const SeriesTable& table) {
  const int n = table.Order0Count + table.Order1Count;
  A.resize(n);
  B.resize(n);
  C.resize(n);
  for (int i = 0; i < n; ++i) {
    A[i] = table.Rows[i][0];
    B[i] = table.Rows[i][1];
    C[i] = table.Rows[i][2];
  }
}

// No bounds are checked: start + count must not exceed Size(). With count = 5 the loop takes the
// pairs 0-1 and 2-3 and the line after it takes term 4; a count of 0 gives 0. Regrouping the
// additions can change the last bits of the result.
double SeriesSoa::Sum(int start, int count, double x) const {
  const double* a = A.data() + start;
  const double* b = B.data() + start;
  const double* c = C.data() + start;
  // Two lanes, then the odd term.
  double s0 = 0.0, s1 = 0.0;
  int i = 0;
  for (; i + 1 < count; i += 2) {
    s0 += a[i] * std::cos(b[i] + c[i] * x);
    s1 += a[i + 1] * std::cos(b[i + 1] + c[i + 1] * x);
  }
  double s = s0 + s1;
  if (i < count) s += a[i] * std::cos(b[i] + c[i] * x);
  return s;
}

// The address of the rows is the key, so a table's rows must stay in place for the life of the
// program, and two tables sharing rows would share the first one's split. Entries are not erased
// and sit behind unique_ptr, so the returned reference stays valid after the lock is released,
// even as the map grows. If building a copy throws, the slot stays empty and the next call tries
// again.
const SeriesSoa& GetSeries(const SeriesTable& table) {
  static std::mutex mutex;
  static std::map<const void*, std::unique_ptr<SeriesSoa>> cache;
  std::lock_guard lock(mutex);
  auto& slot = cache[static_cast<const void*>(table.Rows)];
  if (!slot) slot = std::make_unique<SeriesSoa>(table);
  return *slot;
}

double EvaluateSeries(const SeriesTable& table, double tau) {
  const SeriesSoa& s = GetSeries(table);
  // The second sum starts where the order-0 rows end. The lock is already released here, and the
  // arrays are just read, so several threads can sum the same series together.
  return s.Sum(0, table.Order0Count, tau) + tau * s.Sum(table.Order0Count, table.Order1Count, tau);
}

EclipticPosition GeocentricPlanetPosition(const AstronomyState& state, int body) {
  const double tau = state.JulianMillennia;
  // The Earth is evaluated once, at the time of observation; the loop below moves just the planet
  // back in time.
  const Heliocentric earth = EvaluatePlanet(Vsop87Earth, tau);
  const double ex = earth.R * std::cos(earth.B) * std::cos(earth.L);
  const double ey = earth.R * std::cos(earth.B) * std::sin(earth.L);
  const double ez = earth.R * std::sin(earth.B);

  EclipticPosition out;
  double delta = 0.0;
  // The first pass is geometric; two more passes go back by the light time of the previous distance.
  for (int pass = 0; pass < 3; ++pass) {
    // Days of light travel are divided by 365250 to match tau in millennia. At 5 AU the planet is
    // taken about 0.0289 days, or 41.6 minutes, earlier. On the first pass delta is 0, so t equals
    // tau.
    const double t = tau - kLightTimeDaysPerAu * delta / 365250.0;
    const Heliocentric p = EvaluatePlanet(VsopIndex(body), t);
    const double x = p.R * std::cos(p.B) * std::cos(p.L) - ex;
    const double y = p.R * std::cos(p.B) * std::sin(p.L) - ey;
    const double z = p.R * std::sin(p.B) - ez;
    delta = std::sqrt(x * x + y * y + z * z);
    out.Longitude = std::atan2(y, x);
    out.Latitude = std::atan2(z, std::sqrt(x * x + y * y));
  }
  out.Distance = delta;
  // Nutation is stored in degrees, hence Rad. It shifts the longitude and leaves the latitude
  // alone, since it is measured along the ecliptic.
  out.Longitude = ReduceRadians(out.Longitude + Rad(state.NutationInLongitude));
  return out;
}

EclipticPosition GeocentricSunPosition(const AstronomyState& state) {
  const Heliocentric earth = EvaluatePlanet(Vsop87Earth, state.JulianMillennia);
  EclipticPosition out;
  out.Distance = earth.R;
  // Seen from the Earth the Sun lies opposite to the Earth's heliocentric direction, hence half a
  // turn here and the negated latitude below. The last term is aberration, 20.49552 arcseconds at
  // 1 AU and slightly more when the Earth is closer.
  out.Longitude =
      ReduceRadians(earth.L + kPi + Rad(state.NutationInLongitude) - 20.49552 / (earth.R * ArcsecondsPerRadian));
  out.Latitude = -earth.B;
  return out;
}

// Mean angles are built in degrees and corrected by sums of periodic terms. Angles in the result
// are radians, but the distance is in kilometres, unlike the AU of the Sun and planets.
EclipticPosition GeocentricMoonPosition(const AstronomyState& state) {
  const double T = state.TimePowers[1], T2 = state.TimePowers[2], T3 = state.TimePowers[3];
  // The mean angles run to many turns, about 120535 degrees for lp at T = 0.25, and are left
  // unreduced; the longitude is brought into one turn at the very end.
  const double lp = 218.3164591 + 481267.88134236 * T - 0.0013268 * T2 + T3 / 538841.0;
  const double d = 297.8502042 + 445267.1115168 * T - 0.00163 * T2 + T3 / 545868.0;
  const double m = 357.5291092 + 35999.0502909 * T - 0.0001536 * T2;
  const double mp = 134.9634114 + 477198.8676313 * T + 0.008997 * T2 + T3 / 69699.0;
  const double f = 93.2720993 + 483202.0175273 * T - 0.0034029 * T2 - T3 / 3526000.0;
  const double a1 = 119.75 + 131.849 * T;
  const double a2 = 53.09 + 479264.29 * T;
  const double a3 = 313.45 + 481266.484 * T;
  const double e = 1.0 - 0.002516 * T;
  auto sinDeg = [](double x) { return std::sin(Rad(x)); };
  // Terms containing the Sun's mean anomaly M shrink with the slowly falling eccentricity of the
  // Earth's orbit, once per multiple of M. The sign does not matter, and the tables go no further
  // than 2, so e * e covers the rest.
  auto eFactor = [e](int mMultiplier) {
    const int k = std::abs(mMultiplier);
    return k == 0 ? 1.0 : (k == 1 ? e : e * e);
  };

  // Small additive terms outside the table, in the same unit of 1e-6 degree, so they can start the
  // sum.
  double sl = 3958.0 * sinDeg(a1) + 1962.0 * sinDeg(lp - f) + 318.0 * sinDeg(a2);
  double sr = 0.0;
  for (const auto& row : kMoonLongitudeDistance) {
    const double arg = Rad(row[0] * d + row[1] * m + row[2] * mp + row[3] * f);
    const double ef = eFactor(row[1]);
    // Longitude terms go with the sine and distance terms with the cosine of the same argument,
    // which is why one table serves both.
    sl += row[4] * ef * std::sin(arg);
    sr += row[5] * ef * std::cos(arg);
  }
  double sb = -2235.0 * sinDeg(lp) + 382.0 * sinDeg(a3) + 175.0 * sinDeg(a1 - f) + 175.0 * sinDeg(a1 + f) +
              127.0 * sinDeg(lp - mp) - 115.0 * sinDeg(lp + mp);
  for (const auto& row : kMoonLatitude) {
    const double arg = Rad(row[0] * d + row[1] * m + row[2] * mp + row[3] * f);
    sb += row[4] * eFactor(row[1]) * std::sin(arg);
  }

  EclipticPosition out;
  out.Longitude = ReduceRadians(Rad(lp + sl / 1e6 + state.NutationInLongitude));
  out.Latitude = Rad(sb / 1e6);
  // sr is in metres. The first row alone, at mp = 0, brings the distance from 385000.56 down to
  // about 364095.2 km.
  out.Distance = 385000.56 + sr / 1000.0;
  return out;
}

// Moves a geocentric place to the observer by subtracting the site's position vector from the
// body's direction. ra and dec are in degrees and distance must be in kilometres, above the
// Earth's radius, or asin has no real result. The corrected place overwrites ResultRightAscension
// and ResultDeclination.
void ApplyTopocentricParallax(AstronomyState& state, double ra, double dec, double distance) {
  double phi = 0.0, lambda = 0.0;
  GetPolarMotionCorrectedSite(state, phi, lambda);
  const double height = state.Inputs.SiteElevation;
  const double p = Rad(phi);
  // 0.99664719 is the ratio of the Earth's polar to equatorial radius. rhoSin and rhoCos give the
  // site's distance from the equator plane and from the axis in equatorial radii; the height is in
  // metres, hence the division by 6378137.
  const double u = std::atan(0.99664719 * std::tan(p));
  const double rhoSin = 0.99664719 * std::sin(u) + (height / 6378137.0) * std::sin(p);
  const double rhoCos = std::cos(u) + (height / 6378137.0) * std::cos(p);
  const double h = Rad(state.LocalSiderealTime - ra);
  const double d = Rad(dec);
  // About 0.95 degrees for the Moon at 385000 km, but just 8.8 arcseconds at 1 AU.
  const double parallax = std::asin(6378.137 / distance);
  const double A = std::cos(d) * std::sin(h);
  const double B = std::cos(d) * std::cos(h) - rhoCos * std::sin(parallax);
  const double C = std::sin(d) - rhoSin * std::sin(parallax);
  const double hp = std::atan2(A, B);
  // Right ascension is sidereal time minus hour angle, so the shifted hour angle is converted back
  // with the same sidereal time that produced h.
  state.ResultRightAscension = ReduceDegrees(state.LocalSiderealTime - Deg(hp));
  state.ResultDeclination = Deg(std::atan2(C, std::sqrt(A * A + B * B)));
}

void ComputePlanetPosition(AstronomyState& state, int body) {
  const EclipticPosition g = GeocentricPlanetPosition(state, body);
  state.ResultDistance = g.Distance;
  EclipticToEquatorialOfDate(state, g.Longitude, g.Latitude);
  // The fields hold the geocentric place in degrees at this point; they are passed by value and
  // then overwritten with the topocentric one. ResultDistance stays geocentric and in AU, while
  // the parallax gets kilometres.
  ApplyTopocentricParallax(state, state.ResultRightAscension, state.ResultDeclination, g.Distance * kKilometresPerAu);
}

void ComputeSunPosition(AstronomyState& state) {
  const EclipticPosition g = GeocentricSunPosition(state);
  state.ResultDistance = g.Distance;
  EclipticToEquatorialOfDate(state, g.Longitude, g.Latitude);
  ApplyTopocentricParallax(state, state.ResultRightAscension, state.ResultDeclination, g.Distance * kKilometresPerAu);
}

void ComputeMoonPosition(AstronomyState& state) {
  const EclipticPosition g = GeocentricMoonPosition(state);
  state.ResultDistance = g.Distance;
  EclipticToEquatorialOfDate(state, g.Longitude, g.Latitude);
  // The Moon's distance is in kilometres already, so it takes no AU factor, and ResultDistance is
  // in kilometres for this body.
  ApplyTopocentricParallax(state, state.ResultRightAscension, state.ResultDeclination, g.Distance);
}

void GetSolarSystemBodyPosition(AstronomyState& state, int body, double& ra, double& dec) {
  // An unknown number gives 0, 0 and leaves the state untouched, so its Result fields still
  // describe the body computed before. The check also keeps VsopIndex inside the eight-entry
  // planet table.
  if (body < 0 || body > 8) {
    ra = 0.0;
    dec = 0.0;
    return;
  }
  if (body == BodySun) {
    ComputeSunPosition(state);
  } else if (body == BodyMoon) {
    ComputeMoonPosition(state);
  } else {
    ComputePlanetPosition(state, body);
  }
  ra = state.ResultRightAscension;
  dec = state.ResultDeclination;
}

}  // namespace astrovane::Fundamentals
