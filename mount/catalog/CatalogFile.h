#pragma once
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// CatalogData.bin: fixed-size little-endian records read one at a time by absolute offset. Nothing is
// cached; every lookup seeks and reads its record. Angles in the file are milliarcseconds; the decoded
// values here are degrees.
namespace astrovane::catalog {

inline constexpr const char* kCatalogFileName = "CatalogData.bin";
inline constexpr const char* kProgramName = "Velsant Astrovane Nex";

// Section offsets, record sizes and record counts.
inline constexpr std::int64_t kDeepSkyOffset = 0;  // NGC 1..7840, then IC 1..5386
inline constexpr std::int64_t kHipparcosOffset = 119034;
inline constexpr std::int64_t kPgcOffset = 2515290;
inline constexpr std::int64_t kAbellOffset = 3174063;
inline constexpr std::int64_t kHerschelOffset = 3249579;
inline constexpr std::int64_t kMessierOffset = 3250379;
inline constexpr std::int64_t kCaldwellOffset = 3250599;
inline constexpr std::int64_t kConstellationOffset = 3256333;
inline constexpr std::int64_t kCompleteFileSize = 3257037;
inline constexpr int kDeepSkyRecordSize = 9;
inline constexpr int kHipparcosRecordSize = 18;
inline constexpr int kIndexEntrySize = 2;
inline constexpr int kConstellationRecordSize = 8;
inline constexpr int kNgcCount = 7840;
inline constexpr int kIcCount = 5386;
inline constexpr int kFirstSectionRecords = kNgcCount + kIcCount;  // 13,226
inline constexpr int kHipparcosCount = 120404;

inline constexpr double kMasPerDegree = 3600000.0;
// The Hipparcos catalogue epoch J1991.25.
inline constexpr double kHipparcosEpoch = 2448349.0625;
inline constexpr int kInProgramBase = 60000;
inline constexpr int kNoMagnitudeByte = 255;

// Little-endian two's-complement decoding of the buffer's bytes at an offset.
std::int32_t DecodeInt32(const std::uint8_t* bytes);
std::int16_t DecodeInt16(const std::uint8_t* bytes);
std::uint16_t DecodeUInt16(const std::uint8_t* bytes);
std::int8_t DecodeInt8(const std::uint8_t* bytes);

// Magnitude of a Hipparcos magnitude code: codes 6800..6999 are -2.00..-0.01.
double MagnitudeFromCode(std::uint16_t code);
// Parallax in mas of a parallax code; 0 (none) for codes 0 and 65535.
double ParallaxFromCode(std::uint16_t code);

// The place of a deep-sky record (J2000 mean place) and its magnitude byte (255: no magnitude).
struct DeepSkyPlace {
  double RightAscension = 0.0;  // degrees
  double Declination = 0.0;     // degrees
  int MagnitudeByte = kNoMagnitudeByte;
};

// A Hipparcos star: J2000 equator at epoch J1991.25, proper motions in degrees per year (the RA motion
// is the catalogue's great-circle rate, as ApplyProperMotion takes it), parallax in mas (0: none).
struct HipparcosStar {
  double RightAscension = 0.0;
  double Declination = 0.0;
  double ProperMotionRa = 0.0;
  double ProperMotionDec = 0.0;
  double Magnitude = 0.0;
  double Parallax = 0.0;
};

// The three index lists of the file.
enum class CatalogIndexList { Herschel400, Messier, Caldwell };

// Where an index entry points: a record of the NGC/IC section or an in-program deep-sky object.
struct DeepSkyReference {
  bool InProgram = false;
  int Value = 0;  // record number 1..13,226, or in-program row k
};

// Folder search: the program folder, <LocalAppData>/<last component of the program folder>, then
// <LocalAppData> itself, each joined with the file name.
std::vector<std::string> CatalogFileCandidates(const std::string& programFolder, const std::string& localAppData);

// The reader. One instance belongs to the slew window; all calls come from the UI thread.
class CatalogFile {
 public:
  CatalogFile() = default;
  CatalogFile(const CatalogFile&) = delete;
  CatalogFile& operator=(const CatalogFile&) = delete;

  // Opens the first candidate that exists (the first one when none does). Throws std::runtime_error
  // when the chosen file cannot be opened for reading.
  void OpenCatalogFile();
  void OpenCatalogFile(const std::string& programFolder, const std::string& localAppData);
  // Opens exactly this file; throws as above.
  void OpenPath(const std::string& path);
  // Whether the open file holds every section; a shorter one (a copy cut off) answers only the records
  // before its end.
  bool IsComplete() const { return size_ >= kCompleteFileSize; }
  // The size of the open file in bytes (0 when none is open).
  std::int64_t Size() const { return size_; }
  // Closes the reader; errors are ignored. CatalogLoaded is left as it is.
  void Close();
  bool IsOpen() const { return file_.is_open(); }
  const std::string& Path() const { return path_; }

  // Reads count bytes at an absolute offset into the buffer; false (and an empty buffer) on a negative
  // or unreachable offset, a short read, an I/O error or no open file.
  bool ReadCatalogBytes(std::int64_t offset, int count);
  const std::vector<std::uint8_t>& Buffer() const { return buffer_; }

  // Deep-sky record number of the section at sectionOffset. No value on a failed or short read, and
  // for a record whose place is 0, 0 (an object the file has no data for).
  std::optional<DeepSkyPlace> ReadDeepSkyRecord(int number, std::int64_t sectionOffset);
  // HIP n; no value on a failed read or a record whose right ascension or declination is 0.
  std::optional<HipparcosStar> ReadHipparcosStar(int number);
  // Entry n of an index list, resolved; no value when the entry cannot be read or names nothing.
  std::optional<DeepSkyReference> ReadIndexEntry(CatalogIndexList list, int number);
  // Centre of constellation n (J2000); no zero check.
  std::optional<DeepSkyPlace> ReadConstellationCentre(int number);

  // Set by the owner when opening succeeded, cleared when it failed.
  bool CatalogLoaded = false;

 private:
  std::ifstream file_;
  std::string path_;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// True when value names an in-program deep-sky object (value - 60000 is a row of the table); k is set
// to value - 60000 either way.
bool IsInProgramObject(int value, int& k);

// Resolves a raw index value of a list. Values 1..13,226 are NGC/IC records (only those: a larger
// value would land in the star section), 60000 + k in-program objects (not for the Herschel list);
// the Caldwell list writes object 20 as 60003.
std::optional<DeepSkyReference> ResolveIndexValue(CatalogIndexList list, int value);

}  // namespace astrovane::catalog
