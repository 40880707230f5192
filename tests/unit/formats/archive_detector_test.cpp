#include "door/formats/archive_detector.h"

#include <gtest/gtest.h>

#include "base_test_support.h"
#include "platform/crc.h"

namespace mx {
namespace {

using namespace testing_base;

struct Detected {
  bool opened = false;
  ArchiveKind kind = ArchiveKind::Unrecognised;
  unsigned offset = 0;
};

Detected DetectFile(const std::string& path) {
  Detected d;
  auto det = ArchiveDetector::Open(path);
  if (!det) return d;
  d.opened = true;
  d.kind = det->Detect().value();
  d.offset = det->StartOffset();
  return d;
}

const std::string kZipSig("PK\x03\x04", 4);
const std::string kEsc("\x1B[", 2);

// An ARJ header frame: id, size, body, CRC-32 of the body.
std::string ArjHeader(const std::string& body) {
  return std::string("\x60\xEA", 2) + Le16(static_cast<unsigned>(body.size())) + body +
         Le32(Crc32(body.data(), body.size()));
}

std::string Padded(std::string s, std::size_t size, char fill = 'x') {
  s.resize(size, fill);
  return s;
}

TEST(ArchiveDetector, FirstBytesAndExtensionRules) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    ArchiveKind kind;
    unsigned offset;
  } cases[] = {
      {"empty file", "E.TXT", "", ArchiveKind::Text, 0},
      {"zip", "A.ZIP", kZipSig + "rest", ArchiveKind::Zip, 0},
      {"zip named by no extension", "archive", kZipSig, ArchiveKind::Zip, 0},
      {"zip signature cut short", "A.ZIP", "PK\x03", ArchiveKind::Text, 0},
      {"zip named EXE without PKWARE", "A.EXE", kZipSig + "rest", ArchiveKind::Unrecognised, 0},
      {"exe naming no archiver", "A.EXE", "MZ plain text", ArchiveKind::Unrecognised, 0},
      {"zip named GIF", "A.GIF", kZipSig, ArchiveKind::Gif, 0},
      {"empty gif, lower case", "pic.gif", "", ArchiveKind::Gif, 0},
      {"arj", "A.ARJ", "\x60\xEA" "abc", ArchiveKind::Arj, 0},
      {"arc", "A.ARC", "\x1A\x02NAME", ArchiveKind::Arc, 0},
      {"pak", "A.PAK", "\x1A\x02NAME", ArchiveKind::Pak, 0},
      {"sdn, lower case", "a.sdn", "\x1A\x0A", ArchiveKind::Pak, 0},
      {"arc self-extractor", "A.COM", "\x1A\x02 SEA, Inc. stub", ArchiveKind::Arc, 99},
      {"pak keeps offset 0", "A.PAK", "\x1A\x02 SEA, Inc. stub", ArchiveKind::Pak, 0},
      {"uc2", "A.UC2", "UC2\x1A", ArchiveKind::Uc2, 0},
      {"lzh method text inside head", "A.LZH", "\x25\x9C-lh5-", ArchiveKind::Lzh, 0},
      {"-lh wins over ansi", "A.TXT", kEsc + "0m -lh", ArchiveKind::Lzh, 0},
      {"-lh beyond the head", "A.TXT", Padded("", 100) + "-lh5-", ArchiveKind::Text, 0},
      {"ansi", "A.ANS", "hello " + kEsc + "1;33m", ArchiveKind::AnsiText, 0},
      {"ansi beyond the head", "A.ANS", Padded("", 99) + kEsc, ArchiveKind::Text, 0},
      {"colour code at start", "A.TXT", "@0F@Hello", ArchiveKind::ColourText, 0},
      {"colour code, lower hex", "A.TXT", "Hi @1e@there", ArchiveKind::ColourText, 0},
      {"first at-sign then blank", "A.TXT", "mail me @ home @0F@", ArchiveKind::Text, 0},
      {"first at-sign then letter", "A.TXT", "@X1@", ArchiveKind::Text, 0},
      {"second char not hex", "A.TXT", "@1G@", ArchiveKind::Text, 0},
      {"code cut by the end of file", "A.TXT", "abc@0F", ArchiveKind::Text, 0},
      {"byte 150", "A.TXT", "text \x96 more", ArchiveKind::Unrecognised, 0},
      {"byte 127", "A.TXT", "\x7F", ArchiveKind::Unrecognised, 0},
      {"byte 174", "A.TXT", "\xAE", ArchiveKind::Unrecognised, 0},
      {"byte 150 beyond the head", "A.TXT", Padded("", 100) + "\x96", ArchiveKind::Text, 0},
      {"control and high bytes", "A.TXT", std::string("\x00\x01\x1B\x7E\xAF\xDB\xFF", 7), ArchiveKind::Text, 0},
      {"dot only in the folder", "dir.exe/../plain", "", ArchiveKind::Text, 0},
      {"longer extension is not EXE", "A.EXEC", kZipSig, ArchiveKind::Zip, 0},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    std::filesystem::create_directories(std::filesystem::path(dir / c.name).parent_path());
    const std::string path = dir / c.name;
    WriteBytes(path, c.bytes);
    const Detected d = DetectFile(path);
    ASSERT_TRUE(d.opened) << c.what;
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.offset, c.offset) << c.what;
    std::filesystem::remove(path);
  }
}

TEST(ArchiveDetector, RefusesWhatCannotBeOpened) {
  test::TempDir dir;
  EXPECT_FALSE(ArchiveDetector::Open(dir / "MISSING.ZIP").has_value());
  EXPECT_FALSE(ArchiveDetector::Open(dir.path().string()).has_value());  // a directory
}

TEST(ArchiveDetector, SelfExtractorStubs) {
  const std::string pk = Stub(512, 30, "PKSFX (R) Copr. 1989-1993 PKWARE Inc.");
  const std::string rj = Stub(512, 28, "RJSX");
  const std::string lha = Stub(1024, 36, "LHA's SFX 2.13S");
  const std::string arj = ArjHeader(std::string(30, '\x1E') + "NAME\0\0");
  std::string bigBadArj = std::string("\x60\xEA", 2) + Le16(3000) + std::string(3000, 'a') + "CRC!";

  struct Case {
    const char* what;
    std::string bytes;
    ArchiveKind kind;
    unsigned offset;
  } cases[] = {
      {"pkware stub", pk + kZipSig + "data", ArchiveKind::Zip, 512},
      {"pkware stub, no local header", pk + "data", ArchiveKind::Unrecognised, 0},
      {"pkware stub, signature ends at the search limit", Padded(pk, 39996, '\0') + kZipSig,
       ArchiveKind::Zip, 39996},
      {"pkware stub, signature past the search limit", Padded(pk, 39997, '\0') + kZipSig,
       ArchiveKind::Unrecognised, 0},
      {"pkware named, only an arj inside", pk + "RJSX" + arj, ArchiveKind::Unrecognised, 0},
      {"rjsx stub", rj + arj, ArchiveKind::Arj, 512},
      {"rjsx stub, decoy with size 3000 first", Padded(rj, 100, '\0') + bigBadArj + arj, ArchiveKind::Arj,
       100 + static_cast<unsigned>(bigBadArj.size())},
      {"rjsx stub, decoy with a wrong CRC first",
       Padded(rj, 200, '\0') + std::string("\x60\xEA\x02\x00zzBADC", 10) + arj, ArchiveKind::Arj, 210},
      {"rjsx stub, header CRC past the end", rj + arj.substr(0, arj.size() - 1), ArchiveKind::Unrecognised, 0},
      {"rjsx stub, no header", rj + "data", ArchiveKind::Unrecognised, 0},
      {"lha stub", lha + "\x25\x9C-lh5-" + "rest", ArchiveKind::Lzh, 1024},
      {"lharc stub", Stub(600, 40, "LHarc's SFX") + "\x20\x01-lh1-", ArchiveKind::Lzh, 600},
      {"lha stub, no method text", lha + "rest", ArchiveKind::Unrecognised, 0},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    for (const char* name : {"SFX.EXE", "sfx.exe"}) {
      WriteBytes(dir / name, c.bytes);
      const Detected d = DetectFile(dir / name);
      ASSERT_TRUE(d.opened) << c.what;
      EXPECT_EQ(d.kind, c.kind) << c.what << " as " << name;
      EXPECT_EQ(d.offset, c.offset) << c.what << " as " << name;
    }
  }
}

TEST(ArchiveDetector, RealArjArchiveBehindAStub) {
  RequireTool("arj", "arj");
  test::TempDir dir;
  WriteBytes(dir / "NOTE.TXT", "some text for the archive\n");
  Shell("cd " + ShellQuote(dir.path().string()) + " && arj a -y -2d NOTE.ARJ NOTE.TXT >/dev/null");
  WriteBytes(dir / "NOTE.EXE", Stub(512, 28, "RJSX") + ReadBytes(dir / "NOTE.ARJ"));
  EXPECT_EQ(DetectFile(dir / "NOTE.ARJ").kind, ArchiveKind::Arj);
  const Detected d = DetectFile(dir / "NOTE.EXE");
  EXPECT_EQ(d.kind, ArchiveKind::Arj);
  EXPECT_EQ(d.offset, 512u);
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// The picture rule the detector and the direct view share: exactly "GIF"
// after the name's last dot, any case.
TEST(IsGifName, OnlyTheWholeExtension) {
  const struct {
    const char* path;
    bool gif;
  } cases[] = {
      {"A.GIF", true},          {"/area/pic.gif", true}, {"NOTES.GIFT", false},
      {"GIF", false},           {"X.GI", false},         {"/pics.gif/NOTES", false},
      {"archive.GIF.ZIP", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGifName(c.path), c.gif) << c.path;
}

}  // namespace
}  // namespace mx
