/*
 * Turns a UTC Julian date and the site inputs into the time-dependent values held in
 * AstronomyState: powers of T, nutation, obliquity and local sidereal time.
 * UpdateLocalSiderealTime drives the sequence: it stores the inputs, refreshes the time arguments,
 * sums the nutation series, corrects the site for polar motion and adds the parts up. Positions
 * computed later read these fields, so it has to run before them whenever the date or site
 * changes. Units differ by field: nutation in longitude and sidereal time are in degrees, both
 * obliquities in radians.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "astronomy/Astronomy.h"

namespace astrovane::Fundamentals {
namespace {

// Arcseconds, coefficients of T^0 .. T^5.
constexpr double kGreenwichMeanSiderealTime[6] = {0.014506,     4612.156534,  1.3915817,
                                                  -0.00000044,  -0.000029956, -0.0000000368};
// Arcseconds, like the sidereal time row: 84381.406 / 3600 is about 23.4393 degrees at T = 0.
constexpr double kMeanObliquity[6] = {84381.406, -46.836769, -0.0001831, 0.0020034, -0.000000576, -0.0000000434};

// Delaunay arguments l, l', F, D, Omega (arcseconds, T^0 .. T^4).
constexpr double kDelaunay[5][5] = {
    {485868.249036, 1717915923.2178, 31.8792, 0.051635, -0.0002447},
    {1287104.793048, 129596581.0481, -0.5532, 0.000136, -0.00001149},
    {335779.526232, 1739527262.8478, -12.7512, -0.001037, 0.00000417},
    {1072260.703692, 1602961601.2090, -6.3706, 0.006593, -0.00003169},
    {450160.398036, -6962890.5431, 7.4722, 0.007702, -0.00005939},
};

// The 13 largest lunisolar nutation terms: multipliers of l, l', F, D, Omega; sin amplitude of
// d-psi and cos amplitude of d-epsilon (arcseconds).
struct NutationRow {
  int multipliers[5];
  double psi;
  double epsilon;
};
constexpr NutationRow kNutation[13] = {
    {{0, 0, 0, 0, 1}, -17.209210756, 9.2052331}, {{0, 0, 2, -2, 2}, -1.3170906, 0.5730336},
    {{0, 0, 2, 0, 2}, -0.2276413, 0.0978459},    {{0, 0, 0, 0, 2}, 0.2074554, -0.0897492},
    {{0, 1, 0, 0, 0}, 0.1475877, 0.0073871},     {{0, 1, 2, -2, 2}, -0.0516821, 0.0224386},
    {{1, 0, 0, 0, 0}, 0.0711159, -0.0006750},    {{0, 0, 2, 0, 1}, -0.0387298, 0.0200728},
    {{1, 0, 2, 0, 2}, -0.0301461, 0.0129025},    {{0, -1, 2, -2, 2}, 0.0215829, -0.0095929},
    {{0, 0, 2, -2, 1}, 0.0128227, -0.0068982},   {{-1, 0, 2, 0, 2}, 0.0123457, -0.0053311},
    {{-1, 0, 0, 2, 0}, 0.0156994, -0.0001235},
};

// TT runs 32.184 s ahead of TAI, and 37 leap seconds separate TAI from UTC, which gives 69.184 s.
// The value is a constant, so the same offset applies to whatever date is passed in.
constexpr double kTTMinusUTCDays = 69.184 / 86400.0;

// Signed overflow is undefined in C++, so an extreme year or month raises overflow_error here
// instead of yielding an arbitrary date.
int CheckedAdd(int a, int b) {
  int r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("Arithmetic operation resulted in an overflow.");
  return r;
}
int CheckedSub(int a, int b) {
  int r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throw std::overflow_error("Arithmetic operation resulted in an overflow.");
  return r;
}

// T as a 28-digit decimal keeps 15 significant digits: the decimal text of T rounded there.
std::string FifteenDigits(double t) {
  // Precision 14 means one digit before the point and 14 after it, 15 in all: 0.25 becomes
  // 2.50000000000000e-01.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::scientific, 14);
  return std::string(buf, r.ptr);
}

template <typename F>
F ParseText(const std::string& text) {
  F v{};
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

// January and February count as months 13 and 14 of the year before, which puts the leap day at
// the end of the counted year. Example: 2000 January 1.5 becomes year 1999, month 13, so a = 19, b
// = -13, yearDays = 2452653 and monthDays = 428, and the sum is 2451545.0. The Gregorian
// correction b is applied to dates of any age.
double ToJulianDate(int year, int month, double day) {
  if (month < 3) {
    year = CheckedSub(year, 1);
    month = CheckedAdd(month, 12);
  }
  const int a = year / 100;
  const int b = CheckedAdd(CheckedSub(2, a), a / 4);
  // 365.25 * n is exactly 1461 * n / 4; integer division truncates toward zero like the decimal truncation.
  const long long yearDays = 1461LL * CheckedAdd(year, 4716) / 4;
  // The extra 0.0001 keeps products that should be whole from falling just below: for April, 30.6
  // * 5 could truncate to 152, while 30.6001 * 5 gives 153.
  const long long monthDays = static_cast<long long>(30.6001 * CheckedAdd(month, 1));
  return static_cast<double>(yearDays) + static_cast<double>(monthDays) + day + b - 1524.5;
}

void UpdateTimeArguments(AstronomyState& state, double julianDate) {
  const double t = (julianDate + kTTMinusUTCDays - 2451545.0) / 36525.0;
  // NaN and infinity have no decimal exponent to split off, so they pass straight through into the
  // fields.
  if (!std::isfinite(t)) {
    state.TimePowers = {1.0, t, t * t, t * t * t, t * t * t * t, t * t * t * t * t};
    state.JulianMillennia = t / 10.0;
    return;
  }
  // The decimal value of T, its tenth and its powers, each converted to the nearest double once.
  const std::string digits = FifteenDigits(t);
  // Multiplying in long double keeps rounding errors from building up in the higher powers, where
  // the platform's long double is wider than double.
  const long double tDecimal = ParseText<long double>(digits);
  const auto e = digits.find('e');
  const int exponent = ParseText<int>(digits.substr(e + 1));
  state.JulianMillennia = ParseText<double>(digits.substr(0, e) + "e" + std::to_string(exponent - 1));
  long double power = 1.0L;
  state.TimePowers[0] = 1.0;
  for (int i = 1; i < 6; ++i) {
    power *= tDecimal;
    state.TimePowers[i] = static_cast<double>(power);
  }
}

double UpdateLocalSiderealTime(AstronomyState& state, const AstronomyInputs& inputs) {
  // Must come first: GetPolarMotionCorrectedSite below reads the site and pole coordinates from
  // state.Inputs, not from the parameter.
  state.Inputs = inputs;
  const double jd = inputs.JulianDate;
  UpdateTimeArguments(state, jd);
  const auto& tp = state.TimePowers;

  // Earth rotation angle in degrees, driven by UT1 and not by TT. At JD 2451545.0 with UT1 - UTC =
  // 0 it is 0.779057273264 * 360, about 280.4606.
  const double theta =
      360.0 * ((jd + inputs.UT1MinusUTC / 86400.0 - 2451545.0) * SiderealDaysPerSolarDay + 0.779057273264);

  for (int i = 0; i < 5; ++i) {
    double f = 0.0;
    for (int j = 0; j < 5; ++j) f += tp[j] * kDelaunay[i][j];
    state.FundamentalArguments[i] = f;
  }

  double dPsi = 0.0, dEps = 0.0;
  for (const auto& row : kNutation) {
    double arg = 0.0;
    // The arguments are unreduced arcseconds. At T = 0 the second row gives 2F - 2D + 2 Omega =
    // -572641.56 arcseconds, about -159.07 degrees.
    for (int k = 0; k < 5; ++k) arg += row.multipliers[k] * state.FundamentalArguments[k];
    arg /= ArcsecondsPerRadian;
    dPsi += row.psi * std::sin(arg);
    dEps += row.epsilon * std::cos(arg);
  }
  state.NutationInLongitude = dPsi / ArcsecondsPerDegree;
  dEps /= ArcsecondsPerRadian;

  // p holds just the slow precession part of sidereal time, in degrees, since the rotation itself
  // is already in theta. epsA is summed in radians, ready for std::cos.
  double p = 0.0, epsA = 0.0;
  for (int i = 0; i < 6; ++i) {
    p += tp[i] * kGreenwichMeanSiderealTime[i] / ArcsecondsPerDegree;
    epsA += tp[i] * kMeanObliquity[i] / ArcsecondsPerRadian;
  }

  double latitude = 0.0, longitude = 0.0;
  GetPolarMotionCorrectedSite(state, latitude, longitude);

  // Nutation times the cosine of the obliquity turns mean into apparent sidereal time. Longitude
  // is added, so east counts as positive.
  const double lst = ReduceDegrees(theta + p + state.NutationInLongitude * std::cos(epsA) + longitude);
  state.LocalSiderealTime = lst;
  state.MeanObliquity = epsA;
  state.TrueObliquity = epsA + dEps;
  // Left unreduced on purpose of use: adding jd * 360 * SiderealDaysPerSolarDay back and reducing
  // gives the sidereal time again, so nearby dates need no new series sums.
  state.SiderealOffset = lst - jd * 360.0 * SiderealDaysPerSolarDay;
  return state.SiderealOffset;
}

// Brings an angle into 0 up to but not including 360, for either sign: 725 gives 5 and -30 gives
// 330.
double ReduceDegrees(double degrees) {
  double r = degrees - 360.0 * std::floor(degrees / 360.0);
  return r >= 360.0 ? r - 360.0 : r;  // a tiny negative angle rounds up to 360
}

void GetPolarMotionCorrectedSite(const AstronomyState& state, double& latitude, double& longitude) {
  const auto& in = state.Inputs;
  const double phi = in.SiteLatitude / DegreesPerRadian;
  const double lambda = in.SiteLongitude / DegreesPerRadian;
  const double x = in.PolarMotionX / ArcsecondsPerRadian;
  const double y = in.PolarMotionY / ArcsecondsPerRadian;
  const double dPhi = x * std::cos(lambda) - y * std::sin(lambda);
  // tan(phi) diverges at the poles, where longitude loses its meaning, so the longitude shift is
  // dropped there. At exactly 90 degrees the computed cosine is about 6e-17, below the limit.
  const double dLambda = std::fabs(std::cos(phi)) > 1e-12 ? (x * std::sin(lambda) + y * std::cos(lambda)) * std::tan(phi) : 0.0;
  latitude = in.SiteLatitude + dPhi * DegreesPerRadian;
  longitude = in.SiteLongitude + dLambda * DegreesPerRadian;
}

}  // namespace astrovane::Fundamentals
