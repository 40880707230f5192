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
  Ok(v.ForEachEntry([&](std::int32_t, const ArchiveEntry& e) {
    out.push_back(e.name);
    return true;
  }));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(RealArchivers, DeleteAsksForEachNameAndRereads) {
  for (const Kind& k : kWritable) {
    SCOPED_TRACE(k.ext);
    const std::string archive = std::string("D.") + k.ext;
    Make(archive, kThree, k.make);
    ArchiveView& v = Open(archive);
    Ok(v.SetOther("C.TXT", EntryNote::Mark));
    log.clear();
    io.Clear();
    io.keys = {'Y', 'N'};
    Ok(DeleteFromArchive(v, "B.TXT C.TXT"));
    EXPECT_EQ(Names(v), (std::vector<std::string>{"A.TXT", "C.TXT"}));
    EXPECT_EQ(log, std::vector<std::string>{"Deleted file B.TXT from archive"});
    const std::string screen = io.Screen();
    EXPECT_NE(screen.find("P51 B.TXT"), std::string::npos);
    EXPECT_NE(screen.find("P51 C.TXT"), std::string::npos);
    EXPECT_NE(screen.find("P52"), std::string::npos);
    // The listing was rebuilt: notes are gone, the sysop waited at its end.
    ArchiveEntry c;
    ASSERT_TRUE(Ok(v.FindEntry("C.TXT", c)));
    EXPECT_EQ(c.other, EntryNote::None);
    EXPECT_EQ(io.pressEnters, 1);

    // Q ends the questions; what was confirmed before it is deleted.
    io.keys = {'Y', 'Q'};
    Ok(DeleteFromArchive(v, "*.TXT"));
    EXPECT_EQ(Names(v), std::vector<std::string>{"C.TXT"});
  }
}

TEST_F(RealArchivers, DeleteNeverHandsAPatternToTheArchiver) {
  // An entry literally named like a pattern: in a list file the archiver
  // would delete every entry it matches.
  OpenZip(Named({"A.TXT", "*.TXT", "B?.TXT"}), "P.ZIP");
  io.Clear();
  io.keys = {'Y', 'Y'};
  Ok(DeleteFromArchive(*view, "2 3"));
  EXPECT_EQ(io.errors, (std::vector<std::string>{"Invalid file name or number", "Invalid file name or number"}));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(view->EntryCount(), 3);
}

// The whole stored names, listed as they are stored.
std::vector<std::string> WholeNames(ArchiveView& v) {
  std::vector<std::string> out;
  for (std::int32_t n = 1; n <= v.EntryCount(); ++n) out.push_back(Ok(v.StoredName(n)));
  std::sort(out.begin(), out.end());
  return out;
}

// The default delete lines take each listed whole name exactly: an entry in
// a folder, one beside a nested namesake and a name cut for the listing go
// by themselves, and the log names what went. A line that matches the final
// name in any folder (older defaults: 7z -r, arj without -p) is handed no
// name that another entry shares.
TEST_F(RealArchivers, DeleteRemovesExactlyTheConfirmedEntry) {
  for (const Kind& k : kWritable) {
    SCOPED_TRACE(k.ext);
    const std::string archive = std::string("X.") + k.ext;
    Make(archive,
         {{"A.TXT", "top\n"},
          {"DIR/A.TXT", "in a folder\n"},
          {"B.TXT", "only one\n"},
          {"docs/README", "inside\n"},
          {"A_VERY_LONG_NAME.TXT", "cut\n"}},
         k.make);
    ArchiveView& v = Open(archive);
    const std::vector<std::string> all = WholeNames(v);
    const std::string ext = k.ext;
    if (ext != "LZH") {
      const int slot = ext == "ZIP" ? kZipDelete : kArjDelete;
      const std::string line = config.archiverCommands[slot];
      config.archiverCommands[slot] = ext == "ZIP" ? "7z d -r -spd #ARCHIVE# @#FILENAME#" : "arj d -y #ARCHIVE# !#FILENAME#";
      lines.clear();
      io.Clear();
      io.keys = {'Y'};
      Ok(DeleteFromArchive(v, "DIR/A.TXT"));
      EXPECT_EQ(io.errors, std::vector<std::string>{"More than one entry has this name; not deleted"});
      EXPECT_TRUE(lines.empty()) << "nothing was confirmed, nothing may run";
      config.archiverCommands[slot] = line;
    }
    log.clear();
    io.Clear();
    io.keys = {'Y', 'Y', 'Y'};
    Ok(DeleteFromArchive(v, "dir/a.txt A_VERY_LONG_NAME.TXT A.TXT"));
    EXPECT_TRUE(io.errors.empty()) << io.Screen();
    EXPECT_EQ(WholeNames(v), (std::vector<std::string>{"B.TXT", "docs/README"}));
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"Deleted file A.TXT from archive",
                                             "Deleted file A_VERY_LONG_NAME.TXT from archive",
                                             "Deleted file DIR/A.TXT from archive"}));
    EXPECT_NE(all, WholeNames(v));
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
        if (op == 0) Ok(DeleteFromArchive(v, "B.TXT"));
        else Ok(AddToArchive(v, (root / "NEW.TXT").string()));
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
    Ok(AddToArchive(v, (dir / name).string()));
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
    Ok(AddToArchive(v, ""));
    EXPECT_EQ(io.inputUpperCase, std::vector<bool>{false});
    EXPECT_EQ(Names(v).size(), 3u);
  }
}

TEST_F(RealArchivers, AddAndDeleteOnArcAskButRunNothing) {
  Make("T.ARC", kThree, "arc a \"$A\" >/dev/null");
  ArchiveView& v = Open("T.ARC");
  Ok(v.SetOther("A.TXT", EntryNote::Mark));
  WriteFile(root / "NEW.TXT", "new\n");
  log.clear();
  lines.clear();
  Ok(AddToArchive(v, (root / "NEW.TXT").string()));
  EXPECT_NE(io.Screen().find("P56 NEW.TXT"), std::string::npos);
  io.keys = {'Y'};
  Ok(DeleteFromArchive(v, "B.TXT"));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(log.empty());
  ArchiveEntry a;
  ASSERT_TRUE(Ok(v.FindEntry("A.TXT", a)));
  EXPECT_EQ(a.other, EntryNote::Mark);  // no rebuild

  io.Clear();
  Ok(AddToArchive(v, (root / "MISSING.TXT").string()));
  EXPECT_EQ(io.errors, std::vector<std::string>{"File does not exist."});
}

// Every file below `dir`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadFileBytes(e.path());
  }
  return out;
}

// The marked entries go into the new archive under their whole names, each
// with its own bytes: two entries of one final name, and entries named like
// the list file and like the new archive itself, which must not take the
// place of either.
TEST_F(RealArchivers, PackMarkedIntoEachKind) {
  const std::map<std::string, std::string> marked = {{"A.TXT", "first\n"},
                                                     {"DIR/A.TXT", "a namesake in a folder\n"},
                                                     {"C.TXT", "third\n"},
                                                     {"MOSSLYNX.LST", "not the list\n"},
                                                     {"MOSSL1.ZIP", "not the download\n"}};
  std::map<std::string, std::string> all = marked;
  all["B.TXT"] = "second\n";
  Make("T.ZIP", all, "zip -q -X \"$A\"");
  ArchiveView& v = Open("T.ZIP");
  io.Clear();
  EXPECT_FALSE(Ok(PackMarked(v, "MOSSL1.ZIP")));
  EXPECT_EQ(io.errors, std::vector<std::string>{"No files to extract, aborting ..."});
  EXPECT_TRUE(lines.empty());

  for (const auto& [name, bytes] : marked) Ok(v.SetOther(name, EntryNote::Mark));
  for (const char* archive : {"MOSSL1.ZIP", "MOSSL2.ARJ", "MOSSL3.LZH"}) {
    SCOPED_TRACE(archive);
    io.Clear();
    ASSERT_TRUE(Ok(PackMarked(v, archive)));
    EXPECT_TRUE(io.errors.empty());
    EXPECT_NE(io.Screen().find("P42 " + std::string(archive)), std::string::npos);
    EXPECT_NE(io.Screen().find("P43"), std::string::npos);
    const fs::path out = root / "unpacked";
    fs::remove_all(out);
    fs::create_directories(out);
    Sh(out, "7z x -y " + ShellQuote((work / archive).string()) + " >/dev/null");
    EXPECT_EQ(Tree(out), marked);
    EXPECT_FALSE(fs::exists(work / kPackFolderName));
  }
  std::set<std::string> made(v.ExtractedFiles().begin(), v.ExtractedFiles().end());
  EXPECT_EQ(made, (std::set<std::string>{"MOSSLYNX.LST", "MOSSL1.ZIP", "MOSSL2.ARJ", "MOSSL3.LZH"}));
  v.Cleanup();
  EXPECT_EQ(WorkFiles(), std::set<std::string>{});
}

// A packer that exits 0 having left a marked entry out: the archive does
// not count, nothing is offered for sending.
TEST_F(RealArchivers, PackThatMissesAMarkedEntryFails) {
  Make("T.ZIP", {{"A.TXT", "first\n"}, {"B.TXT", "second\n"}}, "zip -q -X \"$A\"");
  config.archiverCommands[kZipArchive] = "zip -q -X #ARCHIVE# A.TXT #FILENAME#";
  ArchiveView& v = Open("T.ZIP");
  Ok(v.SetOther("A.TXT", EntryNote::Mark));
  Ok(v.SetOther("B.TXT", EntryNote::Mark));
  io.Clear();
  EXPECT_FALSE(Ok(PackMarked(v, "MOSSL1.ZIP")));
  EXPECT_NE(io.Screen().find("P44"), std::string::npos) << io.Screen();
  EXPECT_FALSE(fs::exists(work / "MOSSL1.ZIP"));
}

TEST_F(RealArchivers, PackStopsAtTheFirstFileThatFailsToExtract) {
  const std::string bad = "This file's data will be damaged in the archive.\n";
  Make("T.ZIP", {{"A.TXT", "first\n"}, {"B.TXT", bad}, {"C.TXT", "third\n"}}, "zip -q -X -0 \"$A\"");
  std::string bytes = ReadFileBytes(files / "T.ZIP");
  bytes[bytes.find(bad) + 5] ^= 0x20;
  WriteFileBytes(files / "T.ZIP", bytes);
  ArchiveView& v = Open("T.ZIP");
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) Ok(v.SetOther(name, EntryNote::Mark));
  io.Clear();
  lines.clear();
  EXPECT_FALSE(Ok(PackMarked(v, "MOSSL1.ZIP")));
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
  Ok(v.OpenNested("INNER.ZIP"));
  EXPECT_EQ(v.PreviousArchive(), outer);
  EXPECT_EQ(Names(v), (std::vector<std::string>{"INNER.ZIP", "X.TXT", "Y.TXT"}));
  EXPECT_EQ(io.pressEnters, 1);
  EXPECT_NE(io.Screen().find("INNER.ZIP"), std::string::npos);  // the footer names it
  ASSERT_TRUE(Ok(ExtractOne(v, "X.TXT")));
  EXPECT_EQ(ReadFileBytes(work / "X.TXT"), "x\n");
  // Its namesake lands beside it under a numbered name.
  io.Clear();
  const auto namesake = Ok(ExtractOne(v, "INNER.ZIP"));
  ASSERT_TRUE(namesake);
  EXPECT_EQ(*namesake, (work / "INNER~1.ZIP").string());
  EXPECT_EQ(ReadFileBytes(*namesake), "not a zip\n");
  EXPECT_EQ(ReadFileBytes(work / "INNER.ZIP"), ReadFileBytes(inner));

  io.Clear();
  Ok(v.OpenNested("1"));
  EXPECT_EQ(io.errors, std::vector<std::string>{"You are already in an archive view."});

  Ok(v.ReturnToPrevious());
  EXPECT_EQ(v.TargetFile(), outer);
  EXPECT_TRUE(v.PreviousArchive().empty());
  EXPECT_EQ(Names(v), (std::vector<std::string>{"INNER.ZIP", "NOTE.TXT"}));
  io.Clear();
  Ok(v.ReturnToPrevious());
  EXPECT_EQ(io.errors, std::vector<std::string>{"No previous archive to return to."});

  // A file that is no archive: back to the outer listing at once.
  io.Clear();
  Ok(v.OpenNested("2"));
  EXPECT_EQ(io.errors, std::vector<std::string>{"That is not an archive, returning to previous ...@D@"});
  EXPECT_EQ(v.TargetFile(), outer);
  EXPECT_TRUE(v.PreviousArchive().empty());
  EXPECT_EQ(v.EntryCount(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"Archive view \"INNER.ZIP\"", "Archive view \"NOTE.TXT\""}));

  // Asked for and not given: nothing happens, nothing is logged.
  io.Clear();
  Ok(v.OpenNested(""));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_NE(io.Screen().find("P2"), std::string::npos);

  // A nested archive in a folder under a long name, opened by its whole
  // name in upper case; the log names it whole.
  fs::create_directories(src / "archives");
  fs::copy_file(inner, src / "archives" / "inner-archive-2027.zip");
  Sh(src, "zip -q -X " + ShellQuote((files / "DEEP.ZIP").string()) + " archives/inner-archive-2027.zip NOTE.TXT");
  ArchiveView& deep = Open("DEEP.ZIP");
  log.clear();
  Ok(deep.OpenNested("ARCHIVES/INNER-ARCHIVE-2027.ZIP"));
  EXPECT_EQ(deep.TargetFile(), (work / "inner-archive-2027.zip").string());
  EXPECT_EQ(Names(deep), (std::vector<std::string>{"INNER.ZIP", "X.TXT", "Y.TXT"}));
  EXPECT_EQ(log, std::vector<std::string>{"Archive view \"archives/inner-archive-2027.zip\""});
}

// An outer archive that is gone when the caller returns to it: the error
// the door ends the visit with.
TEST_F(RealArchivers, AnOuterArchiveGoneEndsTheReturn) {
  const fs::path inner = Make("INNER.ZIP", {{"X.TXT", "x\n"}}, "zip -q -X \"$A\"");
  const fs::path src = root / "outer";
  fs::create_directories(src);
  fs::copy_file(inner, src / "INNER.ZIP");
  Sh(src, "zip -q -X " + ShellQuote((files / "OUTER.ZIP").string()) + " INNER.ZIP");
  ArchiveView& v = Open("OUTER.ZIP");
  Ok(v.OpenNested("INNER.ZIP"));
  ASSERT_FALSE(v.PreviousArchive().empty());
  fs::remove(files / "OUTER.ZIP");
  const Result<void> back = v.ReturnToPrevious();
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message(), "Unable to return to previous archive");
  EXPECT_FALSE(back.error().fault());
}

}  // namespace
}  // namespace mx::test
