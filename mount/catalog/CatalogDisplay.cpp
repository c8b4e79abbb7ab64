/*
 * Turns a catalogue and a typed number into display texts and a slew target, and turns coordinates
 * typed by hand into mount commands. ShowCatalogObject checks the number, then a Builder made for
 * that call takes the object from the in-program tables or the catalogue file, computes its
 * present place and formats it in Finish. The astronomy functions pass results along through the
 * caller's AstronomyState, so the order of calls matters. TargetPlace holds on to the last target
 * and gives it out only for the same catalogue and number.
 */
#include "mount/catalog/CatalogDisplay.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "astronomy/SkyTables.h"
#include "core/Language.h"
#include "core/commands/MountCommands.h"
#include "platform/Numbers.h"

namespace astrovane::catalog {

namespace F = Fundamentals;

// The position in this list is the catalogue index, so a new catalogue also needs its entry in
// CatalogMaximumNumbers and its case in ShowCatalogObject.
const char* const CatalogNames[kCatalogCount] = {
    "Solar System", "Named Stars",     "Chinese Named Stars", "Double / Multi Stars", "Hipparcos Catalog",
    "Named DeepSky Objects", "Messier Catalog", "NGC", "IC", "PGC", "Caldwell Catalog", "Abell Catalog",
    "Herschel Catalog", "Constellations"};

namespace {

constexpr const char* kDegreeSign = "\u00B0";
constexpr const char* kMinuteSign = "\u2019";
constexpr const char* kSecondSign = "\u201D";
// Hundredths of an arcsecond: one degree is 360000 of them, a full circle 129600000.
constexpr std::int64_t kCentiArcsecPerCircle = 360LL * 360000;
constexpr std::int64_t kMillisecondsPerDay = 24LL * 3600000;
// The J2000.0 epoch of the in-program tables.
constexpr double kJ2000 = 2451545.0;
// Light years per parsec times 1000 (parallax in mas).
constexpr double kLightYearsPerMas = 3261.5637771674337;
constexpr int kNamedDoubleRows = static_cast<int>(std::size(F::NamedDoubleStars));

struct Place {
  double RightAscension;
  double Declination;
};

std::string SeparationText(int tenthsOfArcsec, const std::string& unit) {
  // The tables keep separations in tenths: 125 becomes 12.5 followed by the unit.
  return FormatFixed(tenthsOfArcsec / 10.0, 1) + " " + unit;
}

// One display in the making, for one catalogue and number.
class Builder {
 public:
  Builder(int catalog, std::int32_t number, const DisplayTexts& texts, const F::AstronomyInputs& inputs,
          F::AstronomyState& state)
      : catalog_(catalog), number_(number), texts_(texts), inputs_(inputs), state_(state) {}

  CatalogObjectDisplay& Display() { return display_; }

  void UpdateSiderealTime() { F::UpdateLocalSiderealTime(state_, inputs_); }

  // Sidereal time, then the apparent place of a J2000 mean place.
  Place Apparent(double ra, double dec, double parallax) {
    UpdateSiderealTime();
    F::ComputeApparentPlace(state_, ra, dec, parallax);
    return {state_.ResultRightAscension, state_.ResultDeclination};
  }

  // Sidereal time, proper motion from the epoch to the moment, then the apparent place.
  Place Moving(double ra, double dec, double pmRa, double pmDec, double epoch, double parallax) {
    UpdateSiderealTime();
    F::ApplyProperMotion(state_, ra, dec, pmRa, pmDec, epoch);
    // ApplyProperMotion leaves the moved place in the same Result fields that ComputeApparentPlace
    // then replaces, so these two calls cannot be swapped or separated by another computation.
    F::ComputeApparentPlace(state_, state_.ResultRightAscension, state_.ResultDeclination, parallax);
    return {state_.ResultRightAscension, state_.ResultDeclination};
  }

  // The coordinate, altitude and azimuth texts of an apparent place, and the goto target.
  void Finish(const Place& place) {
    display_.RightAscension = FormatRightAscension(place.RightAscension);
    display_.Declination = FormatDeclination(place.Declination);
    // Sidereal time minus right ascension is the hour angle: 100 minus 70 degrees puts the object
    // 30 degrees west of the meridian. The sidereal time must be fresh, which Apparent, Moving and
    // SolarSystemBody see to before they reach Finish.
    F::EquatorialToHorizontal(state_, state_.LocalSiderealTime - place.RightAscension, place.Declination);
    display_.Altitude = FormatDeclination(state_.ResultAltitude);
    display_.Azimuth = FormatAzimuth(state_.ResultAzimuth);
    // The target is the apparent place of this moment, not the catalogue's mean place, and carries
    // catalogue and number so that TargetPlace can match it later.
    display_.Target = SlewTarget{catalog_, number_, place.RightAscension, place.Declination};
    display_.NoData = false;
  }

  // Name is left alone, so an object that cannot be read still shows its designation, such as "HIP
  // 5". Clearing the target and setting the flag together makes TargetPlace drop its stored place.
  void NoData() {
    display_.MultiFunction = texts_.NoData;
    display_.Magnitude = texts_.NoData;
    display_.Azimuth = texts_.NoData;
    display_.Altitude = texts_.NoData;
    display_.Declination = texts_.NoData;
    display_.RightAscension = texts_.NoData;
    display_.Target.reset();
    display_.NoData = true;
  }

  // A named star of the in-program table (1-based): brightness, distance and place.
  void NamedStar(int star) {
    // Columns are magnitude in thousandths, place in milliarcseconds, proper motion in tenths of a
    // milliarcsecond and parallax in hundredths of one. A parallax column of 10000 is 100 mas,
    // which shows as 32.616 light years.
    const auto& row = F::NamedStarData[star - 1];
    display_.Magnitude = FormatFixed(row[0] / 1000.0, 3);
    const double parallax = row[5] / 100.0;
    display_.MultiFunction = FormatParallaxDistance(parallax, texts_.Unit, texts_.NoData);
    Finish(Moving(row[1] / kMasPerDegree, row[2] / kMasPerDegree, row[3] / (10.0 * kMasPerDegree),
                  row[4] / (10.0 * kMasPerDegree), kJ2000, parallax));
  }

  // An in-program deep-sky object k; the magnitude only when asked (catalogue 5 shows its own).
  void InProgramObject(int k, bool showMagnitude) {
    // k counts from 0 and may come from the file's index list, so it is checked before the table
    // is read.
    if (k < 0 || k >= static_cast<int>(std::size(F::DeepSkyObjectData))) return NoData();
    // The columns differ from NamedStarData: the place comes first, the magnitude last, and there
    // is no parallax, hence the 0.0 below.
    const auto& row = F::DeepSkyObjectData[k];
    if (showMagnitude) {
      display_.Magnitude = row[4] == F::NoMagnitude ? texts_.NoData : FormatFixed(row[4] / 1000.0, 3);
    }
    Finish(Moving(row[0] / kMasPerDegree, row[1] / kMasPerDegree, row[2] / (10.0 * kMasPerDegree),
                  row[3] / (10.0 * kMasPerDegree), kJ2000, 0.0));
  }

  // A deep-sky record of the file; the magnitude only when asked.
  void DeepSkyRecord(CatalogFile& file, int number, std::int64_t sectionOffset, bool showMagnitude) {
    const auto record = file.ReadDeepSkyRecord(number, sectionOffset);
    if (!record) return NoData();
    if (showMagnitude) {
      // The byte counts tenths of a magnitude, so 84 shows as 8.400; one value is reserved for
      // objects without a magnitude.
      display_.Magnitude =
          record->MagnitudeByte == kNoMagnitudeByte ? texts_.NoData : FormatFixed(record->MagnitudeByte / 10.0, 3);
    }
    Finish(Apparent(record->RightAscension, record->Declination, 0.0));
  }

  void IndexEntry(CatalogFile& file, CatalogIndexList list) {
    const auto reference = file.ReadIndexEntry(list, number_);
    if (!reference) return NoData();
    // The list entry leads either to a row of the in-program table or to a record number in the
    // deep-sky section; Value means something different in each case.
    if (reference->InProgram) return InProgramObject(reference->Value, true);
    DeepSkyRecord(file, reference->Value, kDeepSkyOffset, true);
  }

  // ---- One function per catalogue; the number is within the catalogue.

  // A body of the solar system: its place of the moment and its distance.
  void SolarSystemBody() {
    // Numbers start at 1, bodies at 0.
    const int body = number_ - 1;
    display_.Name = F::PlanetNames[body];
    display_.Magnitude = F::PlanetMagnitudeTexts[body];
    UpdateSiderealTime();
    double ra = 0.0, dec = 0.0;
    // Besides the place this leaves the distance in ResultDistance, in kilometres for the Moon and
    // in astronomical units for the other bodies. The place goes to Finish as it is, without the
    // Apparent step used for stars.
    F::GetSolarSystemBodyPosition(state_, body, ra, dec);
    display_.MultiFunction =
        body == F::BodyMoon ? num::FormatInt(static_cast<std::int64_t>(std::nearbyint(state_.ResultDistance))) + " KM"
                            : FormatFixed(state_.ResultDistance, 6) + " AU";
    Finish({ra, dec});
  }

  void NamedStarObject() {
    display_.Name = F::NamedStarNames[number_ - 1];
    NamedStar(number_);
  }

  // A star of the Chinese names, which are names of the named stars' table.
  void ChineseNamedStar() {
    display_.Name = F::ChineseStarNames[number_ - 1];
    // The index table holds 1-based star numbers, as NamedStar expects. The slew target still
    // carries the number within the Chinese list, because Finish uses number_.
    NamedStar(F::ChineseStarIndex[number_ - 1]);
  }

  // The named double stars first (their primary is a named star), then the others.
  void DoubleStar() {
    if (number_ <= kNamedDoubleRows) {
      const auto& row = F::NamedDoubleStars[number_ - 1];
      display_.Name = F::NamedStarNames[row[0] - 1];
      NamedStar(row[0]);
      // NamedStar has just written the primary's own magnitude and distance; these lines must
      // follow it to put the pair's magnitudes and separation in their place. Columns 2270 and
      // 6500 give "2.270 / 6.500".
      display_.Magnitude =
          FormatFixed(F::NamedStarData[row[0] - 1][0] / 1000.0, 3) + " / " + FormatFixed(row[1] / 1000.0, 3);
      display_.MultiFunction = SeparationText(row[2], texts_.Unit);
      return;
    }
    // The second table continues the numbering: its row 0 is number kNamedDoubleRows + 1.
    const auto& row = F::DoubleStarData[number_ - 1 - kNamedDoubleRows];
    display_.Name = F::DoubleStarNames[number_ - 1 - kNamedDoubleRows];
    display_.Magnitude = FormatFixed(row[5] / 1000.0, 3) + " / " + FormatFixed(row[6] / 1000.0, 3);
    display_.MultiFunction = SeparationText(row[4], texts_.Unit);
    Finish(Moving(row[0] / kMasPerDegree, row[1] / kMasPerDegree, row[2] / (10.0 * kMasPerDegree),
                  row[3] / (10.0 * kMasPerDegree), kJ2000, 0.0));
  }

  void HipparcosStar(CatalogFile& file) {
    display_.Name = "HIP " + num::FormatInt(number_);
    const auto star = file.ReadHipparcosStar(number_);
    if (!star) return NoData();
    display_.Magnitude = FormatFixed(star->Magnitude, 3);
    display_.MultiFunction = FormatParallaxDistance(star->Parallax, texts_.Unit, texts_.NoData);
    // These places belong to the Hipparcos epoch; passing kJ2000 would leave out the motion
    // between the two epochs.
    Finish(Moving(star->RightAscension, star->Declination, star->ProperMotionRa, star->ProperMotionDec,
                  kHipparcosEpoch, star->Parallax));
  }

  // A named deep-sky object: its surface brightness and size, its place from the in-program table or
  // the file.
  void NamedDeepSkyObject(CatalogFile& file) {
    const auto& row = F::DeepSkyNameData[number_ - 1];
    display_.Name = F::DeepSkyNames[number_ - 1];
    display_.Magnitude = row[3] == F::NoSurfaceBrightness ? texts_.NoData : FormatFixed(row[3] / 1000.0, 3);
    display_.MultiFunction = FormatFixed(row[1] / 100.0, 2) + "' * " + FormatFixed(row[2] / 100.0, 2) + "'";
    // Column 0 serves two purposes: below kInProgramBase it is a record number of the file, from
    // there on it stands for an in-program object. Both calls pass false so that the surface
    // brightness set above is not replaced by a magnitude.
    if (row[0] >= kInProgramBase) {
      int k = 0;
      IsInProgramObject(row[0], k);
      InProgramObject(k, false);
    } else {
      DeepSkyRecord(file, row[0], kDeepSkyOffset, false);
    }
  }

  // A catalogue of numbered deep-sky objects: through its index list, or straight to its record.
  struct NumberedCatalog {
    const char* namePrefix;
    std::optional<CatalogIndexList> index;
    std::int64_t section;  // without an index list: where its records are
    int firstRecord;       // and the record before its number 1
  };
  void NumberedDeepSkyObject(CatalogFile& file, const NumberedCatalog& numbered) {
    display_.Name = numbered.namePrefix + num::FormatInt(number_);
    if (numbered.index) return IndexEntry(file, *numbered.index);
    DeepSkyRecord(file, number_ + numbered.firstRecord, numbered.section, true);
  }

  // A constellation: its centre, without brightness.
  void Constellation(CatalogFile& file) {
    display_.Name = F::ConstellationNames[number_ - 1];
    display_.Magnitude = texts_.NoData;
    const auto centre = file.ReadConstellationCentre(number_);
    if (!centre) return NoData();
    Finish(Apparent(centre->RightAscension, centre->Declination, 0.0));
  }

 private:
  int catalog_;
  std::int32_t number_;
  const DisplayTexts& texts_;
  const F::AstronomyInputs& inputs_;
  F::AstronomyState& state_;
  CatalogObjectDisplay display_;
};

// Two ASCII digits at pos of a UTF-16 text.
std::optional<int> TwoDigits(const std::u16string& text, std::size_t pos) {
  // Reads two characters unchecked; the parsers below test the length of the text before they call
  // this.
  const char16_t a = text[pos], b = text[pos + 1];
  if (a < u'0' || a > u'9' || b < u'0' || b > u'9') return std::nullopt;
  return (a - u'0') * 10 + (b - u'0');
}

std::u16string Digits2(int value) {
  return std::u16string{static_cast<char16_t>(u'0' + value / 10 % 10), static_cast<char16_t>(u'0' + value % 10)};
}

}  // namespace

int CatalogMaximumNumber(int catalog) {
  // A maximum of 0 makes every number of an unknown catalogue out of range.
  if (catalog < 0 || catalog >= kCatalogCount) return 0;
  return F::CatalogMaximumNumbers[catalog];
}

std::optional<std::int32_t> ParseCatalogNumber(const std::string& text) { return num::ParseInt32(text); }

std::optional<std::int32_t> RefreshCatalogNumber(int catalog, const std::string& text) {
  auto n = ParseCatalogNumber(text);
  if (!n) return std::nullopt;
  // The upper limit is applied before the lower test, so an unknown catalogue, cut to 0, ends as
  // no number. With a maximum of 110, "200" becomes 110 while "0" gives nothing.
  if (*n > CatalogMaximumNumber(catalog)) n = CatalogMaximumNumber(catalog);
  if (*n < 1) return std::nullopt;
  return n;
}

std::optional<std::string> IncrementCatalogNumber(int catalog, const std::string& text) {
  const auto n = ParseCatalogNumber(text);
  if (!n) return std::nullopt;
  const std::int32_t largest = CatalogMaximumNumber(catalog);
  // Comparing before adding avoids overflow at the largest integer and pulls a number beyond the
  // catalogue back to its last one.
  return num::FormatInt(*n >= largest ? largest : *n + 1);
}

std::optional<std::string> DecrementCatalogNumber(const std::string& text) {
  const auto n = ParseCatalogNumber(text);
  if (!n) return std::nullopt;
  return num::FormatInt(*n <= 1 ? 1 : *n - 1);
}

int RememberedCatalogOf(int selectedIndex) {
  return selectedIndex < 0 || selectedIndex >= kCatalogCount ? 0 : selectedIndex;
}

std::int32_t RememberedNumberOf(int catalog, const std::string& text) {
  const auto n = ParseCatalogNumber(text);
  // Unlike RefreshCatalogNumber, unusable text gives 1 here, so there is something to remember.
  if (!n || *n < 1) return 1;
  return std::min(*n, CatalogMaximumNumber(catalog));
}

std::string FormatRightAscension(double degrees) {
  if (!std::isfinite(degrees)) degrees = 0.0;
  // fmod keeps the sign, so -30 stays -30 and the next line turns it into 330, which is 22h.
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  // Rounding the seconds once on the whole value carries into minutes and hours; a full day is 0h.
  std::int64_t ms = std::llround(degrees * 3600.0 / 15.0 * 1000.0);
  // Rounding can reach a full day: 359.999999 degrees gives 86400000 ms, shown as 00h00m00.000s
  // instead of 24h.
  if (ms >= kMillisecondsPerDay) ms -= kMillisecondsPerDay;
  // For example 83.8221 degrees is 20117304 ms, which prints as 05h35m17.304s.
  return fmt::format("{:02}h{:02}m{:02}.{:03}s", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string FormatDeclination(double degrees) {
  if (!std::isfinite(degrees)) degrees = 0.0;
  // The size is rounded without its sign, which is printed separately; otherwise -0.5 degrees
  // would lose its minus, as its whole degrees are 0.
  const std::int64_t c = std::llround(std::fabs(degrees) * 360000.0);
  return fmt::format("{}{:02}{}{:02}{}{:02}.{:02}{}", degrees < 0 ? "-" : "+", c / 360000, kDegreeSign,
                     c / 6000 % 60, kMinuteSign, c / 100 % 60, c % 100, kSecondSign);
}

std::string FormatAzimuth(double degrees) {
  if (!std::isfinite(degrees)) degrees = 0.0;
  std::int64_t c = std::llround(std::fabs(degrees) * 360000.0);
  // 359.999999 degrees rounds up to the full circle and is shown as 000 degrees, not 360.
  if (c >= kCentiArcsecPerCircle) c -= kCentiArcsecPerCircle;
  return fmt::format("{:03}{}{:02}{}{:02}.{:02}{}", c / 360000, kDegreeSign, c / 6000 % 60, kMinuteSign,
                     c / 100 % 60, c % 100, kSecondSign);
}

std::string FormatFixed(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

std::string FormatParallaxDistance(double parallax, const std::string& unitText, const std::string& noData) {
  // Written as a negation so that NaN is refused along with zero and negative parallaxes.
  if (!(parallax > 0)) return noData;
  return FormatFixed(kLightYearsPerMas / parallax, 3) + " " + unitText;
}

CatalogObjectDisplay ShowCatalogObject(CatalogFile& file, int catalog, const std::string& numberText,
                                       const DisplayTexts& texts, const F::AstronomyInputs& inputs,
                                       F::AstronomyState& state) {
  using Numbered = Builder::NumberedCatalog;
  const auto parsed = ParseCatalogNumber(numberText);
  const std::int32_t n = parsed.value_or(0);
  Builder b(catalog, n, texts, inputs, state);
  // The Builder's table lookups at number_ - 1 rely on this check. Text that does not parse has
  // become 0 and is turned away here too.
  if (!parsed || n < 1 || n > CatalogMaximumNumber(catalog)) {
    b.NoData();
    return b.Display();
  }
  switch (catalog) {
    case SolarSystem: b.SolarSystemBody(); break;
    case NamedStars: b.NamedStarObject(); break;
    case ChineseNamedStars: b.ChineseNamedStar(); break;
    case DoubleStars: b.DoubleStar(); break;
    case HipparcosCatalog: b.HipparcosStar(file); break;
    case NamedDeepSkyObjects: b.NamedDeepSkyObject(file); break;
    case MessierCatalog: b.NumberedDeepSkyObject(file, Numbered{"Messier ", CatalogIndexList::Messier, 0, 0}); break;
    case NgcCatalog: b.NumberedDeepSkyObject(file, Numbered{"NGC ", std::nullopt, kDeepSkyOffset, 0}); break;
    // IC objects follow the NGC ones in the same section, so IC 1 is record kNgcCount + 1.
    case IcCatalog: b.NumberedDeepSkyObject(file, Numbered{"IC ", std::nullopt, kDeepSkyOffset, kNgcCount}); break;
    case PgcCatalog: b.NumberedDeepSkyObject(file, Numbered{"PGC ", std::nullopt, kPgcOffset, 0}); break;
    case CaldwellCatalog:
      b.NumberedDeepSkyObject(file, Numbered{"Caldwell ", CatalogIndexList::Caldwell, 0, 0});
      break;
    case AbellCatalog: b.NumberedDeepSkyObject(file, Numbered{"Abell ", std::nullopt, kAbellOffset, 0}); break;
    case HerschelCatalog:
      b.NumberedDeepSkyObject(file, Numbered{"Herschel ", CatalogIndexList::Herschel400, 0, 0});
      break;
    case Constellations: b.Constellation(file); break;
    default: b.NoData();
  }
  return b.Display();
}

CatalogCaptions CatalogCaptionsFor(int catalog, int language) {
  const bool zh = language == 1;
  CatalogCaptions c;
  c.NoData = ByLanguage(zh, "No Data", "无数据");
  c.Magnitude = catalog == NamedDeepSkyObjects ? ByLanguage(zh, "Surface Brightness", "表面亮度") : ByLanguage(zh, "Magnitude", "星等");
  switch (catalog) {
    case SolarSystem:
      // Unit stays unset because SolarSystemBody writes KM or AU itself; ApplyCaptions then keeps
      // the unit it had.
      c.MultiFunction = ByLanguage(zh, "Distance", "距离");
      break;
    case NamedStars:
    case ChineseNamedStars:
    case HipparcosCatalog:
      c.MultiFunction = ByLanguage(zh, "Distance", "距离");
      c.Unit = ByLanguage(zh, "light year", "光年");
      break;
    case DoubleStars:
      c.MultiFunction = ByLanguage(zh, "Separation", "角距离");
      c.Unit = ByLanguage(zh, "arcsec", "角秒");
      break;
    case NamedDeepSkyObjects:
      c.MultiFunction = ByLanguage(zh, "Size", "尺寸");
      c.Unit = "";
      break;
    default:
      c.Unit = "";
      // For these catalogues the Builder writes the MultiFunction text only when there is no data,
      // so the value of the previous object has to be cleared.
      c.ClearMultiFunctionValue = true;
  }
  return c;
}

void ApplyCaptions(const CatalogCaptions& captions, DisplayTexts& texts) {
  texts.NoData = captions.NoData;
  // An unset unit keeps the old one, while an empty string replaces it.
  if (captions.Unit) texts.Unit = *captions.Unit;
}

// A display with neither a target nor the NoData flag leaves the stored place untouched.
void TargetPlace::Update(const CatalogObjectDisplay& display) {
  if (display.Target) {
    target_ = display.Target;
  } else if (display.NoData) {
    target_.reset();
  }
}

std::optional<SlewTarget> TargetPlace::TargetFor(int catalog, std::int32_t number) const {
  // Both must match, so a number changed since the last display cannot send the mount to the
  // earlier object.
  if (!target_ || target_->Catalog != catalog || target_->Number != number) return std::nullopt;
  return target_;
}

CustomCoordinate ParseCustomRightAscension(const std::u16string& text) {
  CustomCoordinate out;
  // Nine characters, as in "05h35m17s", with digits at 0, 3 and 6. The separators are not
  // examined; Text is rebuilt with the standard ones.
  if (text.size() != 9) return out;
  const auto h = TwoDigits(text, 0), m = TwoDigits(text, 3), s = TwoDigits(text, 6);
  if (!h || !m || !s) return out;
  out.Text = Digits2(*h) + u"h" + Digits2(*m) + u"m" + Digits2(*s) + u"s";
  // Digits out of range, such as 25h, still give a Text but no Command.
  if (*h < 24 && *m < 60 && *s < 60) {
    // One second of time is 15 arcseconds, or 1500 hundredths: 05h35m17s is 20117 seconds and
    // gives 30175500.
    out.Command = mountcmd::SetTargetRightAscension((3600LL * *h + 60LL * *m + *s) * 1500);
  }
  return out;
}

CustomCoordinate ParseCustomDeclination(const std::u16string& text) {
  CustomCoordinate out;
  if (text.size() != 10) return out;
  // Any first character other than an ASCII minus counts as plus.
  const bool negative = text[0] == u'-';
  const auto d = TwoDigits(text, 1), m = TwoDigits(text, 4), s = TwoDigits(text, 7);
  if (!d || !m || !s) return out;
  out.Text = std::u16string(negative ? u"-" : u"+") + Digits2(*d) + u"\u00B0" + Digits2(*m) + u"\u2019" +
             Digits2(*s) + u"\u201D";
  const std::int64_t arcsec = 3600LL * *d + 60LL * *m + *s;
  // The total is limited as well, since d < 91 alone would let 90 degrees and 1 second through;
  // 324000 arcseconds is exactly 90 degrees.
  if (*d < 91 && *m < 60 && *s < 60 && arcsec <= 324000) {
    // The sign is applied to the total, so minus 0 degrees 30 minutes stays negative and gives
    // -180000.
    out.Command = mountcmd::SetTargetDeclination((negative ? -arcsec : arcsec) * 100);
  }
  return out;
}

}  // namespace astrovane::catalog
