#include "door/formats/zip_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "base_test_support.h"
#include "door/formats/archive_detector.h"

namespace mx {
namespace {

using namespace testing_base;

// One entry as Debian's zipinfo and unzip list it.
struct Listed {
  std::string stored;  // name as stored, "/" between folders
  std::uint32_t origSize = 0, compSize = 0, crc = 0;
  std::string method;  // zipinfo's short name: "stor", "defX" ...
  std::string stamp;   // yyyymmdd.hhmmss
};

std::vector<Listed> ZipInfo(const std::string& zip) {
  std::vector<Listed> out;
  std::istringstream z(Shell("zipinfo -l -T " + ShellQuote(zip)));
  for (std::string line; std::getline(z, line);) {
    // Entry lines start with Unix permissions ("-", "d", or "p" for a pipe).
    if (line.size() < 10 || std::string("-dlpcbs").find(line[0]) == std::string::npos) continue;
    std::istringstream f(line);
    std::string perms, version, os, textFlag;
    Listed l;
    f >> perms >> version >> os >> l.origSize >> textFlag >> l.compSize >> l.method >> l.stamp;
    f.get();
    std::getline(f, l.stored);
    out.push_back(l);
  }
  // CRCs from unzip's verbose listing, in the same order.
  std::istringstream v(Shell("unzip -v " + ShellQuote(zip)));
  std::size_t i = 0;
  bool inTable = false;
  for (std::string line; std::getline(v, line);) {
    if (line.rfind("--------", 0) == 0) {
      if (inTable) break;
      inTable = true;
      continue;
    }
    if (!inTable || i >= out.size()) continue;
    std::istringstream f(line);
    std::string length, method, size, ratio, date, time, crc;
    f >> length >> method >> size >> ratio >> date >> time >> crc;
    out[i++].crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
  }
  EXPECT_EQ(i, out.size()) << "unzip -v and zipinfo disagree on " << zip;
  return out;
}

std::vector<ArchiveEntry> ReadAll(const std::string& path, std::uint32_t offset) {
  std::vector<ArchiveEntry> entries;
  auto opened = OpenArchiveReader(ArchiveKind::Zip, path, offset);
  auto reader = opened ? std::move(*opened) : nullptr;
  EXPECT_TRUE(reader) << path;
  if (!reader) return entries;
  ArchiveEntry e;
  while (reader->Next(e) == NextResult::Entry) {
    entries.push_back(e);
    if (entries.size() > 1000) break;  // a reader that never ends
  }
  EXPECT_NE(reader->Next(e), NextResult::Entry) << "a finished directory stays finished";
  return entries;
}

// Listed name and note of each stored name in the fixture.
struct Expected {
  const char* name;
  const char* other;
};
const std::map<std::string, Expected> kExpected = {
    {"SHORT.TXT", {"SHORT.TXT", ""}},
    {"BIG.BIN", {"BIG.BIN", ""}},
    {"A_LONG_FILENAME.TEXT", {"A_LONG_FILEN", "Path"}},
    {"EMPTY.DAT", {"EMPTY.DAT", "Invalid"}},
    {"-DASH.TXT", {"-DASH.TXT", "Invalid"}},
    {"abc/", {"", "Invalid"}},
    {"abc/SEVEN.X", {"SEVEN.X", ""}},
    {"FOLDER/", {"", "Invalid"}},
    {"FOLDER/README.TXT", {"README.TXT", "Path"}},
    {"level_one_folder/", {"", "Invalid"}},
    {"level_one_folder/level_two_folder/", {"", "Invalid"}},
    {"level_one_folder/level_two_folder/the_final_file_name_is_long_enough_to_pass_67.bin",
     {"the_final_fi", "Path"}},
};

std::uint8_t MethodOf(const std::string& zipinfoMethod) {
  if (zipinfoMethod == "stor") return 0;
  if (zipinfoMethod.rfind("def", 0) == 0) return 5;
  ADD_FAILURE() << "unexpected method " << zipinfoMethod;
  return 255;
}

void ExpectSameAsZipInfo(const std::vector<ArchiveEntry>& entries, const std::vector<Listed>& listed,
                         const std::string& what, const std::map<std::string, Expected>& expected = kExpected) {
  ASSERT_EQ(entries.size(), listed.size()) << what;
  ASSERT_EQ(listed.size(), expected.size()) << what;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& e = entries[i];
    const Listed& l = listed[i];
    const auto x = expected.find(l.stored);
    ASSERT_NE(x, expected.end()) << what << ": " << l.stored;
    SCOPED_TRACE(what + ": " + l.stored);
    EXPECT_EQ(e.name, x->second.name);
    EXPECT_EQ(NoteText(e.other), x->second.other);
    EXPECT_EQ(static_cast<std::uint32_t>(e.origSize), l.origSize);
    EXPECT_EQ(static_cast<std::uint32_t>(e.compSize), l.compSize);
    EXPECT_EQ(e.crc, l.crc);
    EXPECT_EQ(e.methodIndex, MethodOf(l.method));
    const int y = std::stoi(l.stamp.substr(0, 4)), mo = std::stoi(l.stamp.substr(4, 2)),
              d = std::stoi(l.stamp.substr(6, 2));
    EXPECT_EQ(e.date, DayNumber(d, mo, y));
    EXPECT_EQ(e.time, std::stoi(l.stamp.substr(9, 2)) * 3600 + std::stoi(l.stamp.substr(11, 2)) * 60 +
                          std::stoi(l.stamp.substr(13, 2)));
  }
}

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireTool("zip", "zip");
    RequireTool("zipinfo", "unzip");
    const std::string src = dir_ / "src";
    std::filesystem::create_directories(src + "/abc");
    std::filesystem::create_directories(src + "/FOLDER");
    std::filesystem::create_directories(src + "/level_one_folder/level_two_folder");
    std::string text;
    for (int i = 0; i < 40; ++i) text += "The quick brown fox jumps over the lazy dog.\r\n";
    WriteBytes(src + "/SHORT.TXT", text);
    std::string big;
    for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
    WriteBytes(src + "/BIG.BIN", big);
    WriteBytes(src + "/A_LONG_FILENAME.TEXT", "long name\n");
    WriteBytes(src + "/EMPTY.DAT", "");
    WriteBytes(src + "/-DASH.TXT", "dash\n");
    WriteBytes(src + "/abc/SEVEN.X", "seven\n");
    WriteBytes(src + "/FOLDER/README.TXT", text.substr(0, 100));
    std::string noise;
    for (unsigned i = 0, x = 12345; i < 3000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    WriteBytes(src + "/level_one_folder/level_two_folder/the_final_file_name_is_long_enough_to_pass_67.bin",
               noise);
    Shell("cd " + ShellQuote(src) + " && find . -exec touch -t 199501021230.30 {} +");
  }

  // Builds an archive of the whole fixture with the given zip options.
  std::string Zip(const std::string& name, const std::string& options) {
    const std::string zip = dir_ / name;
    Shell("cd " + ShellQuote(dir_ / "src") + " && zip -q -X -r " + options + " " + ShellQuote(zip) +
          " SHORT.TXT BIG.BIN A_LONG_FILENAME.TEXT EMPTY.DAT ./-DASH.TXT abc FOLDER level_one_folder");
    return zip;
  }

  test::TempDir dir_;
};

TEST_F(ZipReaderTest, ListsLikeZipInfo) {
  for (const char* options : {"-9", "-0", "-9 -fd", "-0 -fd"}) {
    const std::string zip = Zip(std::string("T") + options + ".ZIP", options);
    auto detector = ArchiveDetector::Open(zip);
    ASSERT_TRUE(detector);
    ASSERT_EQ(detector->Detect().value(), ArchiveKind::Zip);
    ExpectSameAsZipInfo(ReadAll(zip, 0), ZipInfo(zip), options);
  }
}

TEST_F(ZipReaderTest, SelfExtractorIsReadFromItsFirstLocalHeader) {
  const std::string stub = Stub(512, 30, "PKSFX (R) Copr. 1989-1993 PKWARE Inc.");
  for (const char* options : {"-9", "-9 -fd"}) {
    const std::string zip = Zip(std::string("Z") + options + ".ZIP", options);
    const auto listed = ZipInfo(zip);
    const std::string exe = dir_ / "SFX.EXE";
    const std::string raw = dir_ / "RAW.EXE";
    WriteBytes(exe, stub + ReadBytes(zip));
    WriteBytes(raw, ReadBytes(exe));
    Shell("zip -q -A " + ShellQuote(exe));  // offsets adjusted, as a real self-extractor has them
    for (const std::string& path : {exe, raw}) {
      auto detector = ArchiveDetector::Open(path);
      ASSERT_TRUE(detector);
      ASSERT_EQ(detector->Detect().value(), ArchiveKind::Zip);
      ASSERT_EQ(detector->StartOffset(), 512);
      ExpectSameAsZipInfo(ReadAll(path, detector->StartOffset()), listed, path + " " + options);
    }
    EXPECT_EQ(ZipInfo(exe).size(), listed.size());
  }
}

TEST_F(ZipReaderTest, DamagedDirectoriesEndEarly) {
  const std::string zip = Zip("D.ZIP", "-9");
  const std::string bytes = ReadBytes(zip);
  const auto all = ReadAll(zip, 0);
  ASSERT_EQ(all.size(), kExpected.size());
  const std::string path = dir_ / "BAD.ZIP";

  std::string bad = bytes;
  bad[2] = 'X';  // first local header damaged: nothing listed
  WriteBytes(path, bad);
  EXPECT_TRUE(ReadAll(path, 0).empty());

  // Cut inside the second local header: the first entry stays listed.
  const std::size_t second = 30 + all[0].name.size() + static_cast<std::uint32_t>(all[0].compSize);
  ASSERT_EQ(bytes.substr(second, 4), std::string("PK\x03\x04", 4));
  WriteBytes(path, bytes.substr(0, second + 20));
  auto cut = ReadAll(path, 0);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], all[0]);
  // Cut inside the second name: the name is not half taken.
  WriteBytes(path, bytes.substr(0, second + 32));
  EXPECT_EQ(ReadAll(path, 0).size(), 1u);

  // A start offset past the end lists nothing.
  EXPECT_TRUE(ReadAll(zip, static_cast<std::uint32_t>(bytes.size() + 10)).empty());
}

TEST_F(ZipReaderTest, DataDescriptorsWithDamagedOrMissingCentralDirectory) {
  const std::string zip = Zip("F.ZIP", "-9 -fd");
  const auto listed = ZipInfo(zip);
  const std::string bytes = ReadBytes(zip);
  const std::string path = dir_ / "EDIT.ZIP";

  // Bytes appended after the end record: the central directory is still found.
  WriteBytes(path, bytes + std::string(300, '\x5A'));
  ExpectSameAsZipInfo(ReadAll(path, 0), listed, "appended bytes");

  // With no central directory to take the sizes from, an entry whose sizes
  // follow its data is listed from its local header (compressed size 0) and
  // the walk then lands inside its data and ends.
  const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  WriteBytes(path, bytes.substr(0, central));
  const auto entries = ReadAll(path, 0);
  ASSERT_FALSE(entries.empty());
  EXPECT_LE(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "SHORT.TXT");
  EXPECT_EQ(entries[0].compSize, 0);
  EXPECT_EQ(entries[0].crc, 0u);
}

TEST_F(ZipReaderTest, SizesInZip64ExtraField) {
  // zip stores a file read from a pipe with all-ones sizes and the real ones
  // in a ZIP64 extra field; entries around it must list normally.
  const std::string zip = dir_ / "PIPE.ZIP";
  Shell("cd " + ShellQuote(dir_ / "src") + " && printf 'piped text\\n' | zip -q -X " + ShellQuote(zip) +
        " SHORT.TXT - BIG.BIN");
  ASSERT_NE(ReadBytes(zip).find(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)), std::string::npos)
      << "zip no longer writes ZIP64 sizes for piped input";
  const std::map<std::string, Expected> expected = {
      {"SHORT.TXT", {"SHORT.TXT", ""}}, {"-", {"-", "Invalid"}}, {"BIG.BIN", {"BIG.BIN", ""}}};
  ExpectSameAsZipInfo(ReadAll(zip, 0), ZipInfo(zip), "piped", expected);
}

// One stored entry "A" with all-ones sizes and a ZIP64 extra field giving
// `compSize` as its compressed size, then `tail` bytes of data.
std::string Zip64Entry(std::uint64_t compSize, std::size_t tail) {
  std::string h("PK\x03\x04", 4);
  h += std::string("\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00", 10);  // version, flags, method 0, time, date
  h += std::string(4, '\0');                                          // CRC
  h += std::string(8, '\xFF');                                        // both sizes: in the extra field
  h += std::string("\x01\x00\x14\x00", 4);                            // name length 1, extra length 20
  h += 'A';
  h += std::string("\x01\x00\x10\x00", 4);                            // ZIP64 block, 16 bytes
  for (std::uint64_t v : {std::uint64_t{1}, compSize}) {
    for (int i = 0; i < 8; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return h + std::string(tail, 'x');
}

TEST(ZipReaderSizes, DataRunningPastTheEndIsDamageAndTheWalkNeverGoesBack) {
  test::TempDir dir;
  const std::string path = dir / "Z64.ZIP";
  struct Case {
    const char* label;
    std::uint64_t compSize;
    std::size_t tail;
    std::size_t listed;
  };
  const Case cases[] = {
      // 2^64 - 51 read as a signed number moves back to the header itself.
      {"backwards to the first header", ~std::uint64_t{0} - 50, 1, 0},
      {"2^63", std::uint64_t{1} << 63, 1, 0},
      {"one byte more than is there", 2, 1, 0},
      {"exactly the data there is", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = Zip64Entry(c.compSize, c.tail);
    if (c.tail == 1) {
      ASSERT_EQ(bytes.size(), 52u);
    }
    WriteBytes(path, bytes);
    auto opened = OpenArchiveReader(ArchiveKind::Zip, path, 0);
    auto reader = opened ? std::move(*opened) : nullptr;
    ASSERT_TRUE(reader);
    ArchiveEntry e;
    std::size_t listed = 0;
    NextResult r = NextResult::Entry;
    while ((r = reader->Next(e)) == NextResult::Entry && listed < 10) ++listed;
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(r, NextResult::Damaged);  // no central directory follows
  }
}

TEST(OpenArchiveReader, RefusesMissingFilesAndKindsWithoutReader) {
  test::TempDir dir;
  EXPECT_FALSE(OpenArchiveReader(ArchiveKind::Zip, dir / "MISSING.ZIP", 0));
  EXPECT_FALSE(OpenArchiveReader(ArchiveKind::Zip, dir.path().string(), 0));
  WriteBytes(dir / "A.TXT", "text");
  EXPECT_FALSE(OpenArchiveReader(ArchiveKind::Text, dir / "A.TXT", 0));
  EXPECT_FALSE(OpenArchiveReader(ArchiveKind::Gif, dir / "A.TXT", 0));
  auto opened = OpenArchiveReader(ArchiveKind::Zip, dir / "A.TXT", 0);
  auto r = opened ? std::move(*opened) : nullptr;
  ASSERT_TRUE(r);
  ArchiveEntry e;
  EXPECT_NE(r->Next(e), NextResult::Entry);
}

}  // namespace
}  // namespace mx
