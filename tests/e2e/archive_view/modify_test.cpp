// Adding (Y), deleting (Z), packing the marked files and nested archives
// with the real archivers, the listing rebuilt from the changed archive.
#include <gtest/gtest.h>

#include "real_archivers.h"

namespace mx::test {
namespace {

const std::map<std::string, std::string> kThree = {
    {"A.TXT", "first\n"}, {"B.TXT", "second\n"}, {"C.TXT", "third\n"}};

struct Kind {
  const char* ext;
  const char* make;
};
const Kind kWritable[] = {
    {"ZIP", "zip -q -X \"$A\""},
    {"ARJ", "arj a -y -2d \"$A\" >/dev/null"},
    {"LZH", "jlha a \"$A\" >/dev/null"},
};

std::vector<std::string> Names(ArchiveView& v) {
  std::vector<std::string> out;
  v.ForEachEntry([&](std::int32_t, const ArchiveEntry& e) {
    out.push_back(e.name);
    return true;
  });
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(RealArchivers, DeleteAsksForEachNameAndRereads) {
  for (const Kind& k : kWritable) {
    SCOPED_TRACE(k.ext);
    const std::string archive = std::string("D.") + k.ext;
    Make(archive, kThree, k.make);
    ArchiveView& v = Open(archive);
    v.SetOther("C.TXT", EntryNote::Mark);
    log.clear();
    io.Clear();
    io.keys = {'Y', 'N'};
    DeleteFromArchive(v, "B.TXT C.TXT");
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A.TXT", "C.TXT"}));
    EXPECT_EQ(log, std::vector<std::string>{"Deleted file B.TXT from archive"});
    const std::string screen = io.Screen();
    EXPECT_NE(screen.find("P51 B.TXT"), std::string::npos);
    EXPECT_NE(screen.find("P51 C.TXT"), std::string::npos);
    EXPECT_NE(screen.find("P52"), std::string::npos);
    // The listing was rebuilt: notes are gone, the sysop waited at its end.
    ArchiveEntry c;
    ASSERT_TRUE(v.FindEntry("C.TXT", c));
    EXPECT_EQ(c.other, EntryNote::None);
    EXPECT_EQ(io.pressEnters, 1);

    // Q ends the questions; what was confirmed before it is deleted.
    io.keys = {'Y', 'Q'};
    DeleteFromArchive(v, "*.TXT");
    EXPECT_EQ(Names(v), std::vector<std::string>{"C.TXT"});
  }
}

TEST_F(RealArchivers, DeleteNeverHandsAPatternToTheArchiver) {
  // An entry literally named like a pattern: in a list file the archiver
  // would delete every entry it matches.
  OpenZip(Named({"A.TXT", "*.TXT", "B?.TXT"}), "P.ZIP");
  io.Clear();
  io.keys = {'Y', 'Y'};
  DeleteFromArchive(*view, "2 3");
  EXPECT_EQ(io.errors, (std::vector<std::string>{"Invalid file name or number", "Invalid file name or number"}));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(view->EntryCount(), 3);
}

// The default delete lines match the final name in any folder: a delete is
// made only of an entry its listed name names exactly and alone, and the log
// names what went. An entry in a folder, or a name cut for the listing, is
// refused as extraction refuses it.
TEST_F(RealArchivers, DeleteRemovesExactlyTheConfirmedEntry) {
  for (const Kind& k : kWritable) {
    SCOPED_TRACE(k.ext);
    const std::string archive = std::string("X.") + k.ext;
    Make(archive,
         {{"A.TXT", "top\n"},
          {"DIR/A.TXT", "in a folder\n"},
          {"B.TXT", "only one\n"},
          {"DOCS", "a file named like a folder\n"},
          {"docs/README", "inside\n"},
          {"A_VERY_LONG_NAME.TXT", "cut\n"}},
         k.make);
    ArchiveView& v = Open(archive);
    auto numberOf = [&](const std::string& stored) {
      for (std::int32_t n = 1; n <= v.EntryCount(); ++n) {
        if (v.StoredName(n) == stored) return std::to_string(n);
      }
      ADD_FAILURE() << stored << " not listed";
      return std::string("0");
    };
    const std::vector<std::string> all = Names(v);
    log.clear();
    lines.clear();
    io.Clear();
    io.keys = {'Y', 'Y', 'Y', 'Y', 'Y'};
    DeleteFromArchive(v, numberOf("A.TXT") + " " + numberOf("DIR/A.TXT") + " " + numberOf("DOCS") + " " +
                             numberOf("A_VERY_LONG_NAME.TXT"));
    EXPECT_EQ(io.errors, (std::vector<std::string>{"More than one entry has this name; not deleted",
                                                   "Invalid file name or number",
                                                   "More than one entry has this name; not deleted",
                                                   "Invalid file name or number"}));
    EXPECT_TRUE(lines.empty()) << "nothing was confirmed, nothing may run";
    EXPECT_EQ(Names(v), all);

    io.Clear();
    DeleteFromArchive(v, "B.TXT");
    std::vector<std::string> left = all;
    left.erase(std::find(left.begin(), left.end(), "B.TXT"));
    EXPECT_EQ(Names(v), left);
    EXPECT_EQ(log, std::vector<std::string>{"Deleted file B.TXT from archive"});
  }
}

// A delete or add stopped while the archiver rewrites the archive (carrier
// lost) leaves none of the archiver's temporary files beside the archive,
// whether the program removes them itself or not; files that were there
// before are left alone.
TEST_F(RealArchivers, AStoppedRewriteLeavesNoTemporaryFileBesideTheArchive) {
  for (bool throwing : {false, true}) {
    SCOPED_TRACE(throwing ? "the visit ends" : "stopped");
    const fs::path zip = Make("S.ZIP", kThree, "zip -q -X \"$A\"");
    WriteFile(files / "zi000000", "the sysop's own file\n");
    // Writes what 7z and zip write while they rewrite, then hangs.
    const std::string hang = "sh -c ': > \"$0.tmp\"; : > \"${0%/*}/zi4Fx9Qa\"; exec sleep 60' #ARCHIVE#";
    config.archiverCommands[kZipDelete] = hang;
    config.archiverCommands[kZipAdd] = hang + " #FILENAME#";
    RunSettings rs;
    rs.workDir = work.string();
    rs.keepRunning = [&]() -> bool {
      if (!fs::exists(files / "zi4Fx9Qa")) return true;
      if (throwing) throw std::runtime_error("Loss of Carrier");
      return false;
    };
    run = MakeCommandHook(rs);
    ArchiveView& v = Open("S.ZIP");
    io.keys = {'Y'};
    WriteFile(root / "NEW.TXT", "new\n");
    for (int op = 0; op < 2; ++op) {
      const auto body = [&] {
        if (op == 0) DeleteFromArchive(v, "B.TXT");
        else AddToArchive(v, (root / "NEW.TXT").string());
      };
      if (throwing) {
        EXPECT_THROW(body(), std::runtime_error);
      } else {
        body();
      }
      EXPECT_FALSE(fs::exists(files / "S.ZIP.tmp")) << op;
      EXPECT_FALSE(fs::exists(files / "zi4Fx9Qa")) << op;
      EXPECT_TRUE(fs::exists(files / "zi000000")) << op;
      EXPECT_TRUE(fs::exists(zip)) << op;
    }
  }
}

TEST_F(RealArchivers, AddKeepsTheTypedPathWhateverItHolds) {
  // A folder and a file name a shell would act on, in mixed case.
  const fs::path dir = root / "Up Load;$(touch PWN)";
  for (const Kind& k : kWritable) {
    SCOPED_TRACE(k.ext);
    const std::string archive = std::string("Y.") + k.ext;
    Make(archive, {{"A.TXT", "first\n"}}, k.make);
    ArchiveView& v = Open(archive);
    const std::string name = std::string("N`x`'") + k.ext + ".Txt";
    WriteFile(dir / name, "added\n");
    log.clear();
    io.Clear();
    expert = true;
    AddToArchive(v, (dir / name).string());
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A.TXT", name}));
    EXPECT_EQ(io.pressEnters, 0);  // expert: no wait after the new listing
    EXPECT_EQ(log, std::vector<std::string>{"Added file " + (dir / name).string() + " to archive"});
    EXPECT_NE(io.Screen().find("P56 " + name), std::string::npos);
    EXPECT_FALSE(MarkerAnywhere("PWN"));

    // Asked for: the path is read as typed, not upper-cased.
    const std::string second = std::string("Second.") + k.ext;
    WriteFile(dir / second, "two\n");
    io.lines = {(dir / second).string()};
    io.inputUpperCase.clear();
    AddToArchive(v, "");
    EXPECT_EQ(io.inputUpperCase, std::vector<bool>{false});
    EXPECT_EQ(Names(v).size(), 3u);
  }
}

TEST_F(RealArchivers, AddAndDeleteOnArcAskButRunNothing) {
  Make("T.ARC", kThree, "arc a \"$A\" >/dev/null");
  ArchiveView& v = Open("T.ARC");
  v.SetOther("A.TXT", EntryNote::Mark);
  WriteFile(root / "NEW.TXT", "new\n");
  log.clear();
  lines.clear();
  AddToArchive(v, (root / "NEW.TXT").string());
  EXPECT_NE(io.Screen().find("P56 NEW.TXT"), std::string::npos);
  io.keys = {'Y'};
  DeleteFromArchive(v, "B.TXT");
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(log.empty());
  ArchiveEntry a;
  ASSERT_TRUE(v.FindEntry("A.TXT", a));
  EXPECT_EQ(a.other, EntryNote::Mark);  // no rebuild

  io.Clear();
  AddToArchive(v, (root / "MISSING.TXT").string());
  EXPECT_EQ(io.errors, std::vector<std::string>{"File does not exist."});
}

TEST_F(RealArchivers, PackMarkedIntoEachKind) {
  Make("T.ZIP", {{"A.TXT", "first\n"}, {"B.TXT", "second\n"}, {"C.TXT", "third\n"}, {"MOSSLYNX.LST", "x\n"}},
       "zip -q -X \"$A\"");
  ArchiveView& v = Open("T.ZIP");
  io.Clear();
  EXPECT_FALSE(PackMarked(v, "MOSSL1.ZIP"));
  EXPECT_EQ(io.errors, std::vector<std::string>{"No files to extract, aborting ..."});
  EXPECT_TRUE(lines.empty());

  for (const char* name : {"A.TXT", "C.TXT", "MOSSLYNX.LST"}) v.SetOther(name, EntryNote::Mark);
  const std::pair<const char*, const char*> packs[] = {
      {"MOSSL1.ZIP", "unzip -Z1"}, {"MOSSL2.ARJ", "arj l -y"}, {"MOSSL3.LZH", "jlha l"}};
  for (const auto& [archive, lister] : packs) {
    SCOPED_TRACE(archive);
    io.Clear();
    ASSERT_TRUE(PackMarked(v, archive));
    EXPECT_TRUE(io.errors.empty());
    EXPECT_NE(io.Screen().find("P42 " + std::string(archive)), std::string::npos);
    EXPECT_NE(io.Screen().find("P43"), std::string::npos);
    const std::string listed = Sh(work, std::string(lister) + " " + archive);
    EXPECT_NE(listed.find("A.TXT"), std::string::npos) << listed;
    EXPECT_NE(listed.find("C.TXT"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("B.TXT"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("MOSSLYNX"), std::string::npos) << listed;
  }
  std::set<std::string> made(v.ExtractedFiles().begin(), v.ExtractedFiles().end());
  EXPECT_EQ(made, (std::set<std::string>{"A.TXT", "C.TXT", "MOSSLYNX.LST", "MOSSL1.ZIP", "MOSSL2.ARJ", "MOSSL3.LZH"}));
  v.Cleanup();
  EXPECT_EQ(WorkFiles(), std::set<std::string>{});
}

TEST_F(RealArchivers, PackStopsAtTheFirstFileThatFailsToExtract) {
  const std::string bad = "This file's data will be damaged in the archive.\n";
  Make("T.ZIP", {{"A.TXT", "first\n"}, {"B.TXT", bad}, {"C.TXT", "third\n"}}, "zip -q -X -0 \"$A\"");
  std::string bytes = ReadFileBytes(files / "T.ZIP");
  bytes[bytes.find(bad) + 5] ^= 0x20;
  WriteFileBytes(files / "T.ZIP", bytes);
  ArchiveView& v = Open("T.ZIP");
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) v.SetOther(name, EntryNote::Mark);
  io.Clear();
  lines.clear();
  EXPECT_FALSE(PackMarked(v, "MOSSL1.ZIP"));
  EXPECT_EQ(io.errors.back(), "Unable to extract all files, aborting ...");
  EXPECT_EQ(ReadFileBytes(work / "MOSSLYNX.LST"), "A.TXT\n");
  EXPECT_EQ(lines.size(), 2u);  // two extractions, no pack
  EXPECT_FALSE(fs::exists(work / "MOSSL1.ZIP"));
  EXPECT_FALSE(fs::exists(work / "B.TXT"));
}

TEST_F(RealArchivers, NestedArchiveAndBack) {
  // The inner archive also holds a file of its own name, which must never
  // be extracted over it.
  const fs::path inner =
      Make("INNER.ZIP", {{"X.TXT", "x\n"}, {"Y.TXT", "y\n"}, {"INNER.ZIP", "not a zip\n"}}, "zip -q -X \"$A\"");
  const fs::path src = root / "outer";
  fs::create_directories(src);
  fs::copy_file(inner, src / "INNER.ZIP");
  WriteFile(src / "NOTE.TXT", "just a note\n");
  Sh(src, "zip -q -X " + ShellQuote((files / "OUTER.ZIP").string()) + " INNER.ZIP NOTE.TXT");
  ArchiveView& v = Open("OUTER.ZIP");
  const std::string outer = v.TargetFile();

  io.Clear();
  log.clear();
  v.OpenNested("INNER.ZIP");
  EXPECT_EQ(v.PreviousArchive(), outer);
  EXPECT_EQ(Names(v), (std::vector<std::string>{"INNER.ZIP", "X.TXT", "Y.TXT"}));
  EXPECT_EQ(io.pressEnters, 1);
  EXPECT_NE(io.Screen().find("INNER.ZIP"), std::string::npos);  // the footer names it
  ASSERT_TRUE(ExtractOne(v, "X.TXT"));
  EXPECT_EQ(ReadFileBytes(work / "X.TXT"), "x\n");
  io.Clear();
  EXPECT_FALSE(ExtractOne(v, "INNER.ZIP"));
  EXPECT_EQ(io.errors, std::vector<std::string>{"Invalid file name or number"});
  EXPECT_EQ(ReadFileBytes(work / "INNER.ZIP"), ReadFileBytes(inner));

  io.Clear();
  v.OpenNested("1");
  EXPECT_EQ(io.errors, std::vector<std::string>{"You are already in an archive view."});

  v.ReturnToPrevious();
  EXPECT_EQ(v.TargetFile(), outer);
  EXPECT_TRUE(v.PreviousArchive().empty());
  EXPECT_EQ(Names(v), (std::vector<std::string>{"INNER.ZIP", "NOTE.TXT"}));
  io.Clear();
  v.ReturnToPrevious();
  EXPECT_EQ(io.errors, std::vector<std::string>{"No previous archive to return to."});

  // A file that is no archive: back to the outer listing at once.
  io.Clear();
  v.OpenNested("2");
  EXPECT_EQ(io.errors, std::vector<std::string>{"That is not an archive, returning to previous ...@D@"});
  EXPECT_EQ(v.TargetFile(), outer);
  EXPECT_TRUE(v.PreviousArchive().empty());
  EXPECT_EQ(v.EntryCount(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"Archive view \"INNER.ZIP\"", "Archive view \"NOTE.TXT\""}));

  // Asked for and not given: nothing happens, nothing is logged.
  io.Clear();
  v.OpenNested("");
  EXPECT_EQ(log.size(), 2u);
  EXPECT_NE(io.Screen().find("P2"), std::string::npos);
}

}  // namespace
}  // namespace mx::test
