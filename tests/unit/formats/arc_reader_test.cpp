// The ARC/PAK reader against archives made by Debian's arc, compared entry
// by entry with `arc v`; PAK's own methods by patching the type byte, which
// no Debian tool writes; byte-built headers for the oldest stored form and
// for damage.
#include "door/formats/arc_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "reader_fixtures.h"
#include "shared/exit_status.h"

namespace mx::test {
namespace {

struct ArcListed {
  std::string name;
  std::int64_t orig = 0, comp = 0;
  std::string stowage;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  std::uint32_t crc = 0;
};

// `arc v`: NAME LENGTH STOWAGE SF SIZE-NOW D Mon YY HH:MMp CRC
std::vector<ArcListed> ParseArcVerbose(const std::string& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<ArcListed> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto w = Words(line);
    if (w.size() != 10 || !IsNumber(w[1]) || !IsNumber(w[4]) || w[8].size() != 6) continue;
    ArcListed e;
    e.name = w[0];
    e.orig = std::stoll(w[1]);
    e.stowage = w[2];
    e.comp = std::stoll(w[4]);
    e.day = std::stoi(w[5]);
    for (int i = 0; i < 12; ++i) {
      if (w[6] == kMonths[i]) e.month = i + 1;
    }
    const int yy = std::stoi(w[7]);
    e.year = yy >= 80 ? 1900 + yy : 2000 + yy;
    e.hour = std::stoi(w[8].substr(0, 2)) % 12 + (w[8][5] == 'p' ? 12 : 0);
    e.minute = std::stoi(w[8].substr(3, 2));
    e.crc = static_cast<std::uint32_t>(std::stoul(w[9], nullptr, 16));
    out.push_back(e);
  }
  return out;
}

std::vector<ArchiveEntry> ReadArc(const std::filesystem::path& file, std::uint32_t offset = 0) {
  auto opened = ArcReader::Open(file.string(), offset);
  if (!opened) {
    ADD_FAILURE() << "ArcReader refused " << file << ": " << opened.error().message();
    return {};
  }
  return ReadAll(**opened);
}

// How opening the file as ARC went: "opened", "not ARC: " and the text the
// view ends the visit with, or "cannot open".
std::string OpenOutcome(const std::filesystem::path& file, std::uint32_t offset = 0) {
  OpenedReader opened = ArcReader::Open(file.string(), offset);
  if (opened) return "opened";
  return opened.error().Is(OpenFailure::NotThisFormat) ? "not ARC: " + opened.error().message() : "cannot open";
}

// Sample inputs, each picking another of arc's methods; seconds differ so
// that the stamp's seconds are checked too (arc v shows minutes only).
struct SampleFile {
  std::string name;
  std::string content;
  int seconds;
};

std::vector<SampleFile> SampleFiles() {
  std::string runs = "abcdefgh" + std::string(40, '\0') + "ijklmnop";  // packed
  std::string skewed;                                                  // squeezed
  unsigned state = 3;
  const unsigned char alphabet[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200, 201};
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    skewed += static_cast<char>(alphabet[(state >> 16) % 12]);
  }
  return {{"A.TXT", SampleText(3000, 1), 2},
          {"EMPTY.TXT", "", 4},
          {"PK.BIN", runs, 6},
          {"RAND.BIN", skewed, 8},
          {"Z.TXT", SampleText(800, 2), 10}};
}

void BuildSample(const TempDir& dir, const std::string& command, const std::string& archive) {
  RequireTool("arc");
  std::string names;
  for (const SampleFile& f : SampleFiles()) {
    WriteStamped(dir / f.name, f.content, f.seconds);
    names += " " + f.name;
  }
  RunIn(dir.path(), "arc " + command + " " + archive + names);
}

void ExpectMatchesListing(const TempDir& dir, const std::string& archive,
                          const std::vector<ArchiveEntry>& entries) {
  const auto listed = ParseArcVerbose(RunIn(dir.path(), "arc v " + archive));
  const auto files = SampleFiles();
  ASSERT_EQ(listed.size(), files.size());
  ASSERT_EQ(entries.size(), listed.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(listed[i].name);
    const ArchiveEntry& e = entries[i];
    const ArcListed& l = listed[i];
    ASSERT_EQ(l.name, files[i].name);  // arc sorts by name; so are the samples
    EXPECT_EQ(e.name, l.name);
    EXPECT_EQ(e.origSize, l.orig);
    EXPECT_EQ(e.compSize, l.comp);
    // arc shows "--" as the stowage of an empty file, which it stores.
    EXPECT_EQ(MethodNames[e.methodIndex], l.stowage == "--" ? "Stored" : l.stowage);
    EXPECT_EQ(e.crc, l.crc);
    EXPECT_EQ(e.date, DayNumber(l.day, l.month, l.year));
    EXPECT_EQ(e.time, l.hour * 3600 + l.minute * 60 + files[i].seconds);
    EXPECT_EQ(e.other, l.orig == 0 ? EntryNote::Invalid : EntryNote::None);
  }
}

TEST(ArcReaderTest, MatchesArcListing) {
  TempDir dir;
  BuildSample(dir, "a", "T.ARC");
  const auto entries = ReadArc(dir / "T.ARC");
  ExpectMatchesListing(dir, "T.ARC", entries);
  // arc chose stored, packed, squeezed and crunched for these inputs.
  std::vector<std::string> methods;
  for (const ArchiveEntry& e : entries) methods.emplace_back(MethodNames[e.methodIndex]);
  EXPECT_EQ(methods,
            (std::vector<std::string>{"Crunched", "Stored", "Packed", "Squeezed", "Crunched"}));
}

TEST(ArcReaderTest, SquashedMatchesArcListing) {
  TempDir dir;
  BuildSample(dir, "aq", "Q.ARC");
  const auto entries = ReadArc(dir / "Q.ARC");
  ExpectMatchesListing(dir, "Q.ARC", entries);
  EXPECT_EQ(MethodNames[entries[0].methodIndex], "Squashed");
}

// PAK archives share ARC's layout; methods 10 and 11 are PAK's own, and a
// type the reader does not know is still read with the long header.
TEST(ArcReaderTest, PakTypesCrushedDistillAndUnknown) {
  TempDir dir;
  BuildSample(dir, "a", "T.ARC");
  std::string bytes = ReadBytes(dir / "T.ARC");
  const auto original = ReadArc(dir / "T.ARC");
  // Header k starts after the headers and data before it: 2 + 27 + packed.
  std::vector<std::size_t> at;
  std::size_t offset = 0;
  for (const ArchiveEntry& e : original) {
    at.push_back(offset);
    offset += 29 + static_cast<std::size_t>(e.compSize);
  }
  ASSERT_EQ(bytes.substr(offset, 2), std::string("\x1A\x00", 2));
  bytes[at[0] + 1] = 10;
  bytes[at[2] + 1] = 11;
  bytes[at[3] + 1] = 20;
  WriteBytes(dir / "T.PAK", bytes);
  auto opened = OpenArchiveReader(ArchiveKind::Pak, (dir / "T.PAK").string(), 0);
  auto reader = opened ? std::move(*opened) : nullptr;
  ASSERT_NE(reader, nullptr);
  const auto entries = ReadAll(*reader);
  ASSERT_EQ(entries.size(), original.size());
  const char* const expected[] = {"Crushed", "Stored", "Distill", "Unknown", "Crunched"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(MethodNames[entries[i].methodIndex], expected[i]);
    ArchiveEntry same = entries[i];
    same.methodIndex = original[i].methodIndex;
    EXPECT_EQ(same, original[i]);
  }
}

// ARC self-extractors by SEA start with a mark and name their maker in the
// first 100 bytes; their directory starts at offset 99.
TEST(ArcReaderTest, SeaSelfExtractorFromOffset99) {
  TempDir dir;
  BuildSample(dir, "a", "T.ARC");
  std::string head(99, ' ');
  head[0] = '\x1A';
  head.replace(40, 9, "SEA, Inc.");
  WriteBytes(dir / "SEA.ARC", head + ReadBytes(dir / "T.ARC"));
  const Detected found = DetectFile(dir / "SEA.ARC");
  ASSERT_EQ(found.kind, ArchiveKind::Arc);
  EXPECT_EQ(found.offset, 99u);
  auto opened = OpenArchiveReader(found.kind, (dir / "SEA.ARC").string(), found.offset);
  auto reader = opened ? std::move(*opened) : nullptr;
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), ReadArc(dir / "T.ARC"));
  // No mark at 99: not an ARC archive, which ends the door.
  WriteBytes(dir / "BAD.ARC", head + "X" + ReadBytes(dir / "T.ARC"));
  EXPECT_EQ(OpenOutcome(dir / "BAD.ARC", 99), "not ARC: Invalid ARC file");
}

// --- byte-built headers --------------------------------------------------

constexpr std::uint16_t kDosDate = 0x1A21, kDosTime = 0x6000;  // 1993-01-01 12:00:00

std::string ArcHeader(std::uint8_t type, const std::string& name13, const std::string& data,
                      std::uint32_t orig, std::uint16_t crc) {
  std::string h("\x1A", 1);
  h += static_cast<char>(type);
  std::string name = name13;
  name.resize(13, '\0');
  h += name;
  PutU32(h, static_cast<std::uint32_t>(data.size()));
  PutU16(h, kDosDate);
  PutU16(h, kDosTime);
  PutU16(h, crc);
  if (type != 1) PutU32(h, orig);
  return h + data;
}

const std::string kArcEnd("\x1A\x00", 2);

std::vector<ArchiveEntry> ReadArcBytes(const std::string& bytes) {
  TempDir dir;
  WriteBytes(dir / "T.ARC", bytes);
  return ReadArc(dir / "T.ARC");
}

TEST(ArcReaderTest, OldStoredTypeHasTheShortHeader) {
  const auto entries = ReadArcBytes(ArcHeader(1, "OLD.TXT", "hello", 0, 0xABCD) +
                                    ArcHeader(8, "NEW.TXT", "abc", 30, 0x1234) + kArcEnd);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "OLD.TXT");
  EXPECT_EQ(entries[0].compSize, 5);
  EXPECT_EQ(entries[0].origSize, 5);
  EXPECT_EQ(entries[0].ratio, 0);
  EXPECT_EQ(entries[0].methodIndex, 0);
  EXPECT_EQ(entries[0].crc, 0xABCDu);
  EXPECT_EQ(entries[0].date, 143541);
  EXPECT_EQ(entries[0].time, 43200);
  EXPECT_EQ(entries[1].name, "NEW.TXT");
  EXPECT_EQ(entries[1].ratio, 90);
  EXPECT_EQ(entries[1].crc, 0x1234u);
}

TEST(ArcReaderTest, EndsAndDamage) {
  EXPECT_TRUE(ReadArcBytes(kArcEnd).empty());
  EXPECT_TRUE(ReadArcBytes("\x1A").empty());
  const std::string good = ArcHeader(2, "GOOD.TXT", "abc", 3, 0);
  // A 13-character name field with no NUL, a lost mark after an entry, a
  // header cut short: the walk ends after the good entry.
  const std::string noNul = ArcHeader(2, "", "abc", 3, 0).replace(2, 13, "ABCDEFGHIJKLM");
  for (const std::string& archive :
       {good + noNul + good + kArcEnd, good + "X\x02" + good.substr(2) + kArcEnd,
        good + good.substr(0, 20)}) {
    const auto entries = ReadArcBytes(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "GOOD.TXT");
  }
  // No mark in front of the first header, or no byte at all.
  TempDir dir;
  WriteBytes(dir / "PK.ARC", "PK" + good);
  EXPECT_EQ(OpenOutcome(dir / "PK.ARC"), "not ARC: Invalid ARC file");
  WriteBytes(dir / "EMPTY.ARC", "");
  EXPECT_EQ(OpenOutcome(dir / "EMPTY.ARC"), "not ARC: Invalid ARC file");
  EXPECT_EQ(OpenOutcome(dir / "MISSING.ARC"), "cannot open");
}

}  // namespace
}  // namespace mx::test
