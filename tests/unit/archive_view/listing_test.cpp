// The listing cache and the listing: the line format with every macro, the
// mask, the totals, the page pause, and outside names shown harmlessly.
#include <gtest/gtest.h>

#include <algorithm>

#include "door/archive/listing_cache.h"
#include "door/viewers/compression_graph.h"
#include "unit/services/services_fixture.h"
#include "view_fixture.h"

namespace mx::test {
namespace {

TEST(ListingCacheFile, RecordsAreTheEntryBytesInOrderAndRewriteInPlace) {
  TempDir temp("cache");
  const fs::path dir = temp.path();
  const std::string path = (dir / kListingCacheName).string();
  {
    ListingCache cache;
    Ok(cache.Create(path));
    // More records than one write or read block, so block edges are crossed.
    const int count = 2500;
    for (int i = 1; i <= count; ++i) {
      ArchiveEntry e;
      e.name = "F" + std::to_string(i) + ".TXT";
      e.origSize = i;
      Ok(cache.Append(e));
    }
    EXPECT_EQ(cache.Count(), count);
    ArchiveEntry e;
    for (int n : {1, 1023, 1024, 1025, 2048, 2049, 2500}) {
      ASSERT_TRUE(Ok(cache.Read(n, e))) << n;
      EXPECT_EQ(e.origSize, n);
    }
    EXPECT_FALSE(Ok(cache.Read(0, e)));
    EXPECT_FALSE(Ok(cache.Read(count + 1, e)));

    // A rewrite is seen by the next read, whether or not its block is held.
    ASSERT_TRUE(Ok(cache.Read(1500, e)));
    e.other = EntryNote::Mark;
    ASSERT_TRUE(Ok(cache.Write(1500, e)));
    ASSERT_TRUE(Ok(cache.Write(10, e)));
    ArchiveEntry back;
    ASSERT_TRUE(Ok(cache.Read(1500, back)));
    EXPECT_EQ(back.other, EntryNote::Mark);
    ASSERT_TRUE(Ok(cache.Read(10, back)));
    EXPECT_EQ(back, e);
    EXPECT_FALSE(Ok(cache.Write(count + 1, e)));
    Ok(cache.Close());

    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), count * kArchiveEntrySize);
    ArchiveEntry third;
    third.name = "F3.TXT";
    third.origSize = 3;
    auto expected = third.Encode();
    EXPECT_EQ(bytes.substr(2 * kArchiveEntrySize, kArchiveEntrySize),
              std::string(expected.begin(), expected.end()));
  }
  fs::remove_all(dir);
}

// The whole names beside the records: written with them, read back in any
// order across the stretches between remembered offsets, and deleted with
// the cache.
TEST(ListingCacheFile, WholeNamesBesideTheRecords) {
  TempDir temp("names");
  const fs::path dir = temp.path();
  ListingCache cache;
  Ok(cache.Create((dir / kListingCacheName).string()));
  const int count = 3000;
  auto whole = [](int i) { return "folder" + std::to_string(i % 7) + "/" + std::string(i % 300, 'n') + std::to_string(i); };
  for (int i = 1; i <= count; ++i) {
    ArchiveEntry e;
    e.name = "F" + std::to_string(i);
    Ok(cache.Append(e, i == 5 ? std::string(kStoredNameMax + 1, 'x') : whole(i)));
  }
  for (int n : {1, 2, 64, 65, 66, 3000, 2999, 1, 700, 699, 701, 128, 129}) {
    EXPECT_EQ(Ok(cache.StoredName(n)), whole(n)) << n;
  }
  EXPECT_EQ(Ok(cache.StoredName(5)), "") << "a name longer than any reader gives is kept empty";
  EXPECT_EQ(Ok(cache.StoredName(0)), "");
  EXPECT_EQ(Ok(cache.StoredName(count + 1)), "");
  ArchiveEntry e;
  ASSERT_TRUE(Ok(cache.Read(2000, e)));
  EXPECT_EQ(e.name, "F2000");
  EXPECT_TRUE(fs::exists(dir / kNameStoreName));
  cache.CloseAndDelete();
  EXPECT_FALSE(fs::exists(dir / kNameStoreName));
  EXPECT_FALSE(fs::exists(dir / kListingCacheName));
}

// A name the 12-character column cuts, or one in a folder, is shown whole
// on a line beneath; a sysop format with #FULLNAME# places it instead.
TEST_F(ViewTest, WholeNamesBeneathTheCutLineOrWhereTheFormatSays) {
  ArchiveView& v = OpenZip(Named({"SHORT.TXT", "docs/installation-guide.txt"}));
  auto lines = io.ScreenLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4].substr(0, 17), "  1 SHORT.TXT    ");
  EXPECT_EQ(lines[5].substr(0, 17), "  2 installation ");
  EXPECT_EQ(lines[6], "    docs/installation-guide.txt");
  EXPECT_EQ(lines[8], "TOTAL   2         20         20 TEST.ZIP    ");

  prompts[8] = "#NUM# #FULLNAME#|";
  io.Clear();
  ASSERT_TRUE(Ok(v.ListArchive("*.TXT", false)));
  lines = io.ScreenLines();
  EXPECT_EQ(lines[4], "  1 SHORT.TXT|");
  EXPECT_EQ(lines[5], "  2 docs/installation-guide.txt|");
  EXPECT_EQ(lines[6], "----");
}

TEST_F(ViewTest, LineFormatFillsEveryMacro) {
  std::vector<ZipItem> items(3);
  items[0].name = "README.TXT";
  items[0].origSize = 1000;
  items[0].compSize = 250;
  items[0].method = 8;
  items[0].dosDate = (14 << 9) | (12 << 5) | 31;  // 1994-12-31
  items[0].dosTime = (23 << 11) | (5 << 5) | 9;   // 23:05:18
  items[0].crc = 0x0000BEEF;
  // Larger than the field: shown whole. Date field 0: an invalid date.
  items[1].name = "BIG.DAT";
  items[1].origSize = 123456789;
  items[1].compSize = 5;
  items[1].dosDate = 0;
  items[1].dosTime = (25 << 11);  // hour 25 wraps into the day
  // Stored, empty: "Invalid".
  items[2].name = "EMPTY";
  items[2].origSize = 0;
  items[2].compSize = 0;
  OpenZip(items);

  auto lines = io.ScreenLines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "HEADER ONE");
  EXPECT_EQ(lines[3], "HEADER TWO");
  EXPECT_EQ(lines[4], "  1 README.TXT       1000      250  75 12/31/94 23:05 Deflate          0000BEEF");
  EXPECT_EQ(lines[5], "  2 BIG.DAT      123456789        5 100   /  /   01:00 Stored           1234ABCD");
  EXPECT_EQ(lines[6], "  3 EMPTY               0 n/a        0 01/02/95 12:30 Stored   Invalid 1234ABCD");
  EXPECT_EQ(lines[7], "----");
  EXPECT_EQ(lines[8], "TOTAL   3  123457789        255 TEST.ZIP    ");
}

TEST_F(ViewTest, SizesOf2GbAndMoreAreShownUnsignedAndTotalsDoNotWrap) {
  std::vector<ZipItem> items(3);
  items[0].name = "HUGE1.DAT";
  items[0].origSize = 0xFFFFFFFFu;
  items[1].name = "HUGE2.DAT";
  items[1].origSize = 0x80000000u;
  items[2].name = "HUGE3.DAT";
  items[2].origSize = 0xFFFFFFF0u;
  OpenZip(items);
  auto lines = io.ScreenLines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[4].substr(0, 28), "  1 HUGE1.DAT    4294967295 ");
  EXPECT_EQ(lines[5].substr(0, 28), "  2 HUGE2.DAT    2147483648 ");
  EXPECT_EQ(lines[6].substr(0, 28), "  3 HUGE3.DAT    4294967280 ");
  EXPECT_EQ(lines[8], "TOTAL   3 10737418223         30 TEST.ZIP    ");
  // The cache keeps them as they are.
  ArchiveEntry e;
  ASSERT_EQ(Ok(view->LookUpName("HUGE1.DAT", e)), 1);
  EXPECT_EQ(e.origSize, 0xFFFFFFFFu);
}

TEST_F(ViewTest, MaskShowsMatchesCountsAllAndTotalsMatchesOnly) {
  std::vector<ZipItem> items;
  for (int i = 0; i < 10; ++i) {
    ZipItem it;
    it.name = (i == 3 || i == 7) ? "NOTE" + std::to_string(i) + ".TXT" : "PROG" + std::to_string(i) + ".EXE";
    it.origSize = 100 + static_cast<std::uint32_t>(i);
    it.compSize = 50;
    items.push_back(it);
  }
  ArchiveView& v = OpenZip(items);
  io.Clear();
  ASSERT_TRUE(Ok(v.ListArchive("*.TXT", true)));
  auto lines = io.ScreenLines();
  std::vector<std::string> shown;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(shown),
               [](const std::string& l) { return l.find(".TXT") != std::string::npos && l[0] == ' '; });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].substr(0, 17), "  4 NOTE3.TXT    ");
  EXPECT_EQ(shown[1].substr(0, 17), "  8 NOTE7.TXT    ");
  // The footer counts the two lines it sums, not the ten entries examined.
  EXPECT_EQ(lines.back(), "TOTAL   2        210        100 TEST.ZIP    ");
  EXPECT_EQ(io.pressEnters, 1);
  EXPECT_EQ(v.EntryCount(), 10);

  // "M" lists the marked entries only.
  Ok(v.SetOther("PROG5.EXE", EntryNote::Mark));
  io.Clear();
  ASSERT_TRUE(Ok(v.ListArchive("M", false)));
  std::string screen = io.Screen();
  EXPECT_NE(screen.find("PROG5.EXE"), std::string::npos);
  EXPECT_EQ(screen.find("PROG4.EXE"), std::string::npos);
  EXPECT_EQ(io.pressEnters, 0);  // no wait asked for
}

TEST_F(ViewTest, StopAtThePagePauseStillCachesEverything) {
  std::vector<std::string> names;
  for (int i = 1; i <= 30; ++i) names.push_back("F" + std::to_string(i) + ".TXT");
  WriteFileBytes(files / "T.ZIP", ZipBytes(Named(names)));
  io.pageLength = 10;  // the heading's three rows and seven entries
  io.pauseKeys = {'S'};
  ArchiveView& v = Open("T.ZIP", false);
  ASSERT_TRUE(Ok(v.ListArchive("", false)));
  std::string screen = io.Screen();
  EXPECT_NE(screen.find("  7 F7.TXT"), std::string::npos);
  EXPECT_EQ(screen.find("  8 F8.TXT"), std::string::npos);
  EXPECT_EQ(io.ScreenLines().back(), "TOTAL   7         70         70 T.ZIP       ");
  EXPECT_EQ(v.EntryCount(), 30);
  ArchiveEntry e;
  ASSERT_TRUE(Ok(v.FindEntry("30", e)));
  EXPECT_EQ(e.name, "F30.TXT");

  // N at a pause runs to the end without pausing again.
  io.Clear();
  io.pageLength = 10;
  io.pauses = 0;
  io.pauseKeys = {'N'};
  ASSERT_TRUE(Ok(v.ListArchive("", false)));
  EXPECT_EQ(io.pauses, 1);
  EXPECT_EQ(io.ScreenLines().back(), "TOTAL  30        300        300 T.ZIP       ");
}

TEST_F(ViewTest, MissingFileAndNonArchive) {
  ArchiveView& v = Open("NOSUCH.ZIP", false);
  EXPECT_FALSE(Ok(v.ListArchive("*.*", false)));
  EXPECT_EQ(io.errors, std::vector<std::string>{"File not found"});

  io.Clear();
  WriteFileBytes(files / "README.TXT", "just some text\r\n");
  v.SetTargetFile((files / "README.TXT").string());
  EXPECT_FALSE(Ok(v.ListArchive("*.*", false)));
  EXPECT_TRUE(io.events.empty());
  EXPECT_FALSE(v.CacheBuilt());
}

// What must end the visit comes back as an error with the status text the
// door ends with; a cache that cannot be written, as a fault of the cache's
// own code, where it was found.
TEST_F(ViewTest, ErrorsThatEndTheVisitComeBackWithTheirTexts) {
  // An ARC self-extractor whose archive lacks its first mark.
  std::string sea = "\x1A" "SEA, Inc.";
  sea.resize(99, ' ');
  WriteFileBytes(files / "BAD.ARC", sea + "X no mark here");
  Result<bool> listed = Open("BAD.ARC", false).ListArchive("*.*", false);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().message(), "Invalid ARC file");
  EXPECT_FALSE(listed.error().fault());

  // The archive gone when the cache is to be built again.
  ArchiveView& v = OpenZip(Named({"A.TXT"}));
  fs::remove(files / "TEST.ZIP");
  const Result<void> reread = v.Reread();
  ASSERT_FALSE(reread);
  EXPECT_EQ(reread.error().message(), "Unable to reread archive");
  EXPECT_EQ(io.errors.back(), "File not found");

  // A work directory the cache cannot be made in.
  WriteFileBytes(files / "TEST.ZIP", ZipBytes(Named({"A.TXT"})));
  fs::remove_all(work);
  listed = Open("TEST.ZIP", false).ListArchive("*.*", false);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().fault(), FaultCode::WriteError);
  EXPECT_EQ(listed.error().message(), "cannot create " + (work / kListingCacheName).string());
  EXPECT_TRUE(std::string_view(listed.error().where().file_name()).ends_with("listing_cache.cpp"));
}

// An entry name is outside text: it may hold terminal control bytes, the
// door's @-codes or the listing's own macros. The caller gets its bytes as
// plain characters and nothing else.
TEST_F(ViewTest, HostileNamesAreShownAsPlainCharacters) {
  const std::vector<std::string> names = {"\x1b[2J\x1b]0;X", "@0C@@C@.TXT", "#CRC##NUM#", "A\rB\nC\a.TXT",
                                          "@N@"};
  OpenZip(Named(names));
  for (const auto& e : io.events) {
    EXPECT_EQ(e.text.find('\x1b'), std::string::npos) << "ESC reached the caller";
    EXPECT_EQ(e.text.find('\r'), std::string::npos);
    EXPECT_EQ(e.text.find('\a'), std::string::npos);
  }
  // No name ever went through DoorWrite, where "@..@" would act.
  std::string written = io.Written();
  EXPECT_EQ(written.find("@C@"), std::string::npos);
  EXPECT_EQ(written.find("@0C@@"), std::string::npos);
  auto lines = io.ScreenLines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[4].substr(0, 17), "  1 ?[2J?]0;X    ");
  EXPECT_EQ(lines[5].substr(0, 17), "  2 @0C@@C@.TXT  ");
  // The name's "#CRC#" and "#NUM#" stay as they are; the line's own macros
  // are filled.
  EXPECT_EQ(lines[6].substr(0, 17), "  3 #CRC##NUM#   ");
  EXPECT_EQ(lines[6].substr(lines[6].size() - 8), "1234ABCD");
  EXPECT_EQ(lines[7].substr(0, 17), "  4 A?B?C?.TXT   ");
  EXPECT_EQ(lines[8].substr(0, 17), "  5 @N@          ");
}

TEST_F(ViewTest, GraphDataScalesToTheLargestEntry) {
  std::vector<ZipItem> items(3);
  items[0].name = "HALF.TXT";
  items[0].origSize = 500;
  items[0].compSize = 250;
  items[1].name = "FULL.DAT";  // largest, but outside the mask
  items[1].origSize = 1000;
  items[1].compSize = 1000;
  items[2].name = "\x1b@C@@0C@.TXT";  // would clear the screen and recolour
  items[2].origSize = 1;
  items[2].compSize = 1;
  ArchiveView& v = OpenZip(items);
  Ok(WriteGraphData(v, "*.TXT"));
  const std::string text = ReadFileBytes(work / kGraphFileName);
  const std::string light(1, '\xB0'), dark(1, '\xB2');
  auto bar = [&](int full) {
    std::string b;
    for (int i = 0; i < 70; ++i) b += i < full ? dark : light;
    return b;
  };
  const std::string expected = "\r\nName: HALF.TXT\r\n| Compress : " + bar(18) + "\r\n| Original : " + bar(35) +
                               "\r\n" "\r\nName: ??C@?0C@.TXT\r\n| Compress : " + bar(0) + "\r\n| Original : " + bar(0) +
                               "\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(ViewTest, CleanupDeletesExtractedFilesAndTheCache) {
  ArchiveView& v = OpenZip(Named({"A.TXT"}));
  ASSERT_TRUE(fs::exists(work / kListingCacheName));
  WriteFileBytes(work / "A.TXT", "x");
  WriteFileBytes(work / "KEEP.ME", "x");
  v.AddExtractedFile("A.TXT");
  v.AddExtractedFile("A.TXT");
  EXPECT_EQ(v.ExtractedFiles().Count(), 1u);
  v.Cleanup();
  EXPECT_FALSE(fs::exists(work / "A.TXT"));
  EXPECT_FALSE(fs::exists(work / kListingCacheName));
  EXPECT_TRUE(fs::exists(work / "KEEP.ME"));
  EXPECT_FALSE(v.CacheBuilt());
  EXPECT_TRUE(v.ExtractedFiles().Empty());

  // What an archiver left beside (a folder, a link to a file outside) goes
  // too; the link's target survives.
  fs::create_directories(work / "SUB" / "DEEP");
  WriteFileBytes(work / "SUB" / "DEEP" / "F", "x");
  WriteFileBytes(files / "OUTSIDE", "keep");
  fs::create_symlink(files / "OUTSIDE", work / "LINK");
  fs::create_directory_symlink(files, work / "DIRLINK");
  EmptyWorkDir(work.string());
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(ReadFileBytes(files / "OUTSIDE"), "keep");
  EXPECT_TRUE(fs::exists(files / "TEST.ZIP"));
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// The same through the door's real output: what reaches the caller's line
// and the sysop's screen.
TEST(HostileNamesOnTheLine, ReachTheCallerAndTheSysopAsPlainText) {
  ServicesRig rig;
  TempDir temp("line");
  const fs::path dir = temp.path();
  WriteFileBytes(dir / "H.ZIP", ZipBytes(Named({"\x1b[2J\x1b[H", "@0C@@C@.TXT"})));
  ArchiveViewSettings s;
  s.workDir = dir.string();
  s.prompt = TestPrompt;
  {
    ArchiveView view(*rig.io, s);
    view.SetTargetFile((dir / "H.ZIP").string());
    ASSERT_TRUE(Ok(view.ListArchive("*.*", false)));
  }
  const std::string sent = rig.Sent();
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[H"), std::string::npos);
  EXPECT_EQ(sent.find('\f'), std::string::npos);  // what "@C@" would send
  EXPECT_NE(sent.find("  1 ?[2J?[H    "), std::string::npos);
  EXPECT_NE(sent.find("  2 @0C@@C@.TXT  "), std::string::npos);
  bool shownLocally = false;
  for (int row = 1; row <= rig.screen().Rows(); ++row) {
    if (rig.LocalRow(row).rfind("  2 @0C@@C@.TXT", 0) == 0) shownLocally = true;
  }
  EXPECT_TRUE(shownLocally);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mx::test
