// The LZH reader against archives made by jlha at header levels 0, 1 and 2,
// compared entry by entry with lhasa's listing (and 7-Zip's for the seconds
// of each stamp, which lhasa does not print); byte-built headers show the
// level details jlha does not write.
#include "door/formats/lzh_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "reader_fixtures.h"

namespace mx::test {
namespace {

struct LzhListed {
  std::string path;  // as lhasa prints it: "/" between parts, lower case
  std::int64_t orig = 0, comp = 0;
  char methodDigit = 0;
  std::uint32_t crc = 0;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;  // from 7-Zip
};

int MonthNumber(const std::string& name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (name == kMonths[i]) return i + 1;
  }
  return 0;
}

std::vector<LzhListed> ListLzh(const TempDir& dir, const std::string& archive) {
  RequireTool("lhasa");
  RequireTool("7z");
  // [generic]  PACKED  SIZE  RATIO  -lh5-  CRC  Mon  D  YYYY  NAME
  std::vector<LzhListed> out;
  std::istringstream lhasa(RunIn(dir.path(), "lhasa v " + archive));
  std::string line;
  while (std::getline(lhasa, line)) {
    const auto w = Words(line);
    if (w.size() != 10 || w[4].size() != 5 || w[4].compare(0, 3, "-lh") != 0) continue;
    LzhListed e;
    e.comp = std::stoll(w[1]);
    e.orig = std::stoll(w[2]);
    e.methodDigit = w[4][3];
    e.crc = static_cast<std::uint32_t>(std::stoul(w[5], nullptr, 16));
    e.month = MonthNumber(w[6]);
    e.day = std::stoi(w[7]);
    e.year = std::stoi(w[8]);
    e.path = w[9];
    out.push_back(e);
  }
  // "Modified = YYYY-MM-DD HH:MM:SS", once per entry after the "----------".
  const std::string key = "Modified = ";
  std::istringstream sevenZip(RunIn(dir.path(), "7z l -slt " + archive));
  std::size_t i = 0;
  bool inEntries = false;
  while (std::getline(sevenZip, line)) {
    if (line == "----------") inEntries = true;
    if (!inEntries || line.compare(0, key.size(), key) != 0 || i >= out.size()) continue;
    const std::string clock = line.substr(key.size() + 11, 8);
    out[i].hour = std::stoi(clock.substr(0, 2));
    out[i].minute = std::stoi(clock.substr(3, 2));
    out[i].second = std::stoi(clock.substr(6, 2));
    ++i;
  }
  EXPECT_EQ(i, out.size()) << "7-Zip listed another number of entries";
  return out;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::vector<ArchiveEntry> ReadLzh(const std::filesystem::path& file, std::uint32_t offset = 0) {
  auto reader = LzhReader::Open(file.string(), offset);
  if (!reader) {
    ADD_FAILURE() << "LzhReader refused " << file;
    return {};
  }
  return ReadAll(*reader);
}

const std::string kDeepPath =
    "FOLDER0001/FOLDER0002/FOLDER0003/FOLDER0004/FOLDER0005/FOLDER0006/DEEP.TXT";  // 74, jlha's level-0 limit is near 79

const std::vector<std::string> kSamplePaths = {
    "A.TXT", "EMPTY.TXT", "DOC/ABC.TXT", "LONGDI/LONGNAME.TXT", kDeepPath, "AFTER.TXT"};

void WriteSample(const TempDir& dir) {
  int seconds = 0;
  for (const std::string& path : kSamplePaths) {
    const std::string content =
        path == "EMPTY.TXT" ? std::string() : SampleText(500 + 300 * seconds, seconds);
    WriteStamped(dir / path, content, seconds);
    seconds += 2;
  }
}

void ExpectMatchesListing(const TempDir& dir, const std::string& archive,
                          std::size_t expectedCount) {
  const auto listed = ListLzh(dir, archive);
  const auto entries = ReadLzh(dir / archive);
  ASSERT_EQ(listed.size(), expectedCount);
  ASSERT_EQ(entries.size(), listed.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(archive + ": " + listed[i].path);
    const ArchiveEntry& e = entries[i];
    const LzhListed& l = listed[i];
    EXPECT_EQ(Upper(e.name), Upper(FinalPart(l.path)));
    EXPECT_EQ(e.origSize, l.orig);
    EXPECT_EQ(e.compSize, l.comp);
    EXPECT_EQ(e.methodIndex, LzhMethodIndex(l.methodDigit));
    EXPECT_EQ(e.crc, l.crc);
    EXPECT_EQ(e.date, DayNumber(l.day, l.month, l.year));
    EXPECT_EQ(e.time, l.hour * 3600 + l.minute * 60 + l.second);
    EXPECT_EQ(e.other, ExpectedOther(l.path, l.orig));
  }
}

class LzhLevelTest : public ::testing::TestWithParam<int> {};

TEST_P(LzhLevelTest, MatchesLhasaListing) {
  RequireTool("jlha");
  TempDir dir;
  WriteSample(dir);
  std::string files;
  for (const std::string& path : kSamplePaths) files += " " + ShellQuote(path);
  const std::string archive = "L" + std::to_string(GetParam()) + ".LZH";
  RunIn(dir.path(), "jlha a" + std::to_string(GetParam()) + " " + archive + files);
  // The level byte says what jlha wrote.
  ASSERT_EQ(static_cast<int>(ReadBytes(dir / archive).at(20)), GetParam());
  ExpectMatchesListing(dir, archive, kSamplePaths.size());
  // jlha stores folders as DOS paths with "\": the final part is the name.
  const auto entries = ReadLzh(dir / archive);
  EXPECT_EQ(entries[2].name, "ABC.TXT");
  EXPECT_EQ(entries[2].other, EntryNote::None);
  EXPECT_EQ(entries[3].name, "LONGNAME.TXT");
  EXPECT_EQ(entries[3].other, EntryNote::Path);
  EXPECT_EQ(entries[4].name, "DEEP.TXT");
  EXPECT_EQ(entries[5].name, "AFTER.TXT");
}

INSTANTIATE_TEST_SUITE_P(HeaderLevels, LzhLevelTest, ::testing::Values(0, 1, 2));

TEST(LzhReaderTest, MethodsAsJlhaWritesThem) {
  RequireTool("jlha");
  TempDir dir;
  WriteStamped(dir / "A.TXT", SampleText(4000, 1), 0);
  WriteStamped(dir / "B.TXT", SampleText(4000, 2), 2);
  // lh0 (stored), lh5 (default), lh6, lh7: the last two have no name of
  // their own in the door's method table.
  RunIn(dir.path(), "jlha a1z M0.LZH A.TXT B.TXT");
  RunIn(dir.path(), "jlha a1 M5.LZH A.TXT B.TXT");
  RunIn(dir.path(), "jlha a1o6 M6.LZH A.TXT B.TXT");
  RunIn(dir.path(), "jlha a1o7 M7.LZH A.TXT B.TXT");
  const std::pair<const char*, const char*> cases[] = {
      {"M0.LZH", "Stored"}, {"M5.LZH", "LHA 5"}, {"M6.LZH", "Unknown"}, {"M7.LZH", "Unknown"}};
  for (const auto& [archive, method] : cases) {
    ExpectMatchesListing(dir, archive, 2);
    for (const ArchiveEntry& e : ReadLzh(dir / archive)) {
      EXPECT_EQ(MethodNames[e.methodIndex], method) << archive;
    }
  }
}

// An LHA self-extractor: a 1024-byte "MZ" stub, the archive after it.
TEST(LzhReaderTest, SelfExtractorIsReadFromItsArchiveOffset) {
  RequireTool("jlha");
  TempDir dir;
  WriteSample(dir);
  RunIn(dir.path(), "jlha a0 PLAIN.LZH A.TXT DOC/ABC.TXT AFTER.TXT");
  std::string stub(1024, '\0');
  stub.replace(0, 2, "MZ");
  stub.replace(36, 15, "LHA's SFX 2.13S");
  WriteBytes(dir / "SFX.EXE", stub + ReadBytes(dir / "PLAIN.LZH"));
  const auto plain = ReadLzh(dir / "PLAIN.LZH");
  ASSERT_EQ(plain.size(), 3u);
  const Detected found = DetectFile(dir / "SFX.EXE");
  ASSERT_EQ(found.kind, ArchiveKind::Lzh);
  EXPECT_EQ(found.offset, 1024u);
  auto opened = OpenArchiveReader(found.kind, (dir / "SFX.EXE").string(), found.offset);
  auto reader = opened ? std::move(*opened) : nullptr;
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), plain);
}

// --- byte-built headers --------------------------------------------------

constexpr std::uint32_t kDosStamp = (0x1A21u << 16) | 0x6000u;  // 1993-01-01 12:00:00

// Level 0 or 1 base header; `tail` is the extension area (level 0) or the
// OS id and first extended header size (level 1).
std::string LowLevelHeader(int level, const std::string& method, const std::string& name,
                           std::uint32_t packed, std::uint32_t orig, std::uint16_t crc,
                           const std::string& tail) {
  std::string h;
  h += method;
  PutU32(h, packed);
  PutU32(h, orig);
  PutU32(h, kDosStamp);
  h += '\x20';
  h += static_cast<char>(level);
  h += static_cast<char>(name.size());
  h += name;
  PutU16(h, crc);
  h += tail;
  return std::string(1, static_cast<char>(h.size())) + '\0' + h;
}

// One extended header of levels 1 and 2; `nextSize` is the following one's.
std::string Extended(std::uint8_t type, const std::string& data, std::uint16_t nextSize) {
  std::string e(1, static_cast<char>(type));
  e += data;
  PutU16(e, nextSize);
  return e;
}

std::vector<ArchiveEntry> ReadLzhBytes(const std::string& bytes) {
  TempDir dir;
  WriteBytes(dir / "T.LZH", bytes);
  return ReadLzh(dir / "T.LZH");
}

TEST(LzhReaderTest, LevelZeroExtensionAreaDoesNotHideTheCrc) {
  // A Unix-made level-0 header: after the CRC, "U", a time, mode, uid, gid.
  const std::string unixArea = "U" + std::string(10, '\x01');
  const std::string data(30, 'd');
  const std::string bytes =
      LowLevelHeader(0, "-lh5-", "UNIX.TXT", 30, 120, 0xBEEF, unixArea) + data +
      LowLevelHeader(0, "-lh1-", "NEXT.TXT", 0, 5, 0x1111, "") + std::string(1, '\0');
  const auto entries = ReadLzhBytes(bytes);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "UNIX.TXT");
  EXPECT_EQ(entries[0].crc, 0xBEEFu);
  EXPECT_EQ(entries[0].compSize, 30);
  EXPECT_EQ(entries[0].origSize, 120);
  EXPECT_EQ(entries[0].ratio, 75);
  EXPECT_EQ(entries[0].date, 143541);
  EXPECT_EQ(entries[0].time, 43200);
  EXPECT_EQ(entries[1].name, "NEXT.TXT");
  EXPECT_EQ(entries[1].methodIndex, 10);
}

TEST(LzhReaderTest, LevelOneNameAndFolderFromExtendedHeaders) {
  // Base name empty; the real name and its folder come in extended headers
  // that the packed size pays for.
  const std::string folderExt = Extended(0x02, "SUB\xFF" "DIR", 0);
  const std::string nameExt =
      Extended(0x01, "LONGER-NAME.DOC", static_cast<std::uint16_t>(folderExt.size()));
  const std::string data(40, 'd');
  std::string tail("\x4D", 1);  // OS id "M"
  PutU16(tail, static_cast<std::uint16_t>(nameExt.size()));
  const std::uint32_t packed = static_cast<std::uint32_t>(nameExt.size() + folderExt.size() + 40);
  const std::string bytes = LowLevelHeader(1, "-lh5-", "", packed, 400, 0x4242, tail) + nameExt +
                            folderExt + data +
                            LowLevelHeader(0, "-lh0-", "NEXT.TXT", 0, 9, 0, "") + '\0';
  const auto entries = ReadLzhBytes(bytes);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "LONGER-NAME.");  // "SUB\DIR\LONGER-NAME.DOC", cut to 12
  EXPECT_EQ(entries[0].other, EntryNote::Path);
  EXPECT_EQ(entries[0].compSize, 40);
  EXPECT_EQ(entries[0].crc, 0x4242u);
  EXPECT_EQ(entries[1].name, "NEXT.TXT");

  // Extended headers claiming more than the packed size are damage.
  const std::string lying = LowLevelHeader(1, "-lh5-", "", 4, 400, 0, tail) + nameExt + folderExt;
  EXPECT_TRUE(ReadLzhBytes(lying).empty());
}

TEST(LzhReaderTest, LevelTwoFolderAndUnixStamp) {
  const std::string folderExt = Extended(0x02, "GAMES\xFF", 11);
  const std::string nameExt = Extended(0x01, "PLAY.DOC", 0);
  std::string h = "-lh6-";
  PutU32(h, 12);
  PutU32(h, 48);
  std::tm local{};
  local.tm_year = 1993 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 1;
  local.tm_hour = 12;
  local.tm_min = 0;
  local.tm_sec = 7;  // odd seconds: a Unix stamp is not cut to two seconds
  local.tm_isdst = -1;
  PutU32(h, static_cast<std::uint32_t>(std::mktime(&local)));
  h += '\x20';
  h += '\x02';
  PutU16(h, 0x7777);  // CRC-16
  h += 'U';
  PutU16(h, static_cast<std::uint16_t>(folderExt.size()));
  h += folderExt + nameExt;
  std::string header;
  PutU16(header, static_cast<std::uint16_t>(h.size() + 2));
  header += h;
  const auto entries = ReadLzhBytes(header + std::string(12, 'd') + '\0');
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "PLAY.DOC");
  EXPECT_EQ(entries[0].other, EntryNote::Path);  // "GAMES\PLAY.DOC"
  EXPECT_EQ(entries[0].crc, 0x7777u);
  EXPECT_EQ(entries[0].methodIndex, kMethodUnknown);
  EXPECT_EQ(entries[0].compSize, 12);
  EXPECT_EQ(entries[0].date, 143541);
  EXPECT_EQ(entries[0].time, 43207);
}

TEST(LzhReaderTest, DirectoryEndsAtAnythingButAnLhHeader) {
  const std::string good = LowLevelHeader(0, "-lh5-", "GOOD.TXT", 3, 9, 0, "") + "ddd";
  const std::string lz = LowLevelHeader(0, "-lz5-", "OLD.TXT", 3, 9, 0, "") + "ddd";
  const std::string tooShort("\x05\x00-lh0-\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x00\x00\x00\x00", 23);
  for (const std::string& tail : {lz, tooShort, std::string("\0\0\0", 3)}) {
    const auto entries = ReadLzhBytes(good + tail + good);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "GOOD.TXT");
  }
}

}  // namespace
}  // namespace mx::test
