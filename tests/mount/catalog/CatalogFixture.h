/*
 * Builds a catalogue file for the tests in memory and writes it to disk. The Put methods place
 * single records into a zero-filled image of full size, Truncate can then cut it short, and Write
 * saves the bytes and returns the path to open. Records count from 1 and numbers are stored low
 * byte first.
 */
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mount/catalog/CatalogFile.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane::testing {

// A catalogue file built byte by byte: every record empty unless a test puts one.
class CatalogFixture {
 public:
  // Zero bytes are what the reader takes for an empty record, so untouched entries need no
  // marking.
  CatalogFixture() : bytes_(static_cast<std::size_t>(catalog::kCompleteFileSize), 0) {}

  // A record is 9 bytes: two 32-bit coordinates in milliarcseconds and one magnitude byte. NGC
  // 7840 thus starts 9 * 7839 = 70551 bytes into its section.
  void PutDeepSky(std::int64_t section, int number, std::int32_t raMas, std::int32_t decMas, std::uint8_t mag) {
    auto at = section + 9LL * (number - 1);
    Int32(at, raMas);
    Int32(at + 4, decMas);
    bytes_[static_cast<std::size_t>(at + 8)] = mag;
  }
  // A star takes 18 bytes with no padding, which is why 16-bit fields may start at odd offsets
  // such as 11. The casts to unsigned keep the bits of negative motions, so -1 is stored as 0xFF.
  void PutStar(int hip, std::int32_t raMas, std::int32_t decMas, std::int16_t pmRaWhole, std::int8_t pmRaHundredths,
               std::int16_t pmDecWhole, std::int8_t pmDecHundredths, std::uint16_t magCode, std::uint16_t plxCode) {
    auto at = catalog::kHipparcosOffset + 18LL * (hip - 1);
    Int32(at, raMas);
    Int32(at + 4, decMas);
    Int16(at + 8, static_cast<std::uint16_t>(pmRaWhole));
    bytes_[static_cast<std::size_t>(at + 10)] = static_cast<std::uint8_t>(pmRaHundredths);
    Int16(at + 11, static_cast<std::uint16_t>(pmDecWhole));
    bytes_[static_cast<std::size_t>(at + 13)] = static_cast<std::uint8_t>(pmDecHundredths);
    Int16(at + 14, magCode);
    Int16(at + 16, plxCode);
  }
  void PutIndex(std::int64_t section, int number, std::uint16_t value) { Int16(section + 2LL * (number - 1), value); }
  void PutConstellation(int number, std::int32_t raMas, std::int32_t decMas) {
    auto at = catalog::kConstellationOffset + 8LL * (number - 1);
    Int32(at, raMas);
    Int32(at + 4, decMas);
  }
  // Call it after the Put methods: they index the vector without a bounds check, and a record
  // beyond the new end would be written outside it.
  void Truncate(std::int64_t size) { bytes_.resize(static_cast<std::size_t>(size)); }

  // Writes the file into a fresh folder and returns its path.
  std::string Write(const std::string& name = catalog::kCatalogFileName) const {
    const auto folder = MakeTempFolder("catalog");
    const auto path = (folder / name).string();
    // Binary mode prevents newline translation on Windows, which would shift later offsets. The
    // stream closes on return, before the caller opens the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    return path;
  }

 private:
  // Writes the low byte first whatever the host's byte order, so 0x01020304 is stored as 04 03 02
  // 01.
  void Int32(std::int64_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  void Int16(std::int64_t at, std::uint16_t v) {
    bytes_[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
    bytes_[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace astrovane::testing
