// The formats read through libarchive, on archives made by the real
// programs (and RAR by the test kit's writer, which lsar checks): detection,
// the listing, the extraction of every entry by its whole stored name, the
// integrity test, and the failures a caller must be told apart.
#include <gtest/gtest.h>

#include <map>

#include "door/formats/format_table.h"
#include "door/formats/libarchive_reader.h"
#include "platform/crc.h"
#include "reader_fixtures.h"
#include "support/rar_writer.h"

namespace mx {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The files every archive holds: a short name, a long one, a folder, and one
// final name in two folders.
const std::map<std::string, std::string>& Tree() {
  static const std::map<std::string, std::string> tree = {
      {"README.TXT", "Read me first.\r\n"},
      {"installation-guide.txt", SampleText(7000, 1)},
      {"docs/HISTORY.TXT", SampleText(3000, 2)},
      {"docs/old/HISTORY.TXT", SampleText(500, 3)},
  };
  return tree;
}

void WriteTree(const fs::path& dir) {
  int s = 0;
  for (const auto& [name, data] : Tree()) WriteStamped(dir / name, data, 2 * s++);
}

std::vector<RarFile> RarTree() {
  std::vector<RarFile> files;
  for (const auto& [name, data] : Tree()) files.push_back({name, data});
  return files;
}

// Every file entry of the archive with its whole stored name.
std::map<std::string, ArchiveEntry> List(ArchiveKind kind, const fs::path& file, std::uint32_t offset) {
  OpenedReader opened = OpenArchiveReader(kind, file.string(), offset);
  EXPECT_TRUE(opened) << file;
  std::map<std::string, ArchiveEntry> out;
  if (!opened) return out;
  ArchiveReader& reader = **opened;
  ArchiveEntry e;
  NextResult r;
  while ((r = reader.Next(e)) == NextResult::Entry) out[reader.StoredName()] = e;
  EXPECT_EQ(r, NextResult::End) << file;
  return out;
}

struct Made {
  const char* what;
  std::string file;     // in the scratch directory
  std::string command;  // run there after the tree is written; empty: `bytes`
  ArchiveKind kind;
  std::uint32_t method;
  bool crcKnown = false;
};

TEST(LibArchiveFormats, RealArchivesListExtractAndTest) {
  RequireTool("7z", "p7zip-full");
  RequireTool("bsdtar", "libarchive-tools");
  RequireTool("gcab", "gcab");
  RequireTool("genisoimage", "genisoimage");
  const std::string all = "README.TXT installation-guide.txt docs";
  const Made cases[] = {
      {"7z", "A.7Z", "7z a -bd -y A.7Z " + all, ArchiveKind::SevenZip, kMethod7z},
      {"7z, not solid, stored", "S.7z", "7z a -bd -y -ms=off -mx=0 S.7z " + all, ArchiveKind::SevenZip, kMethod7z},
      {"tar", "A.TAR", "bsdtar -cf A.TAR " + all, ArchiveKind::Tar, 0},
      {"tar.gz", "a.tar.gz", "bsdtar -czf a.tar.gz " + all, ArchiveKind::Tar, kMethodGzip},
      {"tgz", "A.TGZ", "bsdtar -czf A.TGZ " + all, ArchiveKind::Tar, kMethodGzip},
      {"tar.bz2", "a.tar.bz2", "bsdtar -cjf a.tar.bz2 " + all, ArchiveKind::Tar, kMethodBzip2},
      {"tar.xz", "a.tar.xz", "bsdtar -cJf a.tar.xz " + all, ArchiveKind::Tar, kMethodXz},
      {"tar.zst", "a.tar.zst", "bsdtar --zstd -cf a.tar.zst " + all, ArchiveKind::Tar, kMethodZstd},
      {"tar.lz", "a.tar.lz", "bsdtar --lzip -cf a.tar.lz " + all, ArchiveKind::Tar, kMethodLzip},
      {"tar in a .gz not named tar", "BUNDLE.GZ", "bsdtar -czf BUNDLE.GZ " + all, ArchiveKind::Compressed,
       kMethodGzip},
      {"cab", "A.CAB", "gcab -c A.CAB README.TXT installation-guide.txt docs/HISTORY.TXT docs/old/HISTORY.TXT",
       ArchiveKind::Cab, kMethodCab},
      {"iso", "A.ISO", "genisoimage -quiet -R -o A.ISO -graft-points README.TXT=README.TXT "
                       "installation-guide.txt=installation-guide.txt docs/=docs",
       ArchiveKind::Iso, kMethodIso},
      // RAR's own headers give the CRC and the store method.
      {"rar 4", "A.RAR", "", ArchiveKind::Rar, 0, true},
      {"rar 5", "B.RAR", "", ArchiveKind::Rar, 0, true},
  };
  for (const Made& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir.path());
    if (c.command.empty()) {
      WriteBytes(dir / c.file, c.file == "A.RAR" ? Rar4Stored(RarTree()) : Rar5Stored(RarTree()));
    } else {
      RunIn(dir.path(), c.command);
    }
    const fs::path file = dir / c.file;
    const Detected d = DetectFile(file);
    ASSERT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.offset, 0u);
    const FormatDescriptor* format = FindFormat(c.kind);
    ASSERT_NE(format, nullptr);

    const auto listed = List(c.kind, file, 0);
    ASSERT_EQ(listed.size(), Tree().size());
    for (const auto& [name, data] : Tree()) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(listed.count(name)) << "listed under its whole stored name";
      const ArchiveEntry& e = listed.at(name);
      EXPECT_EQ(e.name, FinalPart(name));
      EXPECT_EQ(e.other, ExpectedOther(name, static_cast<std::int64_t>(data.size())));
      EXPECT_EQ(e.origSize, data.size());
      EXPECT_EQ(e.methodIndex, c.method);
      if (c.crcKnown) {
        EXPECT_EQ(e.crc, Crc32(data.data(), data.size()));
        EXPECT_EQ(e.compSize, data.size());
      }
      EXPECT_NE(std::find(format->methods.begin(), format->methods.end(), e.methodIndex), format->methods.end());
      int day = 0, month = 0, year = 0;
      ASSERT_TRUE(DayNumberToDate(e.date, day, month, year));
      EXPECT_EQ(year * 10000 + month * 100 + day, 19950102);

      // Extracted by its whole name, within a limit of exactly its size.
      const fs::path out = dir / "OUT";
      const ExtractResult x = format->extract(file.string(), 0, name, out.string(), data.size());
      ASSERT_TRUE(x.ok()) << ExtractFailureText(x.failure);
      EXPECT_EQ(ReadBytes(out), data);
      fs::remove(out);
    }
    EXPECT_EQ(format->test(file.string(), 0, 1 << 20), TestOutcome::Passed);
  }
}

TEST(LibArchiveFormats, SingleCompressedFilesAreOneEntryNamedWithoutTheSuffix) {
  RequireTool("zstd", "zstd");
  RequireTool("lzip", "lzip");
  const std::string data = SampleText(20000, 7);
  struct Case {
    const char* tool;
    const char* file;
    std::uint8_t method;
  } cases[] = {
      {"gzip -k", "Notes.txt.gz", kMethodGzip}, {"bzip2 -k", "Notes.txt.bz2", kMethodBzip2},
      {"xz -k", "Notes.txt.xz", kMethodXz},     {"zstd -q", "Notes.txt.zst", kMethodZstd},
      {"lzip -k", "Notes.txt.lz", kMethodLzip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteStamped(dir / "Notes.txt", data);
    RunIn(dir.path(), std::string(c.tool) + " Notes.txt");
    const fs::path file = dir / c.file;
    ASSERT_EQ(DetectFile(file).kind, ArchiveKind::Compressed);
    const auto listed = List(ArchiveKind::Compressed, file, 0);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed.count("Notes.txt"));
    const ArchiveEntry& e = listed.at("Notes.txt");
    EXPECT_EQ(e.methodIndex, c.method);
    EXPECT_EQ(e.compSize, fs::file_size(file));
    EXPECT_NE(e.other, EntryNote::Invalid) << "an unknown size is no empty file";
    if (c.method == kMethodGzip) {
      // gzip's trailer gives the size and the CRC.
      EXPECT_EQ(e.origSize, data.size());
      EXPECT_EQ(e.crc, Crc32(data.data(), data.size()));
    }
    const FormatDescriptor* format = FindFormat(ArchiveKind::Compressed);
    const fs::path out = dir / "OUT";
    ASSERT_TRUE(format->extract(file.string(), 0, "Notes.txt", out.string(), 1 << 20).ok());
    EXPECT_EQ(ReadBytes(out), data);
    EXPECT_EQ(format->test(file.string(), 0, 1 << 20), TestOutcome::Passed);
  }
  EXPECT_EQ(CompressedEntryName("/x/DATA.TAR.GZ"), "DATA.TAR");
  EXPECT_EQ(CompressedEntryName("/x/plain"), "plain");
  EXPECT_EQ(CompressedEntryName("/x/.gz"), ".gz");
}

// A program stub in front of the archive: the archive is found behind it and
// read from there.
TEST(LibArchiveFormats, SelfExtractorsAreReadBehindTheirStub) {
  TempDir dir;
  WriteTree(dir.path());
  RunIn(dir.path(), "7z a -bd -y A.7Z README.TXT docs");
  // The stub holds a false signature whose start header does not check.
  const std::string stub = "MZ" + std::string(70000, '\x90') + std::string("7z\xBC\xAF\x27\x1C", 6) + "junk";
  struct Case {
    const char* what;
    std::string archive;
    ArchiveKind kind;
  } cases[] = {
      {"7z", ReadBytes(dir / "A.7Z"), ArchiveKind::SevenZip},
      {"rar 4", Rar4Stored(RarTree()), ArchiveKind::Rar},
      {"rar 5", Rar5Stored(RarTree()), ArchiveKind::Rar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sfx = dir / "SETUP.EXE";
    WriteBytes(sfx, stub + c.archive);
    const Detected d = DetectFile(sfx);
    ASSERT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.offset, stub.size());
    const auto listed = List(c.kind, sfx, d.offset);
    ASSERT_TRUE(listed.count("docs/HISTORY.TXT"));
    const fs::path out = dir / "OUT";
    ASSERT_TRUE(FindFormat(c.kind)->extract(sfx.string(), d.offset, "docs/HISTORY.TXT", out.string(), 1 << 20).ok());
    EXPECT_EQ(ReadBytes(out), Tree().at("docs/HISTORY.TXT"));
    fs::remove(out);
  }
  // The same program bytes without an archive behind them: a program.
  WriteBytes(dir / "PLAIN.EXE", stub);
  EXPECT_EQ(DetectFile(dir / "PLAIN.EXE").kind, ArchiveKind::Unrecognised);
}

TEST(LibArchiveFormats, FailuresAreToldApartAndLeaveNothing) {
  TempDir dir;
  WriteTree(dir.path());
  RunIn(dir.path(), "7z a -bd -y -mx=0 PLAIN.7Z README.TXT installation-guide.txt");
  RunIn(dir.path(), "7z a -bd -y -pSECRET LOCKED.7Z README.TXT");
  RunIn(dir.path(), "7z a -bd -y -pSECRET -mhe=on HIDDEN.7Z README.TXT");
  // One byte of the stored long file flipped: the CRC no longer matches.
  std::string flipped = ReadBytes(dir / "PLAIN.7Z");
  const std::size_t at = flipped.find(Tree().at("installation-guide.txt").substr(100, 40));
  ASSERT_NE(at, std::string::npos);
  flipped[at] ^= 0x20;
  WriteBytes(dir / "FLIPPED.7Z", flipped);
  std::vector<RarFile> locked = {{"SECRET.TXT", std::string(64, 'x'), 789049800, true}};
  WriteBytes(dir / "LOCKED.RAR", Rar5Stored(locked));
  std::vector<RarFile> split = {{"FIRST.TXT", "whole\r\n"}, {"SPLIT.TXT", std::string(300, 's'), 789049800, false, true}};
  WriteBytes(dir / "SPLIT4.RAR", Rar4Stored(split));
  WriteBytes(dir / "SPLIT5.RAR", Rar5Stored(split));

  const fs::path out = dir / "OUT";
  struct Case {
    const char* what;
    const char* file;
    ArchiveKind kind;
    const char* entry;
    std::uint64_t limit;
    ExtractFailure failure;
  } cases[] = {
      {"flipped byte", "FLIPPED.7Z", ArchiveKind::SevenZip, "installation-guide.txt", 1 << 20,
       ExtractFailure::Damaged},
      {"over the limit", "PLAIN.7Z", ArchiveKind::SevenZip, "installation-guide.txt", 6999,
       ExtractFailure::TooLarge},
      {"no such entry", "PLAIN.7Z", ArchiveKind::SevenZip, "installation-guide", 1 << 20, ExtractFailure::NotFound},
      {"encrypted 7z", "LOCKED.7Z", ArchiveKind::SevenZip, "README.TXT", 1 << 20, ExtractFailure::Encrypted},
      {"encrypted rar 5", "LOCKED.RAR", ArchiveKind::Rar, "SECRET.TXT", 1 << 20, ExtractFailure::Encrypted},
      {"rar 4 volume", "SPLIT4.RAR", ArchiveKind::Rar, "SPLIT.TXT", 1 << 20, ExtractFailure::MultiVolume},
      {"rar 5 volume", "SPLIT5.RAR", ArchiveKind::Rar, "SPLIT.TXT", 1 << 20, ExtractFailure::MultiVolume},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExtractResult x = FindFormat(c.kind)->extract((dir / c.file).string(), 0, c.entry, out.string(), c.limit);
    EXPECT_EQ(x.failure, c.failure) << ExtractFailureText(x.failure);
    EXPECT_FALSE(fs::exists(out)) << "nothing left behind";
    EXPECT_FALSE(ExtractFailureText(c.failure).empty());
  }
  EXPECT_EQ(FindFormat(ArchiveKind::SevenZip)->test((dir / "FLIPPED.7Z").string(), 0, 1 << 20), TestOutcome::Failed);
  EXPECT_EQ(FindFormat(ArchiveKind::SevenZip)->test((dir / "LOCKED.7Z").string(), 0, 1 << 20), TestOutcome::Failed);
  EXPECT_EQ(FindFormat(ArchiveKind::SevenZip)->test((dir / "PLAIN.7Z").string(), 0, 1 << 20), TestOutcome::Passed);
  // The whole file of a volume is there; the split one is not.
  const fs::path first = dir / "FIRST.OUT";
  ASSERT_TRUE(FindFormat(ArchiveKind::Rar)->extract((dir / "SPLIT5.RAR").string(), 0, "FIRST.TXT", first.string(), 1 << 20).ok());
  EXPECT_EQ(ReadBytes(first), "whole\r\n");
  EXPECT_EQ(FindFormat(ArchiveKind::Rar)->test((dir / "SPLIT4.RAR").string(), 0, 1 << 20), TestOutcome::Failed);
  // Headers encrypted too: nothing can be listed, and the walk says so.
  OpenedReader hidden = OpenArchiveReader(ArchiveKind::SevenZip, (dir / "HIDDEN.7Z").string(), 0);
  if (hidden) {
    ArchiveEntry e;
    EXPECT_EQ((*hidden)->Next(e), NextResult::Damaged);
  }
}

// A gzip whose trailer claims 1 KB but that inflates to 8 MB: extraction
// stops at the limit, not at the claim, and removes what it wrote.
TEST(LibArchiveFormats, ALyingSizeStopsAtTheLimit) {
  TempDir dir;
  RunIn(dir.path(), "yes MOSSLYNX | head -c 8388608 | gzip -c > BOMB.GZ");
  // Honest, it passes the test within a limit above its size, and fails
  // within one below it: the data are not read through past the limit.
  const FormatDescriptor* gz = FindFormat(ArchiveKind::Compressed);
  EXPECT_EQ(gz->test((dir / "BOMB.GZ").string(), 0, 16 << 20), TestOutcome::Passed);
  EXPECT_EQ(gz->test((dir / "BOMB.GZ").string(), 0, 1 << 20), TestOutcome::Failed);
  std::string bomb = ReadBytes(dir / "BOMB.GZ");
  bomb.replace(bomb.size() - 4, 4, Le32(1024));
  WriteBytes(dir / "BOMB.GZ", bomb);
  const auto listed = List(ArchiveKind::Compressed, dir / "BOMB.GZ", 0);
  ASSERT_TRUE(listed.count("BOMB"));
  EXPECT_EQ(listed.at("BOMB").origSize, 1024u) << "the listing shows the claim";
  const fs::path out = dir / "OUT";
  const ExtractResult x =
      FindFormat(ArchiveKind::Compressed)->extract((dir / "BOMB.GZ").string(), 0, "BOMB", out.string(), 1 << 20);
  EXPECT_EQ(x.failure, ExtractFailure::TooLarge);
  EXPECT_LE(x.written, 1u << 20);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(gz->test((dir / "BOMB.GZ").string(), 0, 16 << 20), TestOutcome::Failed)
      << "the trailer's size does not match";
}

}  // namespace
}  // namespace mx
