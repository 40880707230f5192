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
  out.notThisFormat = !opened && opened.error().Is(OpenFailure::NotThisFormat);
  // No reader at all (the main header is cut or damaged) is damage too.
  out.end = NextResult::Damaged;
  if (opened) out.entries = ReadAll(**opened, limit, &out.end);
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

// The steps of one reader's run: its sample archive, the undamaged
// listing, then the cuts and the flipped bytes.
class DamagedArchiveTest : public ::testing::TestWithParam<Sample> {
 protected:
  // more than this from a 3-entry archive is a runaway walk
  static constexpr std::size_t kLimit = 50;

  // Three stored files (a long path between the first two, where the
  // sample has one), archived by the real tool.
  void MakeArchive() {
    WriteStamped(dir_ / "A.TXT", SampleText(300, 1), 0);
    WriteStamped(dir_ / "B.TXT", SampleText(200, 2), 2);
    WriteStamped(dir_ / "C.TXT", SampleText(100, 3), 4);
    std::string command = sample_.command;
    if (sample_.withLongPath) {
      WriteStamped(dir_ / kLongPath, SampleText(150, 4), 6);
      command.replace(command.find(" LONG "), 6, " " + ShellQuote(kLongPath) + " ");
    }
    RunIn(dir_.path(), command);
    archive_ = dir_ / "S";
    for (const char* ext : {".zip", ".arj", ".arc"}) {
      if (std::filesystem::exists(dir_ / (std::string("S") + ext))) archive_ = dir_ / (std::string("S") + ext);
    }
    bytes_ = ReadBytes(archive_);
  }

  void ListUndamaged() {
    const Outcome whole = Read(sample_.kind, archive_, 100);
    ASSERT_FALSE(whole.notThisFormat);
    EXPECT_EQ(whole.end, NextResult::End);
    original_ = whole.entries;
    ASSERT_EQ(original_.size(), 3u);
    // The entry after a name longer than the name buffers is read correctly.
    EXPECT_EQ(original_[2].name, isArc_ ? "C.TXT" : "B.TXT");
    if (sample_.withLongPath) {
      EXPECT_EQ(original_[1].name, "LONG.TXT");
      EXPECT_EQ(original_[1].other, EntryNote::Path);
    }
  }

  // Cut at every offset. needed_[i]: the shortest cut that still lists
  // entry i; the bytes from there on play no part in entries 0..i.
  void CutAtEveryOffset() {
    needed_.assign(original_.size(), bytes_.size() + 1);
    std::size_t lastCount = 0;
    for (std::size_t cut = 0; cut <= bytes_.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      WriteBytes(damaged_, bytes_.substr(0, cut));
      const Outcome got = Read(sample_.kind, damaged_, kLimit);
      if (isArc_ && cut == 0) {
        EXPECT_TRUE(got.notThisFormat);
        continue;
      }
      ASSERT_FALSE(got.notThisFormat);
      if (cut == bytes_.size()) {
        EXPECT_EQ(got.end, NextResult::End);
      }
      // LZH has no end marker that a cut at a header boundary would lose.
      if (got.entries.size() < original_.size() && sample_.kind != ArchiveKind::Lzh) {
        EXPECT_EQ(got.end, NextResult::Damaged);
      }
      ASSERT_LE(got.entries.size(), original_.size());
      for (std::size_t i = 0; i < got.entries.size(); ++i) {
        ASSERT_EQ(got.entries[i], original_[i]) << "entry " << i;
        needed_[i] = std::min(needed_[i], cut);
      }
      EXPECT_GE(got.entries.size(), lastCount) << "a longer file lists fewer entries";
      lastCount = got.entries.size();
      // What follows the last entry (end marker, central directory) is not
      // needed to list everything.
      if (cut >= bytes_.size() - sample_.trailer(bytes_)) {
        EXPECT_EQ(got.entries.size(), original_.size());
      }
    }
  }

  // Flip every byte three ways: the entries before the damage stay.
  void FlipEveryByte() {
    for (std::size_t at = 0; at < bytes_.size(); ++at) {
      for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        std::string copy = bytes_;
        copy[at] = static_cast<char>(copy[at] ^ mask);
        WriteBytes(damaged_, copy);
        const Outcome got = Read(sample_.kind, damaged_, kLimit);
        if (isArc_ && at == 0) {
          EXPECT_TRUE(got.notThisFormat);
          continue;
        }
        ASSERT_FALSE(got.notThisFormat);
        ASSERT_LE(got.entries.size(), kLimit);
        for (std::size_t i = 0; i < original_.size() && needed_[i] <= at; ++i) {
          ASSERT_LT(i, got.entries.size()) << "entry " << i << " before the damage was lost";
          ASSERT_EQ(got.entries[i], original_[i]) << "entry " << i;
        }
        for (const ArchiveEntry& e : got.entries) ExpectWellFormed(e);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }

  const Sample& sample_ = GetParam();
  const bool isArc_ = sample_.kind == ArchiveKind::Arc;
  TempDir dir_;
  const std::filesystem::path damaged_ = dir_ / "DAMAGED";
  std::filesystem::path archive_;      // the undamaged archive
  std::string bytes_;                   // its bytes
  std::vector<ArchiveEntry> original_;  // its listing
  std::vector<std::size_t> needed_;
};

TEST_P(DamagedArchiveTest, EndsCleanlyAndKeepsEntriesBeforeTheDamage) {
  RequireTool(sample_.tool);
  MakeArchive();
  ASSERT_NO_FATAL_FAILURE(ListUndamaged());
  ASSERT_NO_FATAL_FAILURE(CutAtEveryOffset());
  FlipEveryByte();
}

INSTANTIATE_TEST_SUITE_P(EveryReader, DamagedArchiveTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace mx::test
