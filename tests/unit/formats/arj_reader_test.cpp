// The ARJ reader against archives made by Debian's arj, compared entry by
// entry with arj's own verbose listing, plus byte-built headers for the forms
// arj does not write.
#include "door/formats/arj_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/crc.h"
#include "reader_fixtures.h"

namespace mx::test {
namespace {

struct ArjListed {
  std::string path;
  std::int64_t orig = 0, comp = 0;
  int method = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// `arj v`: a "NNN) path" line, possibly comment lines, then a line with
// revision, host OS, sizes, ratio, stamp "YY-MM-DD HH:MM:SS", attributes and
// flags, whose last digit is the method.
std::vector<ArjListed> ParseArjVerbose(const std::string& text) {
  std::vector<ArjListed> out;
  std::istringstream in(text);
  std::string line;
  bool awaitingData = false;
  while (std::getline(in, line)) {
    if (line.size() > 5 && IsNumber(line.substr(0, 3)) && line.compare(3, 2, ") ") == 0) {
      out.push_back({line.substr(5)});
      awaitingData = true;
      continue;
    }
    const auto w = Words(line);
    if (!awaitingData || w.size() < 8 || !IsNumber(w[0]) || !IsNumber(w[2]) ||
        !IsNumber(w[3]) || w[5].size() != 8 || w[6].size() != 8) {
      continue;
    }
    ArjListed& e = out.back();
    e.orig = std::stoll(w[2]);
    e.comp = std::stoll(w[3]);
    const int yy = std::stoi(w[5].substr(0, 2));
    e.year = yy >= 80 ? 1900 + yy : 2000 + yy;
    e.month = std::stoi(w[5].substr(3, 2));
    e.day = std::stoi(w[5].substr(6, 2));
    e.hour = std::stoi(w[6].substr(0, 2));
    e.minute = std::stoi(w[6].substr(3, 2));
    e.second = std::stoi(w[6].substr(6, 2));
    const std::size_t digit = line.find_last_of("0123456789");
    e.method = line[digit] - '0';
    awaitingData = false;
  }
  return out;
}

// Files of the sample archive, in the order they are added.
struct SampleFile {
  std::string path;
  std::string content;
  int method;
  int seconds;
};

const std::string kDeepPath =
    "FOLDER0001/FOLDER0002/FOLDER0003/FOLDER0004/FOLDER0005/FOLDER0006/FOLDER0007/DEEP.TXT";

std::vector<SampleFile> SampleFiles() {
  return {
      {"M0.TXT", SampleText(3000, 1), 0, 0},
      {"M1.TXT", SampleText(3000, 2), 1, 2},
      {"M2.TXT", SampleText(3000, 3), 2, 4},
      {"M3.TXT", SampleText(3000, 4), 3, 6},
      {"M4.TXT", SampleText(3000, 5), 4, 8},
      {"EMPTY.TXT", "", 1, 10},
      {"-DASH.TXT", SampleText(100, 6), 1, 12},
      {"DOC/ABC.TXT", SampleText(700, 7), 1, 14},
      {"LONGDI/LONGNAME.TXT", SampleText(800, 8), 1, 16},
      {kDeepPath, SampleText(900, 9), 1, 18},
      {"AFTER.TXT", SampleText(1000, 10), 1, 20},
  };
}

// Builds the sample with one `arj a` per file (each with its own method),
// a file comment and an archive comment.
void BuildSample(const TempDir& dir, const std::string& archive, const std::string& options) {
  RequireTool("arj");
  for (const SampleFile& f : SampleFiles()) WriteStamped(dir / f.path, f.content, f.seconds);
  WriteBytes(dir / "NOTE.CMT", "A comment for the archive\n");
  for (const SampleFile& f : SampleFiles()) {
    RunIn(dir.path(), "arj a -y " + options + " -m" + std::to_string(f.method) + " " + archive +
                          " -- " + ShellQuote(f.path));
  }
  RunIn(dir.path(), "arj c -y " + archive + " M1.TXT -jzNOTE.CMT");
  RunIn(dir.path(), "arj c -y " + archive + " -zNOTE.CMT");
}

std::vector<ArchiveEntry> ReadArj(const std::filesystem::path& file, std::uint32_t offset = 0) {
  auto reader = ArjReader::Open(file.string(), offset);
  if (!reader) {
    ADD_FAILURE() << "ArjReader refused " << file;
    return {};
  }
  return ReadAll(*reader);
}

void ExpectMatchesListing(const TempDir& dir, const std::string& archive) {
  const auto listed = ParseArjVerbose(RunIn(dir.path(), "arj v " + archive));
  const auto entries = ReadArj(dir / archive);
  const auto files = SampleFiles();
  ASSERT_EQ(listed.size(), files.size());
  ASSERT_EQ(entries.size(), listed.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(listed[i].path);
    const ArchiveEntry& e = entries[i];
    const ArjListed& l = listed[i];
    ASSERT_EQ(l.path, files[i].path);
    EXPECT_EQ(e.name, FinalPart(l.path));
    EXPECT_EQ(e.origSize, l.orig);
    EXPECT_EQ(e.compSize, l.comp);
    EXPECT_EQ(e.methodIndex, ArjMethodIndex(static_cast<std::uint8_t>(l.method)));
    EXPECT_EQ(e.date, DayNumber(l.day, l.month, l.year));
    EXPECT_EQ(e.time, l.hour * 3600 + l.minute * 60 + l.second);
    EXPECT_EQ(e.crc, Crc32(files[i].content.data(), files[i].content.size()));
    // "-DASH.TXT" starts with a hyphen: the archiver takes it, the door cannot.
    const EntryNote other =
        files[i].path[0] == '-' ? EntryNote::Invalid : ExpectedOther(l.path, l.orig);
    EXPECT_EQ(e.other, other);
  }
  // The methods the sample was built with all show up.
  EXPECT_EQ(MethodNames[entries[0].methodIndex], "Stored");
  EXPECT_EQ(MethodNames[entries[1].methodIndex], "MaxARJ");
  EXPECT_EQ(MethodNames[entries[2].methodIndex], "ARJ 2");
  EXPECT_EQ(MethodNames[entries[3].methodIndex], "ARJ 3");
  EXPECT_EQ(MethodNames[entries[4].methodIndex], "FastARJ");
}

TEST(ArjReaderTest, DosArchiveMatchesArjListing) {
  TempDir dir;
  BuildSample(dir, "DOS.ARJ", "-2d");
  ExpectMatchesListing(dir, "DOS.ARJ");
}

// Debian's arj without -2d marks its headers as made on UNIX and stores a
// Unix time in the stamp field; arj itself lists the right date.
TEST(ArjReaderTest, UnixHostArchiveKeepsItsDates) {
  TempDir dir;
  BuildSample(dir, "UNIX.ARJ", "");
  ExpectMatchesListing(dir, "UNIX.ARJ");
}

// A self-extractor: an "MZ" stub naming "RJSX", the archive after it.
TEST(ArjReaderTest, SelfExtractorIsReadFromItsArchiveOffset) {
  TempDir dir;
  BuildSample(dir, "PLAIN.ARJ", "-2d");
  std::string stub(512, '\0');
  stub.replace(0, 2, "MZ");
  stub.replace(40, 4, "RJSX");
  WriteBytes(dir / "SFX.EXE", stub + ReadBytes(dir / "PLAIN.ARJ"));
  const auto plain = ReadArj(dir / "PLAIN.ARJ");
  EXPECT_EQ(plain.size(), SampleFiles().size());
  // The detector finds the archive behind the stub; its reader lists it.
  const Detected found = DetectFile(dir / "SFX.EXE");
  ASSERT_EQ(found.kind, ArchiveKind::Arj);
  EXPECT_EQ(found.offset, 512u);
  auto opened = OpenArchiveReader(found.kind, (dir / "SFX.EXE").string(), found.offset);
  auto reader = opened ? std::move(*opened) : nullptr;
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), plain);
  // Read from the stub's start, there is no main header: refused.
  EXPECT_EQ(ArjReader::Open((dir / "SFX.EXE").string(), 0), nullptr);
}

// --- byte-built headers --------------------------------------------------

struct ArjFields {
  std::uint8_t firstSize = 30;
  std::uint8_t method = 1;
  std::uint8_t fileType = 0;
  std::uint8_t hostOs = 0;
  std::uint32_t stamp = (0x1A21u << 16) | 0x6000u;  // 1993-01-01 12:00:00
  std::string name = "FILE.TXT";
  std::string data = "0123456789";
  std::uint32_t orig = 100;
  std::uint32_t crc = 0x12345678;
  std::vector<std::string> extended;  // payloads of extended headers
  std::uint16_t forcedExtendedSize = 0;  // written instead of the chain when non-zero
};

std::string ArjHeader(const ArjFields& f) {
  std::string basic;
  basic += static_cast<char>(f.firstSize);
  basic += '\x0B';  // archiver version
  basic += '\x01';  // minimum version
  basic += static_cast<char>(f.hostOs);
  basic += '\0';  // flags
  basic += static_cast<char>(f.method);
  basic += static_cast<char>(f.fileType);
  basic += '\0';
  PutU32(basic, f.stamp);
  PutU32(basic, static_cast<std::uint32_t>(f.data.size()));
  PutU32(basic, f.orig);
  PutU32(basic, f.crc);
  PutU16(basic, 0);
  PutU16(basic, 0x20);
  PutU16(basic, 0);
  basic.resize(f.firstSize, '\0');
  basic += f.name + '\0' + "a comment" + '\0';
  std::string out = "\x60\xEA";
  PutU16(out, static_cast<std::uint32_t>(basic.size()));
  out += basic;
  PutU32(out, Crc32(basic.data(), basic.size()));
  if (f.forcedExtendedSize != 0) {
    PutU16(out, f.forcedExtendedSize);
    out += std::string(f.forcedExtendedSize + 4, 'x');
  } else {
    for (const std::string& payload : f.extended) {
      PutU16(out, static_cast<std::uint32_t>(payload.size()));
      out += payload;
      PutU32(out, Crc32(payload.data(), payload.size()));
    }
  }
  PutU16(out, 0);
  return out + f.data;
}

std::string ArjMain() {
  ArjFields main;
  main.fileType = 2;
  main.name = "FIXTURE.ARJ";
  main.data.clear();
  main.orig = 0;
  return ArjHeader(main);
}

const std::string kArjEnd("\x60\xEA\x00\x00", 4);

std::vector<ArchiveEntry> ReadArjBytes(const std::string& bytes) {
  TempDir dir;
  WriteBytes(dir / "T.ARJ", bytes);
  return ReadArj(dir / "T.ARJ");
}

TEST(ArjReaderTest, FixedPartOf34BytesIsSkippedBeforeTheName) {
  ArjFields volume;
  volume.firstSize = 34;  // volume files carry 4 more fixed bytes
  volume.name = "VOL.TXT";
  ArjFields plain;
  plain.name = "FOLDER\\NEXT.TXT";  // a DOS path with a backslash, 15 characters
  plain.method = 3;
  plain.data = "abc";
  plain.orig = 50;
  const auto entries = ReadArjBytes(ArjMain() + ArjHeader(volume) + ArjHeader(plain) + kArjEnd);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "VOL.TXT");
  EXPECT_EQ(entries[0].compSize, 10);
  EXPECT_EQ(entries[0].origSize, 100);
  EXPECT_EQ(entries[0].crc, 0x12345678u);
  EXPECT_EQ(entries[0].date, 143541);
  EXPECT_EQ(entries[0].time, 43200);
  EXPECT_EQ(entries[0].ratio, 90);
  EXPECT_EQ(entries[0].other, EntryNote::None);
  EXPECT_EQ(entries[1].name, "NEXT.TXT");
  EXPECT_EQ(entries[1].other, EntryNote::Path);
  EXPECT_EQ(entries[1].methodIndex, 9);
  EXPECT_EQ(entries[1].ratio, 94);
}

TEST(ArjReaderTest, ExtendedHeaders) {
  ArjFields withChain;
  withChain.name = "EXT.TXT";
  withChain.extended = {std::string(10, 'e'), std::string(7, 'f')};
  ArjFields after;
  after.name = "AFTER.TXT";
  auto entries = ReadArjBytes(ArjMain() + ArjHeader(withChain) + ArjHeader(after) + kArjEnd);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "EXT.TXT");
  EXPECT_EQ(entries[1].name, "AFTER.TXT");

  // A size over 2600 is damage: that entry is not listed, the walk ends.
  ArjFields oversized;
  oversized.name = "BIG.TXT";
  oversized.forcedExtendedSize = 3000;
  entries = ReadArjBytes(ArjMain() + ArjHeader(after) + ArjHeader(oversized) + ArjHeader(after) +
                         kArjEnd);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "AFTER.TXT");
}

TEST(ArjReaderTest, DamagedHeadersEndTheDirectory) {
  ArjFields first;
  first.name = "FIRST.TXT";
  ArjFields second;
  second.name = "SECOND.TXT";
  std::string secondBytes = ArjHeader(second);
  secondBytes[20] ^= 0x01;  // inside the original size: the header CRC no longer matches
  const auto entries = ReadArjBytes(ArjMain() + ArjHeader(first) + secondBytes + kArjEnd);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "FIRST.TXT");

  TempDir dir;
  std::string badMain = ArjMain();
  badMain[10] ^= 0x40;
  WriteBytes(dir / "BADMAIN.ARJ", badMain + ArjHeader(first) + kArjEnd);
  EXPECT_EQ(ArjReader::Open((dir / "BADMAIN.ARJ").string(), 0), nullptr);
  WriteBytes(dir / "NOID.ARJ", "PK" + ArjMain().substr(2));
  EXPECT_EQ(ArjReader::Open((dir / "NOID.ARJ").string(), 0), nullptr);
  EXPECT_EQ(ArjReader::Open((dir / "MISSING.ARJ").string(), 0), nullptr);
}

}  // namespace
}  // namespace mx::test
