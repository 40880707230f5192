// Every directory reader against damaged copies of a small real archive:
// cut at every byte offset, and with every byte flipped three ways. A reader
// must end its directory cleanly, keep the entries before the damage exactly
// as in the undamaged archive, and never crash, hang or read out of bounds
// (the sanitizer build runs this too). A reader never ends the visit
// itself: only an ARC file without its first mark is refused, as not being
// ARC at all. The intact archive's walk ends as the end; a cut that loses
// entries ends as damage.
#include <gtest/gtest.h>

#include <functional>

#include "door/formats/archive_reader.h"
#include "reader_fixtures.h"
#include "shared/exit_status.h"

namespace mx::test {
namespace {

// A 68-character stored path, longer than a DOS path can be, so each
// reader's handling of long names is reached (jlha's level-0 headers take
// little more).
const std::string kLongPath =
    "LONGFOLDER1/LONGFOLDER2/LONGFOLDER3/LONGFOLDER4/LONGFOLDER5/LONG.TXT";

struct Sample {
  const char* label;
  ArchiveKind kind;
  const char* tool;
  // Shell command run in the scratch directory, writing S.
  const char* command;
  bool withLongPath;
  // Bytes after the last entry that the walk does not need.
  std::function<std::size_t(const std::string&)> trailer;
};

void PrintTo(const Sample& sample, std::ostream* os) { *os << sample.label; }

std::size_t ZipTrailer(const std::string& bytes) {
  // The end-of-central-directory record (no comment) gives where the
  // central directory starts.
  const std::size_t eocd = bytes.size() - 22;
  std::uint32_t cd = 0;
  for (int i = 3; i >= 0; --i) cd = (cd << 8) | static_cast<std::uint8_t>(bytes[eocd + 16 + i]);
  return bytes.size() - cd;
}

const Sample kSamples[] = {
    {"Zip", ArchiveKind::Zip, "zip", "zip -q -X S A.TXT LONG B.TXT", true, ZipTrailer},
    {"Arj", ArchiveKind::Arj, "arj", "arj a -y -2d S A.TXT LONG B.TXT", true,
     [](const std::string&) -> std::size_t { return 4; }},
    {"LzhLevel0", ArchiveKind::Lzh, "jlha", "jlha a0 S A.TXT LONG B.TXT", true,
     [](const std::string&) -> std::size_t { return 1; }},
    {"LzhLevel1", ArchiveKind::Lzh, "jlha", "jlha a1 S A.TXT LONG B.TXT", true,
     [](const std::string&) -> std::size_t { return 1; }},
    {"LzhLevel2", ArchiveKind::Lzh, "jlha", "jlha a2 S A.TXT LONG B.TXT", true,
     [](const std::string&) -> std::size_t { return 1; }},
    {"Arc", ArchiveKind::Arc, "arc", "arc a S A.TXT C.TXT B.TXT", false,
     [](const std::string&) -> std::size_t { return 2; }},
};

// What one reader run delivered: the entries and how the walk ended, or
// that the file was refused as not being of the format.
struct Outcome {
  std::vector<ArchiveEntry> entries;
  NextResult end = NextResult::End;
  bool notThisFormat = false;
};

Outcome Read(ArchiveKind kind, const std::filesystem::path& file, std::size_t limit) {
  Outcome out;
  OpenedReader opened = OpenArchiveReader(kind, file.string(), 0);
  out.notThisFormat = opened.failure == OpenFailure::NotThisFormat;
  // No reader at all (the main header is cut or damaged) is damage too.
  out.end = NextResult::Damaged;
  if (opened.reader) out.entries = ReadAll(*opened.reader, limit, &out.end);
  return out;
}

// Fields a reader may deliver even from garbage stay within the record's
// limits.
void ExpectWellFormed(const ArchiveEntry& e) {
  EXPECT_LE(e.name.size(), 12u);
  EXPECT_LT(e.methodIndex, kMethodCount);
  EXPECT_TRUE(e.other == EntryNote::None || e.other == EntryNote::Path || e.other == EntryNote::Invalid)
      << NoteText(e.other);
  EXPECT_TRUE(e.date == -1 || (e.date >= 0 && e.date <= DayNumber(31, 12, 3999)));
  EXPECT_TRUE(e.time >= 0 && e.time < 86400);
}

class DamagedArchiveTest : public ::testing::TestWithParam<Sample> {};

TEST_P(DamagedArchiveTest, EndsCleanlyAndKeepsEntriesBeforeTheDamage) {
  const Sample& sample = GetParam();
  RequireTool(sample.tool);
  TempDir dir;
  WriteStamped(dir / "A.TXT", SampleText(300, 1), 0);
  WriteStamped(dir / "B.TXT", SampleText(200, 2), 2);
  WriteStamped(dir / "C.TXT", SampleText(100, 3), 4);
  std::string command = sample.command;
  if (sample.withLongPath) {
    WriteStamped(dir / kLongPath, SampleText(150, 4), 6);
    command.replace(command.find(" LONG "), 6, " " + ShellQuote(kLongPath) + " ");
  }
  RunIn(dir.path(), command);
  std::filesystem::path archive = dir / "S";
  for (const char* ext : {".zip", ".arj", ".arc"}) {
    if (std::filesystem::exists(dir / (std::string("S") + ext))) archive = dir / (std::string("S") + ext);
  }
  const std::string bytes = ReadBytes(archive);
  const bool isArc = sample.kind == ArchiveKind::Arc;

  const Outcome whole = Read(sample.kind, archive, 100);
  ASSERT_FALSE(whole.notThisFormat);
  EXPECT_EQ(whole.end, NextResult::End);
  const std::vector<ArchiveEntry>& original = whole.entries;
  ASSERT_EQ(original.size(), 3u);
  // The entry after a name longer than the name buffers is read correctly.
  EXPECT_EQ(original[2].name, isArc ? "C.TXT" : "B.TXT");
  if (sample.withLongPath) {
    EXPECT_EQ(original[1].name, "LONG.TXT");
    EXPECT_EQ(original[1].other, EntryNote::Path);
  }
  const std::size_t limit = 50;  // more than this from a 3-entry archive is a runaway walk
  const std::filesystem::path damaged = dir / "DAMAGED";

  // Cut at every offset. needed[i]: the shortest cut that still lists entry
  // i; the bytes from there on play no part in entries 0..i.
  std::vector<std::size_t> needed(original.size(), bytes.size() + 1);
  std::size_t lastCount = 0;
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WriteBytes(damaged, bytes.substr(0, cut));
    const Outcome got = Read(sample.kind, damaged, limit);
    if (isArc && cut == 0) {
      EXPECT_TRUE(got.notThisFormat);
      continue;
    }
    ASSERT_FALSE(got.notThisFormat);
    if (cut == bytes.size()) {
      EXPECT_EQ(got.end, NextResult::End);
    }
    // LZH has no end marker that a cut at a header boundary would lose.
    if (got.entries.size() < original.size() && sample.kind != ArchiveKind::Lzh) {
      EXPECT_EQ(got.end, NextResult::Damaged);
    }
    ASSERT_LE(got.entries.size(), original.size());
    for (std::size_t i = 0; i < got.entries.size(); ++i) {
      ASSERT_EQ(got.entries[i], original[i]) << "entry " << i;
      needed[i] = std::min(needed[i], cut);
    }
    EXPECT_GE(got.entries.size(), lastCount) << "a longer file lists fewer entries";
    lastCount = got.entries.size();
    // What follows the last entry (end marker, central directory) is not
    // needed to list everything.
    if (cut >= bytes.size() - sample.trailer(bytes)) {
      EXPECT_EQ(got.entries.size(), original.size());
    }
  }

  // Flip every byte three ways.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(mask));
      std::string copy = bytes;
      copy[at] = static_cast<char>(copy[at] ^ mask);
      WriteBytes(damaged, copy);
      const Outcome got = Read(sample.kind, damaged, limit);
      if (isArc && at == 0) {
        EXPECT_TRUE(got.notThisFormat);
        continue;
      }
      ASSERT_FALSE(got.notThisFormat);
      ASSERT_LE(got.entries.size(), limit);
      for (std::size_t i = 0; i < original.size() && needed[i] <= at; ++i) {
        ASSERT_LT(i, got.entries.size()) << "entry " << i << " before the damage was lost";
        ASSERT_EQ(got.entries[i], original[i]) << "entry " << i;
      }
      for (const ArchiveEntry& e : got.entries) ExpectWellFormed(e);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, DamagedArchiveTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace mx::test
