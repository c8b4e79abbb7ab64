/*
 * Finds the catalogue's binary file, reads one fixed-size record at a time and decodes it into
 * degrees, magnitudes and references. The Read methods turn a number counted from 1 into an
 * absolute offset and let ReadCatalogBytes fill buffer_, so a new read replaces the previous
 * bytes. A file must be opened first; without one the reads give no value. Index lists take a
 * second step: ReadIndexEntry returns a reference, not the place itself.
 */
#include "mount/catalog/CatalogFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "astronomy/SkyTables.h"
#include "core/FailureLog.h"
#include "core/Log.h"
#include "platform/Paths.h"

namespace astrovane::catalog {

namespace {

constexpr int kInProgramRows = static_cast<int>(std::size(Fundamentals::DeepSkyObjectData));
// The Caldwell list stores in-program object 20 under this value.
constexpr int kCaldwellObject20Value = 60003;
constexpr int kCaldwellObject20 = 20;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Trailing separators go first, so "/opt/nex/" gives "nex" rather than an empty name. A folder
// made only of separators does give an empty name, which CatalogFileCandidates replaces with
// kProgramName.
std::string LastComponent(std::string folder) {
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const auto slash = folder.find_last_of("/\\");
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::int64_t SectionOffset(CatalogIndexList list) {
  switch (list) {
    case CatalogIndexList::Herschel400: return kHerschelOffset;
    case CatalogIndexList::Messier: return kMessierOffset;
    case CatalogIndexList::Caldwell: return kCaldwellOffset;
  }
  return kHerschelOffset;
}

}  // namespace

std::int32_t DecodeInt32(const std::uint8_t* b) {
  // Shifts fix the byte order whatever the host uses, and widening to unsigned first keeps b[3] <<
  // 24 from overflowing a signed int. Bytes FF FF FF FF give -1.
  const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return static_cast<std::int32_t>(u);
}

std::int16_t DecodeInt16(const std::uint8_t* b) { return static_cast<std::int16_t>(DecodeUInt16(b)); }

std::uint16_t DecodeUInt16(const std::uint8_t* b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::int8_t DecodeInt8(const std::uint8_t* b) { return static_cast<std::int8_t>(b[0]); }

// Adding 200 before the remainder moves the wrap to code 6800: 6799 gives 67.99, while 6800 gives
// (7000 % 7000 - 200) / 100 = -2.00.
double MagnitudeFromCode(std::uint16_t code) { return ((code + 200) % 7000 - 200) / 100.0; }

double ParallaxFromCode(std::uint16_t code) {
  // Hundredths of a mas in 16 bits end at 655.35, so the three larger parallaxes have codes of
  // their own.
  switch (code) {
    case 0:
    case 65535: return 0.0;
    case 65532: return 754.81;
    case 65533: return 771.64;
    case 65534: return 796.92;
    default: return code / 100.0;
  }
}

std::vector<std::string> CatalogFileCandidates(const std::string& programFolder, const std::string& localAppData) {
  std::string folder = programFolder;
  if (folder.empty()) folder = platform::JoinPath(localAppData, kProgramName) + "/";
  std::string last = LastComponent(folder);
  if (last.empty()) last = kProgramName;
  return {platform::JoinPath(folder, kCatalogFileName),
          platform::JoinPath(platform::JoinPath(localAppData, last), kCatalogFileName),
          platform::JoinPath(localAppData, kCatalogFileName)};
}

void CatalogFile::OpenCatalogFile() {
  OpenCatalogFile(Fundamentals::GetProgramFolder(), platform::LocalAppDataFolder());
}

void CatalogFile::OpenCatalogFile(const std::string& programFolder, const std::string& localAppData) {
  const auto candidates = CatalogFileCandidates(programFolder, localAppData);
  for (const auto& path : candidates) {
    if (IsRegularFile(path)) {
      OpenPath(path);
      return;
    }
  }
  OpenPath(candidates.front());
}

void CatalogFile::OpenPath(const std::string& path) {
  // The old file is closed and its size dropped before a check can throw, so a failed open does
  // not leave the previous catalogue answering reads.
  Close();
  buffer_.clear();
  size_ = 0;
  // Opening a directory as a stream can succeed on Linux, so the file type is checked first.
  if (!IsRegularFile(path)) throw std::runtime_error("Could not find file '" + path + "'.");
  file_.open(path, std::ios::in | std::ios::binary);
  if (!file_.is_open()) throw std::runtime_error("Could not open file '" + path + "'.");
  path_ = path;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!error) size_ = static_cast<std::int64_t>(size);
}

void CatalogFile::Close() {
  try {
    if (file_.is_open()) file_.close();
    Fundamentals::ClearFailure("Catalogue file close");
  } catch (...) {
    Fundamentals::LogFailure("Catalogue file close");
  }
  file_.clear();
}

bool CatalogFile::ReadCatalogBytes(std::int64_t offset, int count) {
  // Cleared before the first check, so a return of false leaves no bytes of an earlier record.
  buffer_.clear();
  if (!file_.is_open() || offset < 0 || count < 0) return false;
  try {
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!file_) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    file_.read(reinterpret_cast<char*>(bytes.data()), count);
    const auto got = file_.gcount();
    // A read past the end sets flags that would make the next seek fail. The count decides the
    // result, because seeking beyond the end usually succeeds and the short read is what reveals
    // it.
    file_.clear();
    if (got != count) return false;
    buffer_ = std::move(bytes);
    return true;
  } catch (...) {
    buffer_.clear();
    file_.clear();
    return false;
  }
}

std::optional<DeepSkyPlace> CatalogFile::ReadDeepSkyRecord(int number, std::int64_t sectionOffset) {
  // Record 7841 at section offset 0, the first IC object, starts at byte 9 * 7840 = 70,560. The
  // number is not compared with the section's length, so callers must keep it in range.
  const std::int64_t offset = sectionOffset + static_cast<std::int64_t>(kDeepSkyRecordSize) * (number - 1LL);
  if (!ReadCatalogBytes(offset, kDeepSkyRecordSize)) return std::nullopt;
  const std::int32_t ra = DecodeInt32(&buffer_[0]);
  const std::int32_t dec = DecodeInt32(&buffer_[4]);
  // A record of zero bytes stands for an object the file has no place for; showing it at 0, 0 would
  // send the mount to an arbitrary point.
  if (ra == 0 && dec == 0) return std::nullopt;
  return DeepSkyPlace{ra / kMasPerDegree, dec / kMasPerDegree, buffer_[8]};
}

std::optional<HipparcosStar> CatalogFile::ReadHipparcosStar(int number) {
  const std::int64_t offset = kHipparcosOffset + static_cast<std::int64_t>(kHipparcosRecordSize) * (number - 1LL);
  if (!ReadCatalogBytes(offset, kHipparcosRecordSize)) return std::nullopt;
  const std::uint8_t* b = buffer_.data();
  const std::int32_t ra = DecodeInt32(b);
  const std::int32_t dec = DecodeInt32(b + 4);
  if (ra == 0 || dec == 0) return std::nullopt;
  HipparcosStar star;
  star.RightAscension = ra / kMasPerDegree;
  star.Declination = dec / kMasPerDegree;
  // Each motion is a 16-bit count of mas plus a signed byte of hundredths, and both parts carry
  // their own sign: -5 and -25 mean -5.25 mas per year.
  star.ProperMotionRa = DecodeInt16(b + 8) / kMasPerDegree + DecodeInt8(b + 10) / (100.0 * kMasPerDegree);
  star.ProperMotionDec = DecodeInt16(b + 11) / kMasPerDegree + DecodeInt8(b + 13) / (100.0 * kMasPerDegree);
  star.Magnitude = MagnitudeFromCode(DecodeUInt16(b + 14));
  star.Parallax = ParallaxFromCode(DecodeUInt16(b + 16));
  return star;
}

std::optional<DeepSkyReference> CatalogFile::ReadIndexEntry(CatalogIndexList list, int number) {
  const std::int64_t offset = SectionOffset(list) + static_cast<std::int64_t>(kIndexEntrySize) * (number - 1LL);
  if (!ReadCatalogBytes(offset, kIndexEntrySize)) return std::nullopt;
  // Decoded unsigned, because in-program values from 60000 up would turn negative as a signed
  // 16-bit number.
  return ResolveIndexValue(list, DecodeUInt16(buffer_.data()));
}

std::optional<DeepSkyPlace> CatalogFile::ReadConstellationCentre(int number) {
  const std::int64_t offset =
      kConstellationOffset + static_cast<std::int64_t>(kConstellationRecordSize) * (number - 1LL);
  if (!ReadCatalogBytes(offset, kConstellationRecordSize)) return std::nullopt;
  return DeepSkyPlace{DecodeInt32(&buffer_[0]) / kMasPerDegree, DecodeInt32(&buffer_[4]) / kMasPerDegree,
                      kNoMagnitudeByte};
}

bool IsInProgramObject(int value, int& k) {
  k = value - kInProgramBase;
  return k >= 0 && k < kInProgramRows;
}

std::optional<DeepSkyReference> ResolveIndexValue(CatalogIndexList list, int value) {
  // Tested before the general rule, which would take 60003 as row 3 of the in-program table.
  if (list == CatalogIndexList::Caldwell && value == kCaldwellObject20Value) {
    return DeepSkyReference{true, kCaldwellObject20};
  }
  // Herschel values from 60000 up skip this branch and are then refused by the record range check
  // below.
  if (list != CatalogIndexList::Herschel400 && value >= kInProgramBase) {
    int k = 0;
    if (!IsInProgramObject(value, k)) return std::nullopt;
    return DeepSkyReference{true, k};
  }
  // Only the first section holds deep-sky records: a larger number would decode star bytes.
  if (value < 1 || value > kFirstSectionRecords) return std::nullopt;
  return DeepSkyReference{false, value};
}

}  // namespace astrovane::catalog
