// The formats the door reads itself, through the real door on its pty: a
// .tar.gz opened inside a ZIP and left again, the integrity test of a 7z
// with one byte flipped, and bombs refused with nothing left behind.
#include <gtest/gtest.h>

#include "download_visit.h"
#include "support/le_bytes.h"

namespace mx::test {
namespace {

using TodayFormats = DownloadVisit;

// The work directory holds nothing but the listing cache and its names.
bool OnlyTheCache(const fs::path& work) {
  for (auto& e : fs::directory_iterator(work)) {
    const std::string n = e.path().filename().string();
    if (n != "MOSSLYNX.TMP" && n != "MOSSLYNX.NAM") return false;
  }
  return true;
}

TEST_F(TodayFormats, OpensATarGzInsideAZipAndReturns) {
  RequireTool("bsdtar", "libarchive-tools");
  const fs::path src = node.path() / "inner";
  fs::create_directories(src / "docs");
  WriteFile(src / "docs" / "inner-notes.txt", "Notes packed twice.\r\n");
  Sh(src, "bsdtar -czf ../INNER.TAR.GZ docs");
  Make("OUTER.ZIP", {{"INNER.TAR.GZ", ReadFile(node.path() / "INNER.TAR.GZ")}, {"OUTER.TXT", "outside\r\n"}},
       "zip -q -X \"$A\"");
  Start("OUTER.ZIP");
  PastFirstListing();
  Answer("A INNER.TAR.GZ\r", kWaitAtEnd);
  EXPECT_NE(Seen().find("docs/inner-notes.txt"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);
  Answer("R DOCS/INNER-NOTES.TXT\r", "EOF");
  EXPECT_NE(Seen().find("Notes packed twice."), std::string::npos) << Seen();
  Answer("S", kMenuPrompt);
  Answer("P\r", kWaitAtEnd);
  EXPECT_NE(Seen().find("OUTER.TXT"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);
  QuitNormally();
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(TodayFormats, IntegrityTestOfA7zWithOneByteFlipped) {
  const std::string text = std::string(4000, 'q') + "the part that gets flipped" + std::string(4000, 'r');
  Make("GOOD.7Z", {{"DATA.TXT", text}}, "7z a -bd -bso0 -mx=0 \"$A\"");
  std::string bytes = ReadFile(area / "GOOD.7Z");
  const std::size_t at = bytes.find("gets flipped");
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x01;
  WriteFile(area / "BAD.7Z", bytes);

  Start("GOOD.7Z");
  PastFirstListing();
  Answer("I\r", "The integrity test found no errors.");
  QuitNormally();

  StartAgain("BAD.7Z");
  PastFirstListing();
  Answer("I\r", "The integrity test found errors in this archive!");
  QuitNormally();
}

// A tar header claiming `size` bytes for HUGE.BIN (base-256 size field, as
// tar writes sizes beyond 8 GB), a little data, the end blocks.
std::string TarClaiming(std::uint64_t size) {
  std::string h(512, '\0');
  const auto put = [&h](std::size_t at, std::string_view text) { std::copy(text.begin(), text.end(), h.begin() + at); };
  put(0, "HUGE.BIN");
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  h[124] = static_cast<char>(0x80);
  for (int i = 0; i < 8; ++i) h[static_cast<std::size_t>(135 - i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  put(136, "05762634506");  // 1995-01-02
  h[156] = '0';
  put(257, std::string_view("ustar\0" "00", 8));
  put(148, "        ");
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, std::string_view(field, 7));  // six digits and a NUL
  return h + std::string(4096, 'x') + std::string(1024, '\0');
}

TEST_F(TodayFormats, BombsAreRefusedAndLeaveTheWorkDirectoryEmpty) {
  // The door may write one entry of 1 MB at most.
  home.Write("MXLIMITS.TXT", "MaxExtractSize = 1M\n");
  // A gzip whose trailer claims 1 KB and that inflates to 1 GB.
  Sh(area, "yes MOSSLYNX | head -c 1073741824 | gzip -1 > LIAR.GZ");
  std::string liar = ReadFile(area / "LIAR.GZ");
  liar.replace(liar.size() - 4, 4, Le32(1024));
  WriteFile(area / "LIAR.GZ", liar);
  // A .tar.gz whose header claims 1 TB.
  WriteFile(node.path() / "HUGE.TAR", TarClaiming(std::uint64_t{1} << 40));
  Sh(node.path(), "gzip -c HUGE.TAR > " + ShellQuote((area / "HUGE.TAR.GZ").string()));

  bool first = true;
  for (const auto& [archive, entry] : {std::pair{"LIAR.GZ", "LIAR"}, std::pair{"HUGE.TAR.GZ", "HUGE.BIN"}}) {
    SCOPED_TRACE(archive);
    if (first) {
      Start(archive);
    } else {
      StartAgain(archive);
    }
    first = false;
    PastFirstListing();
    Answer(std::string("R ") + entry + "\r", "This file is too large to extract here.");
    ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
    EXPECT_TRUE(OnlyTheCache(workDir));
    QuitNormally();
    EXPECT_TRUE(WorkDirGone());
  }
}

}  // namespace
}  // namespace mx::test
