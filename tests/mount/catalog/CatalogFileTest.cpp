/*
 * Checks the reader of the binary catalogue file and the search for that file on disk. The layout
 * tests write chosen records with CatalogFixture, open the result and read it back both as raw
 * bytes and as decoded records, which ties section offsets, record sizes and number codes
 * together. Reads share one buffer, and a failed read leaves the file open for the next. The
 * search tests cover the order of candidate paths and which existing file wins.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mount/catalog/CatalogFile.h"
#include "tests/mount/catalog/CatalogFixture.h"

namespace astrovane::catalog {
namespace {

using testing::CatalogFixture;

// Records come back in degrees, so the tests multiply back to milliarcseconds. The tolerance
// absorbs the rounding of that round trip and is far below one stored unit.
constexpr double kMasTolerance = 1e-9;

// Deep-sky records take 9 bytes from offset 0: NGC 7840 sits at 7839 * 9 = 70551, and the 13226
// records end at 119034, where the first star begins. A wrong record size or count would shift the
// values read on either side of these borders.
TEST(CatalogFileLayout, SectionBoundariesOfTheFirstSection) {
  CatalogFixture fx;
  fx.PutDeepSky(kDeepSkyOffset, 7840, 1000, 2000, 84);          // NGC 7840, offset 70,551
  fx.PutDeepSky(kDeepSkyOffset, 7841, 3000, -4000, 100);        // IC 1, offset 70,560
  fx.PutDeepSky(kDeepSkyOffset, 13226, 5000, 6000, 255);        // IC 5386, ends at 119,034
  fx.PutStar(1, 7000, 8000, 0, 0, 0, 0, 100, 100);              // HIP 1 starts there
  CatalogFile file;
  file.OpenPath(fx.Write());

  // The raw reads check the offsets without the record decoder. Each value is decoded before the
  // next read, which puts new bytes into the same buffer.
  ASSERT_TRUE(file.ReadCatalogBytes(70551, 9));
  EXPECT_EQ(DecodeInt32(file.Buffer().data()), 1000);
  ASSERT_TRUE(file.ReadCatalogBytes(70560, 4));
  EXPECT_EQ(DecodeInt32(file.Buffer().data()), 3000);
  ASSERT_TRUE(file.ReadCatalogBytes(119034, 4));
  EXPECT_EQ(DecodeInt32(file.Buffer().data()), 7000);

  // The same records through the decoder: numbers are 1-based, and IC 1 is asked for as 7841.
  auto ngc = file.ReadDeepSkyRecord(7840, kDeepSkyOffset);
  ASSERT_TRUE(ngc);
  EXPECT_NEAR(ngc->RightAscension * kMasPerDegree, 1000, kMasTolerance);
  EXPECT_EQ(ngc->MagnitudeByte, 84);
  auto ic1 = file.ReadDeepSkyRecord(7841, kDeepSkyOffset);
  ASSERT_TRUE(ic1);
  EXPECT_NEAR(ic1->Declination * kMasPerDegree, -4000, kMasTolerance);
  auto ic5386 = file.ReadDeepSkyRecord(13226, kDeepSkyOffset);
  ASSERT_TRUE(ic5386);
  EXPECT_EQ(ic5386->MagnitudeByte, 255);
  EXPECT_NEAR(ic5386->Declination * kMasPerDegree, 6000, kMasTolerance);
  auto hip1 = file.ReadHipparcosStar(1);
  ASSERT_TRUE(hip1);
  EXPECT_NEAR(hip1->Declination * kMasPerDegree, 8000, kMasTolerance);
}

// The two record kinds use different rules. A star counts as empty when either coordinate is zero,
// whatever its other fields hold, whereas the deep-sky record with just right ascension 0 is kept
// and the one with both coordinates zero is dropped.
TEST(CatalogFileLayout, EmptyRecordsAreNoData) {
  CatalogFixture fx;
  fx.PutStar(10, 0, 5000, 12, 34, 56, 78, 100, 100);  // right ascension 0, the rest filled
  fx.PutStar(11, 5000, 0, 12, 34, 56, 78, 100, 100);  // declination 0
  fx.PutDeepSky(kDeepSkyOffset, 5, 0, 3600000, 50);   // a real place on the zero hour circle
  fx.PutDeepSky(kPgcOffset, 7, 0, 0, 255);            // an object without a source
  CatalogFile file;
  file.OpenPath(fx.Write());
  EXPECT_FALSE(file.ReadHipparcosStar(10));
  EXPECT_FALSE(file.ReadHipparcosStar(11));
  EXPECT_FALSE(file.ReadHipparcosStar(12));  // all zero
  EXPECT_TRUE(file.ReadDeepSkyRecord(5, kDeepSkyOffset));
  EXPECT_FALSE(file.ReadDeepSkyRecord(7, kPgcOffset));
  // The reader stays usable after a no-data record.
  EXPECT_TRUE(file.IsOpen());
}

// Codes are hundredths. From 6800 up, 7000 is subtracted first to reach negative magnitudes: 6855
// gives -1.45, while 6799 remains 67.99.
TEST(CatalogFileLayout, MagnitudeAndParallaxCodes) {
  const std::pair<std::uint16_t, double> magnitudes[] = {
      {6800, -2.00}, {6799, 67.99}, {100, 1.00}, {6999, -0.01}, {0, 0.0}, {6855, -1.45}};
  for (auto [code, value] : magnitudes) EXPECT_DOUBLE_EQ(MagnitudeFromCode(code), value) << code;
  // Up to 65531 the parallax code is plain hundredths of a milliarcsecond. The three codes after
  // it stand for fixed values too large for 16 bits at that scale, and 65535 reads as 0.
  const std::pair<std::uint16_t, double> parallaxes[] = {
      {65532, 754.81}, {65533, 771.64}, {65534, 796.92}, {0, 0.0}, {65535, 0.0}, {65531, 655.31}, {1, 0.01}};
  for (auto [code, value] : parallaxes) EXPECT_DOUBLE_EQ(ParallaxFromCode(code), value) << code;
}

TEST(CatalogFileLayout, StarRecordFieldsDecode) {
  CatalogFixture fx;
  // Sirius-like: negative motions with their hundredths, a negative magnitude, a parallax code.
  fx.PutStar(32349, 364638746, -60167316, -546, -1, -1223, -7, 6855, 37921);
  CatalogFile file;
  file.OpenPath(fx.Write());
  auto star = file.ReadHipparcosStar(32349);
  ASSERT_TRUE(star);
  // Whole part and hundredths are stored separately and both carry the sign, so -546 and -1 add up
  // to -546.01. Dropping the second sign would give -545.99.
  EXPECT_NEAR(star->ProperMotionRa * kMasPerDegree, -546.01, 1e-9);
  EXPECT_NEAR(star->ProperMotionDec * kMasPerDegree, -1223.07, 1e-9);
  EXPECT_DOUBLE_EQ(star->Magnitude, -1.45);
  EXPECT_DOUBLE_EQ(star->Parallax, 379.21);
  EXPECT_NEAR(star->Declination, -60167316 / kMasPerDegree, 1e-12);
}

// An entry resolves to a deep-sky record from 1 to 13226 or, for Caldwell and Messier, to an
// in-program object up to 20 written as 60000 plus its number. Zero, values between the two ranges
// and values above them are not found.
TEST(CatalogFileLayout, IndexEntriesResolve) {
  CatalogFixture fx;
  fx.PutIndex(kCaldwellOffset, 9, 60003);
  fx.PutIndex(kMessierOffset, 1, 60003);
  fx.PutIndex(kMessierOffset, 2, 60021);
  fx.PutIndex(kMessierOffset, 3, 60020);
  fx.PutIndex(kMessierOffset, 4, 13226);
  fx.PutIndex(kMessierOffset, 5, 13227);  // would read star bytes
  fx.PutIndex(kMessierOffset, 6, 59999);
  fx.PutIndex(kMessierOffset, 7, 0);
  fx.PutIndex(kHerschelOffset, 1, 40);
  fx.PutIndex(kHerschelOffset, 2, 60003);  // the Herschel list never names in-program objects
  fx.PutIndex(kCaldwellOffset, 109, 7841);
  CatalogFile file;
  file.OpenPath(fx.Write());

  struct Case {
    CatalogIndexList list;
    int number;
    bool found;
    bool inProgram;
    int value;
  };
  // Caldwell 9 and Messier 1 hold the same entry, 60003, yet resolve to objects 20 and 3, so the
  // result depends on the list as well as on the stored value.
  const Case cases[] = {
      {CatalogIndexList::Caldwell, 9, true, true, 20},   {CatalogIndexList::Messier, 1, true, true, 3},
      {CatalogIndexList::Messier, 2, false, false, 0},   {CatalogIndexList::Messier, 3, true, true, 20},
      {CatalogIndexList::Messier, 4, true, false, 13226}, {CatalogIndexList::Messier, 5, false, false, 0},
      {CatalogIndexList::Messier, 6, false, false, 0},   {CatalogIndexList::Messier, 7, false, false, 0},
      {CatalogIndexList::Herschel400, 1, true, false, 40}, {CatalogIndexList::Herschel400, 2, false, false, 0},
      {CatalogIndexList::Caldwell, 109, true, false, 7841}, {CatalogIndexList::Messier, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    auto ref = file.ReadIndexEntry(c.list, c.number);
    ASSERT_EQ(ref.has_value(), c.found) << static_cast<int>(c.list) << " " << c.number;
    // Entries that are not found have nothing further to compare, and dereferencing the empty
    // result would be undefined.
    if (!ref) continue;
    EXPECT_EQ(ref->InProgram, c.inProgram) << c.number;
    EXPECT_EQ(ref->Value, c.value) << c.number;
  }
  // The object number comes back through the reference argument: 60020 gives 20, the highest
  // accepted.
  int k = 0;
  EXPECT_TRUE(IsInProgramObject(60020, k));
  EXPECT_EQ(k, 20);
  EXPECT_FALSE(IsInProgramObject(60021, k));
  EXPECT_FALSE(IsInProgramObject(59999, k));
}

TEST(CatalogFileLayout, ShortFileReadsWhatItHolds) {
  CatalogFixture fx;
  fx.PutDeepSky(kDeepSkyOffset, 1, 100, 200, 10);
  fx.PutStar(10, 300, 400, 0, 0, 0, 0, 100, 100);
  fx.PutStar(11, 500, 600, 0, 0, 0, 0, 100, 100);
  fx.PutConstellation(1, 700, 800);
  // The star section starts at 119034, so the file ends after 119034 + 180 + 17 = 119231 bytes.
  // HIP 10 is complete and HIP 11 lacks its last byte.
  fx.Truncate(kHipparcosOffset + 18 * 10 + 17);  // HIP 11 is one byte short
  CatalogFile file;
  file.OpenPath(fx.Write());
  EXPECT_TRUE(file.ReadDeepSkyRecord(1, kDeepSkyOffset));
  EXPECT_TRUE(file.ReadHipparcosStar(10));
  EXPECT_FALSE(file.ReadHipparcosStar(11));
  // Must follow the failed read directly: a record cut short leaves the buffer empty instead of
  // holding the 17 bytes that were there.
  EXPECT_TRUE(file.Buffer().empty());
  EXPECT_FALSE(file.ReadConstellationCentre(1));
  EXPECT_FALSE(file.ReadDeepSkyRecord(1, kPgcOffset));
  // Still open: earlier records go on reading.
  EXPECT_TRUE(file.ReadHipparcosStar(10));
  // A negative offset and record number 0, which would lie before its section, are refused instead
  // of being read.
  EXPECT_FALSE(file.ReadCatalogBytes(-1, 2));
  EXPECT_FALSE(file.ReadDeepSkyRecord(0, kDeepSkyOffset));
}

TEST(CatalogFileLayout, ConstellationCentreHasNoZeroCheck) {
  CatalogFixture fx;
  // Right ascension 0 is a valid centre here, unlike in a star record, and -3600000 mas is exactly
  // -1 degree.
  fx.PutConstellation(88, 0, -3600000);
  CatalogFile file;
  file.OpenPath(fx.Write());
  auto c = file.ReadConstellationCentre(88);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->RightAscension, 0.0);
  EXPECT_DOUBLE_EQ(c->Declination, -1.0);
}

// The order is the program folder, then a folder of the same last name below the data folder, then
// the data folder itself. A trailing slash is ignored when taking that last name, and equal paths
// are kept twice, so the list has three entries here too.
TEST(CatalogFileSearch, CandidatesInOrder) {
  const auto c = CatalogFileCandidates("/data/Velsant Astrovane Nex/", "/data");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "/data/Velsant Astrovane Nex/CatalogData.bin");
  EXPECT_EQ(c[1], "/data/Velsant Astrovane Nex/CatalogData.bin");
  EXPECT_EQ(c[2], "/data/CatalogData.bin");
  // A program folder elsewhere: its last component is looked for below <LocalAppData>.
  const auto d = CatalogFileCandidates("/opt/other/Nex", "/data");
  EXPECT_EQ(d[0], "/opt/other/Nex/CatalogData.bin");
  EXPECT_EQ(d[1], "/data/Nex/CatalogData.bin");
  // No program folder yet: the program's name below <LocalAppData>.
  EXPECT_EQ(CatalogFileCandidates("", "/data")[0], "/data/Velsant Astrovane Nex/CatalogData.bin");
}

TEST(CatalogFileSearch, OpensTheFirstExistingCandidateAndFailsWithout) {
  const auto base = testing::MakeTempFolder("search");
  const auto program = base / "Velsant Astrovane Nex";
  std::filesystem::create_directories(program);
  CatalogFile file;
  // With no candidate on disk the call throws and the object stays closed, so callers have to
  // expect std::runtime_error.
  EXPECT_THROW(file.OpenCatalogFile(program.string() + "/", base.string()), std::runtime_error);
  EXPECT_FALSE(file.IsOpen());

  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // search runs.
  std::ofstream(base / "CatalogData.bin") << "x";
  file.OpenCatalogFile(program.string() + "/", base.string());
  EXPECT_EQ(file.Path(), (base / "CatalogData.bin").string());

  std::ofstream(program / "CatalogData.bin") << "y";
  // Opening again without Close is allowed and moves to the better candidate: the copy in the
  // program folder now wins over the one found before.
  file.OpenCatalogFile(program.string() + "/", base.string());
  EXPECT_EQ(file.Path(), (program / "CatalogData.bin").string());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // Reading after Close reports failure instead of throwing.
  EXPECT_FALSE(file.ReadCatalogBytes(0, 1));
}

}  // namespace
}  // namespace astrovane::catalog
