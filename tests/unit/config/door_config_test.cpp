// MOSSLYNX.CFG: the record byte for byte, the door's read, MXCONFIG's load,
// defaults, save and upgrade test, and the work directory name.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <vector>

#include "door/core/work_dir.h"
#include "shared/door_config.h"
#include "shared/exit_status.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

using Record = std::array<std::uint8_t, kDoorConfigSize>;

// A record written by hand from the layout, with junk after every string's
// length (which must survive a rewrite) and distinct bytes in both level
// sets.
Record HandRecord() {
  Record r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(0xA0 + i % 7);
  auto str = [&](std::size_t off, std::string_view s) {
    r[off] = static_cast<std::uint8_t>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) r[off + 1 + i] = static_cast<std::uint8_t>(s[i]);
  };
  r[0] = 0x33;  // version 51
  r[1] = 0x00;
  str(2, "C:\\MX");
  str(70, "C:\\WC\\");
  str(138, "D:\\TMP");
  str(206, "SCAN #PATH#");
  for (int k = 0; k < 21; ++k) str(274 + 68 * static_cast<std::size_t>(k), "TOOL" + std::to_string(k) + " #ARCHIVE#");
  r[1702] = 0xFB;  // -5
  r[1703] = 0xFF;
  r[1704] = 0xFF;
  r[1705] = 0xFF;
  str(1706, "ABC");
  for (std::size_t i = 0; i < 126; ++i) {
    r[1712 + i] = static_cast<std::uint8_t>(i);
    r[1838 + i] = static_cast<std::uint8_t>(255 - i);
  }
  return r;
}

void WriteBytes(const fs::path& p, const std::uint8_t* data, std::size_t n) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(DoorConfig, DecodesTheLayoutAndWritesEveryByteBack) {
  Record r = HandRecord();
  DoorConfig c = DecodeDoorConfig(r);
  EXPECT_EQ(c.version, 51);
  EXPECT_EQ(c.doorDir, "C:\\MX");
  EXPECT_EQ(c.bbsHomeDir, "C:\\WC\\");
  EXPECT_EQ(c.workDir, "D:\\TMP");
  EXPECT_EQ(c.virusScanCommand, "SCAN #PATH#");
  EXPECT_EQ(c.archiverCommands[0], "TOOL0 #ARCHIVE#");
  EXPECT_EQ(c.archiverCommands[20], "TOOL20 #ARCHIVE#");
  EXPECT_EQ(c.maxReadLines, -5);
  EXPECT_EQ(c.bbsIdName, "ABC");
  EXPECT_EQ(c.downloadLevels.bytes[1], 1);
  EXPECT_TRUE(c.downloadLevels.Contains(8));    // byte 1, bit 0
  EXPECT_FALSE(c.downloadLevels.Contains(0));   // byte 0 is 0
  EXPECT_TRUE(c.sysopLevels.Contains(0));       // byte 0 is 255
  EXPECT_TRUE(c.sysopLevels.Contains(1007));    // byte 125 is 130: bit 7
  EXPECT_FALSE(c.sysopLevels.Contains(1008));
  EXPECT_EQ(EncodeDoorConfig(c), r);

  // Changed fields land at their offsets; a shorter string leaves the old
  // bytes after its length, as a rewrite of the record always did.
  c.bbsIdName = "Z";
  c.maxReadLines = 0x01020304;
  c.downloadLevels = LevelSet{};
  c.downloadLevels.Set(9);
  Record w = EncodeDoorConfig(c);
  EXPECT_EQ(w[1706], 1);
  EXPECT_EQ(w[1707], 'Z');
  EXPECT_EQ(w[1708], 'B');
  EXPECT_EQ((std::array<int, 4>{w[1702], w[1703], w[1704], w[1705]}), (std::array<int, 4>{4, 3, 2, 1}));
  EXPECT_EQ(w[1713], 0x02);
  EXPECT_EQ(w[1712], 0x00);
}

TEST(DoorConfig, OversizedLengthsAndValuesStayInsideTheirFields) {
  Record r{};
  r[1706] = 200;  // bbsIdName claims 200 characters
  r[2] = 255;     // doorDir claims 255
  DoorConfig c = DecodeDoorConfig(r);
  EXPECT_EQ(c.bbsIdName.size(), 5u);
  EXPECT_EQ(c.doorDir.size(), 67u);

  c = DoorConfig{};
  c.bbsIdName = "TOOLONG";
  c.workDir = std::string(100, 'w');
  Record w = EncodeDoorConfig(c);
  EXPECT_EQ(w[1706], 5);
  EXPECT_EQ(w[138], 67);
  EXPECT_EQ(w[206], 0) << "the next field is untouched";
}

TEST(DoorConfig, DoorReadsFromHomeDirAndUsesItsOwnDirectory) {
  TempDir home;
  Record r = HandRecord();
  std::vector<std::uint8_t> longer(r.begin(), r.end());
  longer.resize(2000, 0x55);
  WriteBytes(home / "MOSSLYNX.CFG", longer.data(), longer.size());
  DoorConfig c = readDoorConfig(home.str()).value();
  EXPECT_EQ(c.doorDir, home.str() + "/") << "the stored C:\\MX has no effect";
  EXPECT_EQ(c.virusScanCommand, "SCAN #PATH#");

  r[0] = 0xFF;  // any version starts the door
  r[1] = 0xFF;
  WriteBytes(home / "MOSSLYNX.CFG", r.data(), r.size());
  EXPECT_EQ(readDoorConfig(home.str())->version, 65535);

  WriteBytes(home / "MOSSLYNX.CFG", r.data(), r.size() - 1);
  EXPECT_EQ(readDoorConfig(home.str()).error().message(),
            "You are using an old configuration file, please reconfigure.");

  fs::remove(home / "MOSSLYNX.CFG");
  const Result<DoorConfig> missing = readDoorConfig(home.str());
  EXPECT_EQ(missing.error().message(), "Unable to open configuration file " + home.str() + "/MOSSLYNX.CFG");
  EXPECT_EQ(missing.error().note(), "Unable to open configuration file " + home.str() +
                                        "/MOSSLYNX.CFG: No such file or directory (run mxconfig in that "
                                        "directory to write one)");
  EXPECT_FALSE(missing.error().fault());
}

TEST(DoorConfig, WorkDirectoryName) {
  EXPECT_EQ(WorkDirPath("", "/bbs", 2), "/bbs/MX$WORK.2");
  EXPECT_EQ(WorkDirPath("/tmp/mx", "/bbs", 12), "/tmp/mx/MX$WORK.12");
  EXPECT_EQ(WorkDirPath("/tmp/mx/", "/bbs", 1), "/tmp/mx/MX$WORK.1");
  EXPECT_EQ(WorkDirPath("", "/", 3), "/MX$WORK.3");
  std::string deep = "/" + std::string(90, 'd');
  EXPECT_EQ(WorkDirPath(deep, "/", 255), deep + "/MX$WORK.255") << "not cut to 67 on Linux";
}

TEST(DoorConfig, EverySlotBelongsToOneFormatRow) {
  // The labels the sysop has always seen, in record order.
  const char* const labels[kArchiverSlotCount] = {
      "ZIP extract", "ZIP archive", "ZIP integ",   "ZIP delete",  "ZIP add",     "ARJ extract", "ARJ archive",
      "ARJ integ",   "ARJ delete",  "ARJ add",     "LZH extract", "LZH archive", "LZH delete",  "LZH add",
      "UC2 list",    "UC2 extract", "UC2 archive", "UC2 delete",  "UC2 add",     "ARC extract", "PAK extract"};
  std::array<int, kArchiverSlotCount> owners{};
  for (const ArchiverSlots* row : kArchiverSlotRows) {
    for (int s : {row->extract, row->pack, row->test, row->remove, row->add, row->list}) {
      if (s >= 0) ++owners.at(static_cast<std::size_t>(s));
    }
  }
  for (int k = 0; k < kArchiverSlotCount; ++k) {
    EXPECT_EQ(owners[static_cast<std::size_t>(k)], 1) << "slot " << k;
    EXPECT_EQ(ArchiverSlotLabel(k), labels[k]);
  }
  EXPECT_EQ(ArchiverSlotLabel(kArchiverSlotCount), "");
}

TEST(DoorConfig, DefaultCommandLinesKeepTheirShape) {
  std::array<int, 21> archiveUses{};  // slots whose line has #ARCHIVE#
  for (int k = 0; k < kArchiverSlotCount; ++k) {
    std::string line = kDefaultArchiverCommands[static_cast<std::size_t>(k)];
    SCOPED_TRACE(ArchiverSlotLabel(k));
    EXPECT_LE(line.size(), 67u);
    EXPECT_EQ(line.front(), '!') << "not located yet";
    for (std::string m : {"#ARCHIVE#", "#FILENAME#", "#TEMPFILE#", "#PATH#"}) {
      auto first = line.find(m);
      if (first != std::string::npos) {
        EXPECT_EQ(line.find(m, first + 1), std::string::npos) << m << " twice";
      }
    }
    archiveUses[static_cast<std::size_t>(k)] = line.find("#ARCHIVE#") != std::string::npos;
    bool needsName = k != kZipInteg && k != kArjInteg;
    EXPECT_EQ(line.find("#FILENAME#") != std::string::npos, needsName && k != kUc2List);
  }
  for (int used : archiveUses) EXPECT_TRUE(used);
  EXPECT_NE(std::string(kDefaultArchiverCommands[kUc2List]).find("#TEMPFILE#"), std::string::npos);
  EXPECT_NE(std::string(kVirusScanExample).find("#PATH#"), std::string::npos);
}

class MxconfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    place.currentDir = cwd.str();
    place.programDir = prog.str();
    place.pathVar = "";
  }
  TempDir cwd, prog, bbs;
  ConfigPlace place;
  std::vector<std::string> screen;
  std::function<void(std::string_view)> writeLine = [this](std::string_view s) { screen.emplace_back(s); };
};

TEST_F(MxconfigFiles, FirstRunBuildsDefaultsAndFindsMakewild) {
  // A Wildcat directory copied from DOS may hold a lower-case name.
  WriteBytes(bbs / "makewild.dat", reinterpret_cast<const std::uint8_t*>("x"), 1);
  place.pathVar = "/nonexistent::" + bbs.str();
  DoorConfig c;
  c.maxReadLines = 99;
  EXPECT_EQ(loadConfig(c, place, writeLine).value(), ConfigLoad::Created);
  EXPECT_EQ(c.version, 51);
  EXPECT_EQ(c.doorDir, cwd.str());
  EXPECT_EQ(c.bbsHomeDir, bbs.str() + "/");
  EXPECT_TRUE(BbsHomeDirIsSet(c.bbsHomeDir));
  EXPECT_EQ(c.bbsIdName, "MOSSL");
  EXPECT_EQ(c.maxReadLines, 0);
  EXPECT_EQ(c.workDir, "");
  EXPECT_EQ(c.virusScanCommand, "");
  EXPECT_EQ(c.archiverCommands[kZipExtract], kDefaultArchiverCommands[kZipExtract]);
  EXPECT_EQ(c.downloadLevels, LevelSet{});
  EXPECT_TRUE(screen.empty());

  // Found in MXCONFIG's own directory before any PATH entry.
  WriteBytes(prog / "MAKEWILD.DAT", reinterpret_cast<const std::uint8_t*>("x"), 1);
  setDefaultConfig(c, place);
  EXPECT_EQ(c.bbsHomeDir, prog.str() + "/");

  // Found nowhere: a board without Wildcat files, the field left empty.
  fs::remove(prog / "MAKEWILD.DAT");
  place.pathVar = "";
  setDefaultConfig(c, place);
  EXPECT_EQ(c.bbsHomeDir, "");
  EXPECT_FALSE(BbsHomeDirIsSet(c.bbsHomeDir));

  // Saved as exactly one record, version 51, with zeros past every string.
  ASSERT_TRUE(saveConfig(c, cwd.str()));
  auto bytes = ReadBytes(cwd / "MOSSLYNX.CFG");
  ASSERT_EQ(bytes.size(), kDoorConfigSize);
  EXPECT_EQ(bytes[0], 51);
  EXPECT_EQ(bytes[1706], 5);
  EXPECT_EQ(bytes[1706 + 1 + 5 - 1], 'L');
  EXPECT_EQ(bytes[206], 0);
  EXPECT_EQ(bytes[207], 0);
}

TEST_F(MxconfigFiles, LongFileLoadsAndIsSavedAsOneRecord) {
  Record r = HandRecord();
  std::vector<std::uint8_t> longer(r.begin(), r.end());
  longer.resize(2000, 0x55);
  WriteBytes(cwd / "MOSSLYNX.CFG", longer.data(), longer.size());
  DoorConfig c;
  EXPECT_EQ(loadConfig(c, place, writeLine).value(), ConfigLoad::Loaded);
  EXPECT_EQ(c.workDir, "D:\\TMP");
  ASSERT_TRUE(saveConfig(c, cwd.str()));
  auto bytes = ReadBytes(cwd / "MOSSLYNX.CFG");
  ASSERT_EQ(bytes.size(), kDoorConfigSize);
  Record expected = r;
  expected[138] = 0;  // workDir is always stored empty
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
}

TEST_F(MxconfigFiles, ShortFileStopsMxconfigAndIsLeftAlone) {
  Record r = HandRecord();
  WriteBytes(cwd / "MOSSLYNX.CFG", r.data(), kDoorConfigSize - 1);
  DoorConfig c;
  EXPECT_EQ(loadConfig(c, place, writeLine).error().message(), "Old or unusable MOSSLYNX.CFG file found");
  EXPECT_EQ(screen, (std::vector<std::string>{"Unable to properly open MOSSLYNX.CFG. Please delete your old copy of",
                                              "Mosslynx before installing this version.", ""}));
  EXPECT_EQ(ReadBytes(cwd / "MOSSLYNX.CFG").size(), kDoorConfigSize - 1);
}

TEST_F(MxconfigFiles, SaveFailureIsARunTimeFault) {
  DoorConfig c;
  setDefaultConfig(c, place);
  const Result<void> saved = saveConfig(c, (cwd / "no-such-dir").string());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().fault(), FaultCode::FileNotFound);
}

TEST(DoorConfig, UpgradeTestAndUpgrade) {
  DoorConfig c = DecodeDoorConfig(HandRecord());
  for (std::uint16_t v : {0, 50}) {
    c.version = v;
    EXPECT_TRUE(IsOldConfig(c)) << v;
  }
  for (std::uint16_t v : {51, 52, 65535}) {
    c.version = v;
    EXPECT_FALSE(IsOldConfig(c)) << v;
  }
  c.version = 50;
  UpgradeConfig(c);
  EXPECT_EQ(c.virusScanCommand, "");
  EXPECT_EQ(c.workDir, "");
  for (int k = 0; k < kArchiverSlotCount; ++k) {
    EXPECT_EQ(c.archiverCommands[static_cast<std::size_t>(k)], kDefaultArchiverCommands[static_cast<std::size_t>(k)]);
  }
  EXPECT_EQ(c.bbsHomeDir, "C:\\WC\\") << "everything else stays as read";
  EXPECT_EQ(c.maxReadLines, -5);
  EXPECT_EQ(c.bbsIdName, "ABC");
}

}  // namespace
}  // namespace mx
