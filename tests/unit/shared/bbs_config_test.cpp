#include "shared/bbs_config.h"

#include <gtest/gtest.h>

#include "shared/exit_status.h"
#include "unit/shared/bbs_fixtures.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using test::MakewildBytes;
using test::ProfileFields;
using test::TempDir;
using test::SeclevelFile;

TEST(SecLevelRecordLength, FollowsTheAccessBitFormula) {
  struct Case {
    unsigned a, b;
    std::size_t length;
  };
  // t(0)=1, t(1)=1, t(8)=3, t(9)=4, t(20)=8, t(100)=38
  for (const Case& c : {Case{0, 0, 281}, Case{1, 0, 281}, Case{8, 9, 286}, Case{100, 20, 325},
                        Case{65535, 0, 279 + 24576 + 1}}) {
    MakewildRecord m;
    m.countA = static_cast<std::uint16_t>(c.a);
    m.countB = static_cast<std::uint16_t>(c.b);
    EXPECT_EQ(SecLevelRecordLength(m), c.length) << "A=" << c.a << " B=" << c.b;
  }
}

TEST(MakewildRecord, DecodesHandWrittenBytesAndWritesThemBack) {
  const std::string bytes = MakewildBytes(100, 20, "/srv/wildcat/");
  std::array<std::uint8_t, kMakewildBytes> block{};
  std::copy(bytes.begin(), bytes.end(), block.begin());
  MakewildRecord m = MakewildRecord::Decode(block);
  EXPECT_EQ(m.countA, 100);
  EXPECT_EQ(m.countB, 20);
  EXPECT_EQ(m.bbsDirectory, "/srv/wildcat/");
  EXPECT_EQ(m.Encode(), block);
}

TEST(SecurityProfile, DecodesHandWrittenBytesAndWritesThemBack) {
  std::array<std::uint8_t, kSecurityProfileBytes> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13);
  const std::string name = "SYSOP";
  b[0] = 5;
  std::copy(name.begin(), name.end(), b.begin() + 1);
  b[199] = 2;
  b[201] = 10;
  b[219] = 0x34, b[220] = 0x12;  // daily file limit 0x1234
  b[221] = 0xE8, b[222] = 0x03;  // daily kilobyte limit 1000
  b[223] = 0x05, b[224] = 0x00;  // kilobyte ratio 5
  SecurityProfile p = SecurityProfile::Decode(b);
  EXPECT_EQ(p.name, "SYSOP");
  EXPECT_EQ(p.ratioEnforcement, 2);
  EXPECT_EQ(p.fileRatio, 10);
  EXPECT_EQ(p.dailyFileLimit, 0x1234);
  EXPECT_EQ(p.dailyKLimit, 1000);
  EXPECT_EQ(p.kRatio, 5);
  EXPECT_EQ(p.Encode(), b);

  b[0] = 200;  // a damaged length byte reads as the field's 10 characters
  EXPECT_EQ(SecurityProfile::Decode(b).name.size(), 10u);
}

TEST(FindProfile, GivesTheRecordNumberOfTheExactName) {
  TempDir bbs;
  bbs.Write("MAKEWILD.DAT", MakewildBytes(100, 20));
  bbs.Write("SECLEVEL.DAT", SeclevelFile({{"NEW"}, {"REGULAR"}, {"SYSOP", 2, 10, 5, 1000, 3}, {"Sysop"}}, 325));

  ProfileLookup found = FindProfile(bbs.str() + "/", "SYSOP").value();
  ASSERT_EQ(found.index, 2);
  EXPECT_EQ(found.profile.name, "SYSOP");
  EXPECT_EQ(found.profile.fileRatio, 10);
  EXPECT_EQ(found.profile.dailyKLimit, 1000);
  EXPECT_EQ(found.profile.kRatio, 3);

  EXPECT_EQ(FindProfile(bbs.str(), "Sysop").value().index, 3);       // no trailing slash on the directory
  EXPECT_FALSE(FindProfile(bbs.str(), "sysop").value().index);       // letter case counts
  EXPECT_FALSE(FindProfile(bbs.str(), "").value().index);            // an empty name matches nothing
  EXPECT_FALSE(FindProfile(bbs.str(), "GUEST").value().index);
  // The caller's name is cut to the profile name's 10 characters.
  bbs.Write("SECLEVEL.DAT", SeclevelFile({{"ABCDEFGHIJ"}}, 325));
  EXPECT_EQ(FindProfile(bbs.str(), "ABCDEFGHIJKL").value().index, 0);
}

TEST(FindProfile, MissingOrDamagedFilesGiveNoProfile) {
  TempDir bbs;
  EXPECT_FALSE(FindProfile(bbs.str(), "SYSOP").value().index);  // neither file

  bbs.Write("MAKEWILD.DAT", MakewildBytes(0, 0));
  EXPECT_FALSE(FindProfile(bbs.str(), "SYSOP").value().index);  // no SECLEVEL.DAT

  // Cut in the middle of the third record: the two whole ones are found, the
  // cut one is no profile.
  std::string file = SeclevelFile({{"NEW"}, {"REGULAR"}, {"SYSOP"}}, 281);
  file.resize(2 * 281 + 150);
  bbs.Write("SECLEVEL.DAT", file);
  EXPECT_EQ(FindProfile(bbs.str(), "REGULAR").value().index, 1);
  ProfileLookup cut = FindProfile(bbs.str(), "SYSOP").value();
  EXPECT_FALSE(cut.index);
  EXPECT_EQ(cut.profile.fileRatio, 0);
  EXPECT_EQ(cut.profile.name, "");
}

TEST(FindProfile, FindsBbsFilesWrittenInLowerCase) {
  TempDir bbs;
  bbs.Write("makewild.dat", MakewildBytes(0, 0));
  bbs.Write("SecLevel.Dat", SeclevelFile({{"NEW"}, {"SYSOP"}}, 281));
  EXPECT_EQ(FindProfile(bbs.str(), "SYSOP").value().index, 1);
}

TEST(LoadMakewild, ShortFileIsARunTimeFault) {
  TempDir bbs;
  const Result<MakewildRecord> missing = LoadMakewild(bbs.str());
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().fault());
  bbs.Write("MAKEWILD.DAT", MakewildBytes(0, 0, "/", 1200));
  const Result<MakewildRecord> cut = LoadMakewild(bbs.str());
  ASSERT_FALSE(cut) << "a short MAKEWILD.DAT was accepted";
  EXPECT_EQ(cut.error().fault(), FaultCode::ReadError);
  // A profile lookup hands the fault on.
  const Result<ProfileLookup> lookup = FindProfile(bbs.str(), "SYSOP");
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().fault(), FaultCode::ReadError);
  // Longer than the block is fine: only the block is read.
  bbs.Write("MAKEWILD.DAT", MakewildBytes(3, 4, "/bbs/", 6000));
  auto m = LoadMakewild(bbs.str() + "/");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->countA, 3);
  EXPECT_EQ(m->countB, 4);
}

}  // namespace
}  // namespace mx
