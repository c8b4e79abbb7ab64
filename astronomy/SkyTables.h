#pragma once
#include <cstdint>

// The built-in sky-object tables (generated: tools/astronomy/generate_sky_tables.py). Read-only.
// Positions are mean places at J2000.0 in milliarcseconds, proper motions in 0.1 mas per year (RA motion
// times cos dec), parallaxes in 0.01 mas, magnitudes and surface brightnesses x 1000, separations in 0.1",
// sizes in 0.01'. Catalogue numbers are 1-based: entry n is row n - 1.
namespace astrovane::Fundamentals {

// Largest number of each catalogue of the slew window, in its order ("Solar System" .. "Constellations").
extern const std::int32_t CatalogMaximumNumbers[14];

// Indexed by body number (0 Mercury .. 6 Neptune, 7 Moon, 8 Sun).
extern const char* const PlanetNames[9];
extern const char* const PlanetChineseNames[9];
extern const char* const PlanetMagnitudeTexts[9];  // right-aligned in five characters

// Magnitude, RA, Dec, mu_alpha cos dec, mu_delta, parallax.
extern const char* const NamedStarNames[259];
extern const std::int32_t NamedStarData[259][6];

// The 1-based named-star number of each Chinese name.
extern const char* const ChineseStarNames[252];
extern const std::int32_t ChineseStarIndex[252];

// Primary (1-based named-star number), companion magnitude, separation.
extern const std::int32_t NamedDoubleStars[19][3];

// RA, Dec, mu_alpha cos dec, mu_delta, separation, magnitude of A, magnitude of B (25500: not known).
extern const char* const DoubleStarNames[189];
extern const std::int32_t DoubleStarData[189][7];

// Deep-sky objects without a sky-catalogue record (references 60000 + row): RA, Dec, mu_alpha cos dec,
// mu_delta, magnitude (25500: none known).
extern const std::int32_t DeepSkyObjectData[21][5];
inline constexpr std::int32_t NoMagnitude = 25500;

// Reference (NGC n as n, IC n as 7840 + n, 60000 + row of the extra objects), major and minor size,
// surface brightness in magnitudes per square arcminute (25550: no data).
extern const char* const DeepSkyNames[92];
extern const std::int32_t DeepSkyNameData[92][4];
inline constexpr std::int32_t NoSurfaceBrightness = 25550;

extern const char* const ConstellationNames[88];

}  // namespace astrovane::Fundamentals
