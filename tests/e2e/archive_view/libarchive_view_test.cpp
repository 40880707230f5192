// The archive view on the formats the door reads in-process (7z, RAR, tar,
// compressed files): extraction by whole name without any archiver line,
// the limits that refuse an entry before or while it is written, packing
// marked entries with the ZIP line, and the sysop's add and delete.
#include <gtest/gtest.h>

#include "real_archivers.h"
#include "support/rar_writer.h"

namespace mx::test {
namespace {

const std::string kLong = std::string(7000, 'L') + "end of the long one\r\n";
const std::string kDeep = "deep in a folder\r\n";

class InProcess : public RealArchivers {
 protected:
  void Limits(const std::string& text) {
    config.doorDir = root.string() + "/";
    WriteFileBytes(root / "MXLIMITS.TXT", text);
  }
  // The work directory holds only the listing cache.
  void ExpectWorkDirClean() { EXPECT_EQ(WorkFiles(), CacheFiles()); }
};

TEST_F(InProcess, ExtractsWholeNamesOf7zAndRarWithoutAnyLine) {
  Make("T.7Z", {{"installation-guide.txt", kLong}, {"README.TXT", "short\r\n"}}, "7z a -bd -y \"$A\" >/dev/null");
  fs::create_directories(root / "src" / "docs");
  WriteFileBytes(files / "T.RAR", Rar5Stored({{"docs/deep/HISTORY.TXT", kDeep}, {"installation-guide.txt", kLong}}));
  config.archiverCommands = {};  // no line is needed
  for (const char* archive : {"T.7Z", "T.RAR"}) {
    SCOPED_TRACE(archive);
    ArchiveView& v = Open(archive);
    io.Clear();
    const auto out = Ok(ExtractOne(v, "installation-guide.txt"));
    ASSERT_TRUE(out);
    EXPECT_EQ(ReadFileBytes(*out), kLong);
    EXPECT_TRUE(io.errors.empty());
    EXPECT_NE(io.Screen().find("P4"), std::string::npos);
    EXPECT_TRUE(lines.empty()) << "no archiver ran";
    v.Cleanup();
    EmptyWorkDir(work.string());
  }
  ArchiveView& v = Open("T.RAR");
  const auto deep = Ok(ExtractOne(v, "DOCS\\DEEP\\HISTORY.TXT"));
  ASSERT_TRUE(deep);
  EXPECT_EQ(ReadFileBytes(*deep), kDeep);
}

TEST_F(InProcess, LimitsRefuseBeforeAndWhileWritingAndLeaveNothing) {
  Make("T.7Z", {{"BIG.TXT", kLong}, {"SMALL.TXT", "small\r\n"}}, "7z a -bd -y \"$A\" >/dev/null");
  Make("T.ZIP", {{"BIG.TXT", kLong}}, "zip -q -X \"$A\"");
  // A gzip whose trailer claims 1 KB that inflates to 4 MB.
  Sh(files, "yes MOSSLYNX | head -c 4194304 | gzip -c > LIAR.GZ");
  std::string liar = ReadFileBytes(files / "LIAR.GZ");
  liar.replace(liar.size() - 4, 4, std::string("\x00\x04\x00\x00", 4));
  WriteFileBytes(files / "LIAR.GZ", liar);
  Limits("MaxExtractSize = 4K\nKeepFree = 0\n");

  struct Case {
    const char* archive;
    const char* entry;
  } refused[] = {{"T.7Z", "BIG.TXT"}, {"T.ZIP", "BIG.TXT"}, {"LIAR.GZ", "LIAR"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.archive);
    ArchiveView& v = Open(c.archive);
    io.Clear();
    lines.clear();
    EXPECT_FALSE(Ok(ExtractOne(v, c.entry)));
    EXPECT_EQ(io.errors, std::vector<std::string>{"This file is too large to extract here."});
    ExpectWorkDirClean();
    if (std::string(c.archive) != "LIAR.GZ") {
      EXPECT_TRUE(lines.empty()) << "refused by its declared size before anything ran";
    }
  }
  ArchiveView& v = Open("T.7Z");
  EXPECT_TRUE(Ok(ExtractOne(v, "SMALL.TXT"))) << "within the limit";

  // Free space less the reserve counts too: a reserve larger than any disk.
  Limits("KeepFree = 1000000G\n");
  ArchiveView& w = Open("T.7Z");
  io.Clear();
  EXPECT_FALSE(Ok(ExtractOne(w, "SMALL.TXT")));
  EXPECT_EQ(io.errors, std::vector<std::string>{"This file is too large to extract here."});
}

TEST_F(InProcess, MarkedEntriesOfA7zArePackedWithTheZipLine) {
  Make("T.7Z", {{"A.TXT", "aaa\r\n"}, {"B.TXT", "bbb\r\n"}, {"C.TXT", "ccc\r\n"}}, "7z a -bd -y \"$A\" >/dev/null");
  ArchiveView& v = Open("T.7Z");
  Ok(v.SetOther("A.TXT", EntryNote::Mark));
  Ok(v.SetOther("C.TXT", EntryNote::Mark));
  ASSERT_TRUE(Ok(PackMarked(v, "OUT.ZIP")));
  const std::string listing = Sh(work, "unzip -Z1 OUT.ZIP");
  EXPECT_EQ(listing, "A.TXT\nC.TXT\n");
}

TEST_F(InProcess, AddAndDeleteAreRefusedOnReadOnlyFormats) {
  Make("T.7Z", {{"A.TXT", "aaa\r\n"}}, "7z a -bd -y \"$A\" >/dev/null");
  WriteFile(root / "NEW.TXT", "new\n");
  ArchiveView& v = Open("T.7Z");
  io.Clear();
  lines.clear();
  Ok(AddToArchive(v, (root / "NEW.TXT").string()));
  Ok(DeleteFromArchive(v, "A.TXT"));
  EXPECT_EQ(io.errors, (std::vector<std::string>{"Sorry, adding files is not available for this archive type.",
                                                 "Sorry, deleting files is not available for this archive type."}));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(io.keys.empty() && io.lines.empty());
}

}  // namespace
}  // namespace mx::test
