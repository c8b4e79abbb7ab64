#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "astronomy/Astronomy.h"
#include "mount/catalog/CatalogFile.h"

// What the slew window shows for a catalogue object and what its goto sends, without any UI: the
// window passes the chosen catalogue, the number text and its current texts, and copies the result into
// its labels.
namespace astrovane::catalog {

// Catalogue indexes of the slew window's list, in its order.
enum CatalogIndex : int {
  SolarSystem = 0,
  NamedStars = 1,
  ChineseNamedStars = 2,
  DoubleStars = 3,
  HipparcosCatalog = 4,
  NamedDeepSkyObjects = 5,
  MessierCatalog = 6,
  NgcCatalog = 7,
  IcCatalog = 8,
  PgcCatalog = 9,
  CaldwellCatalog = 10,
  AbellCatalog = 11,
  HerschelCatalog = 12,
  Constellations = 13,
};
inline constexpr int kCatalogCount = 14;

// The English names of the list (both languages).
extern const char* const CatalogNames[kCatalogCount];

// Largest object number of a catalogue (0 outside 0..13).
int CatalogMaximumNumber(int catalog);

// ---- Number box rules ----

// The number text as the window reads it (blanks and a sign allowed); no value when it does not parse.
std::optional<std::int32_t> ParseCatalogNumber(const std::string& text);
// The number a refresh tick uses: at most the catalogue's largest (the tick writes it back when it
// changed); no value when the text does not parse or the number is below 1 (nothing is refreshed).
std::optional<std::int32_t> RefreshCatalogNumber(int catalog, const std::string& text);
// The "+" and "-" buttons: the new text, no value when the text does not parse.
std::optional<std::string> IncrementCatalogNumber(int catalog, const std::string& text);
std::optional<std::string> DecrementCatalogNumber(const std::string& text);
// What closing remembers: catalogue 0 outside 0..13; number 1 when unparsable or below 1, the largest
// when above it.
int RememberedCatalogOf(int selectedIndex);
std::int32_t RememberedNumberOf(int catalog, const std::string& text);

// ---- Texts ----

// Right ascension of an angle in degrees as "hhHmmMss.sssS" ("05h34m31.940s"); seconds that round to
// 60 carry into the minutes, and a value that reaches 24h is written as 00h.
std::string FormatRightAscension(double degrees);
// Signed degrees as "+dd°mm’ss.ss”" (declination and altitude); rounding carries as above.
std::string FormatDeclination(double degrees);
// Azimuth as "ddd°mm’ss.ss”"; a value that rounds to 360° is written as 000°.
std::string FormatAzimuth(double degrees);
// value with the given number of decimals (invariant).
std::string FormatFixed(double value, int decimals);
// Distance of a parallax (mas): "32.616 light year"; noData for a parallax of 0 or less.
std::string FormatParallaxDistance(double parallax, const std::string& unitText, const std::string& noData);

// ---- The displayed object ----

// The texts the caption pass keeps for the current language.
struct DisplayTexts {
  std::string NoData = "No Data";
  std::string Unit = "light year";
};

// The catalogue-dependent captions of a language (1 Chinese, any other English).
struct CatalogCaptions {
  std::string Magnitude;      // brightness caption
  std::string MultiFunction;  // distance, separation, size or empty
  // The unit of the third value; no value keeps the current one (the Solar System).
  std::optional<std::string> Unit;
  // Catalogues without a third value also empty the value label.
  bool ClearMultiFunctionValue = false;
  std::string NoData;
};
CatalogCaptions CatalogCaptionsFor(int catalog, int language);
// The caption pass's update of the kept texts.
void ApplyCaptions(const CatalogCaptions& captions, DisplayTexts& texts);

// The place a goto uses, and the object it was computed for.
struct SlewTarget {
  int Catalog = 0;
  std::int32_t Number = 0;
  double RightAscension = 0.0;  // apparent, degrees
  double Declination = 0.0;
};

// What one refresh writes. A field without value is left as it is on the window (the name when the
// number did not parse; the third label for catalogues 6 to 13 unless no data is shown).
struct CatalogObjectDisplay {
  std::optional<std::string> Name;
  std::optional<std::string> Magnitude;
  std::optional<std::string> MultiFunction;
  std::optional<std::string> RightAscension;
  std::optional<std::string> Declination;
  std::optional<std::string> Altitude;
  std::optional<std::string> Azimuth;
  // Set when a place was computed; absent for "No Data".
  std::optional<SlewTarget> Target;
  bool NoData = false;
};

// Looks the object up, computes its apparent place and altitude/azimuth for the given moment and site,
// and builds the texts. state receives the astronomy results (one state per caller).
CatalogObjectDisplay ShowCatalogObject(CatalogFile& file, int catalog, const std::string& numberText,
                                       const DisplayTexts& texts, const Fundamentals::AstronomyInputs& inputs,
                                       Fundamentals::AstronomyState& state);

// The slew window's goto target: the place of the object on display, and nothing else. A place computed
// for another catalogue or number (an earlier object, or one shown before the catalogue changed), or
// none at all after a "No Data" display, is never sent.
class TargetPlace {
 public:
  // Takes the result of a refresh: keeps its place, or forgets the old one when it showed no data.
  void Update(const CatalogObjectDisplay& display);
  // The target when it was made for exactly this catalogue and number.
  std::optional<SlewTarget> TargetFor(int catalog, std::int32_t number) const;
  void Clear() { target_.reset(); }
  const std::optional<SlewTarget>& Current() const { return target_; }

 private:
  std::optional<SlewTarget> target_;
};

// ---- Custom coordinates of a goto ----

// Custom coordinates as typed (UTF-16, as the masked boxes count characters). Text is the box's new
// text when it was rewritten; Command is set when the value is valid.
struct CustomCoordinate {
  std::optional<std::u16string> Text;
  std::optional<std::string> Command;
};
CustomCoordinate ParseCustomRightAscension(const std::u16string& text);
CustomCoordinate ParseCustomDeclination(const std::u16string& text);

}  // namespace astrovane::catalog
