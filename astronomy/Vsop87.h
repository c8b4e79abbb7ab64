#pragma once
#include <vector>

namespace astrovane::Fundamentals {

// One VSOP87D series: rows (A, B, C) of the terms A cos(B + C tau), those of order tau^0 first, then
// those of order tau^1.
struct SeriesTable {
  const double (*Rows)[3];
  int Order0Count;
  int Order1Count;
};

// Heliocentric ecliptic longitude L, latitude B (radians) and radius R (AU) of date.
struct PlanetSeries {
  SeriesTable L;
  SeriesTable B;
  SeriesTable R;
};

// Mercury, Venus, Earth, Mars, Jupiter, Saturn, Uranus, Neptune (generated tables).
extern const PlanetSeries Vsop87Planets[8];
inline constexpr int Vsop87Earth = 2;

// A series split into contiguous amplitude, phase and frequency arrays for a fast sum.
class SeriesSoa {
 public:
  explicit SeriesSoa(const SeriesTable& table);
  // The count terms from row start on, each A cos(B + C x), added up.
  double Sum(int start, int count, double x) const;
  int Size() const { return static_cast<int>(A.size()); }

  std::vector<double> A, B, C;
};

// The split copy of a table, made on first use and kept (one lock guards the cache).
const SeriesSoa& GetSeries(const SeriesTable& table);

// Value of a series at tau: order-0 sum + tau * order-1 sum.
double EvaluateSeries(const SeriesTable& table, double tau);

}  // namespace astrovane::Fundamentals
