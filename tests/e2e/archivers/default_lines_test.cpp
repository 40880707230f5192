// Each default archiver line, run the door's way (filled and quoted, /bin/sh
// -c in the work directory, no terminal) on archives made by Debian's own
// tools, judged by the door's success tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "archiver_fixture.h"

namespace mx::test {
namespace {

struct Kind {
  const char* name;
  const char* ext;
  std::vector<std::string> tools;
  // Builds `archive` from the files in src, with DOC/A.TXT in a folder
  // beside a root A.TXT where the format has folders.
  std::string make;  // shell line run in src: $A is the archive, $F the files
  bool folders;
  int extract, pack, test, del, add;  // slots, -1 where the kind has none
};

const std::vector<Kind> kKinds = {
    {"ZIP", "ZIP", {"zip", "unzip", "7z"}, "zip -q -X \"$A\" $F", true,
     kZipExtract, kZipArchive, kZipInteg, kZipDelete, kZipAdd},
    {"ARJ", "ARJ", {"arj"}, "arj a -y -2d \"$A\" $F >/dev/null", true,
     kArjExtract, kArjArchive, kArjInteg, kArjDelete, kArjAdd},
    {"LZH", "LZH", {"jlha", "7z", "xargs"}, "jlha a \"$A\" $F >/dev/null", true,
     kLzhExtract, kLzhArchive, -1, kLzhDelete, kLzhAdd},
    // Header level 1 (with the folder in a directory extension, as DOS LHA
    // 2.x writes it); the default above is level 2.
    {"LZH1", "LZH", {"jlha", "7z", "xargs"}, "jlha a1 \"$A\" $F >/dev/null", true,
     kLzhExtract, kLzhArchive, -1, kLzhDelete, kLzhAdd},
    {"ARC", "ARC", {"arc", "nomarch"}, "arc a \"$A\" $F >/dev/null",
     false, kArcExtract, -1, -1, -1, -1},
    {"PAK", "PAK", {"arc", "unar"},
     "arc a x.arc $F >/dev/null && mv x.arc \"$A\"", false,
     kPakExtract, -1, -1, -1, -1},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class DefaultLine : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    const Kind& k = GetParam();
    for (const auto& t : k.tools) RequireTool(t);
    RequireTool("lsar");
    src = root / "src";
    work = root / "MX$WORK.1";
    fs::create_directories(src / "DOC");
    fs::create_directories(work);
    WriteFile(src / "DOC/A.TXT", "doc\n");
    WriteFile(src / "A.TXT", "top\n");
    WriteFile(src / "B.TXT", "b\n");
    WriteFile(src / "XA.TXT", "xa\n");
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + " of the big file\n";
    WriteFile(src / "BIG.TXT", big);
    archive = root / "area 'files'" / ("T." + std::string(k.ext));
    fs::create_directories(archive.parent_path());
    Make(archive, k.folders ? "A.TXT DOC/A.TXT B.TXT XA.TXT BIG.TXT" : "A.TXT B.TXT XA.TXT BIG.TXT");
  }

  void Make(const fs::path& target, const std::string& files) {
    Sh(src, "A=" + ShellQuote(target.string()) + "; F='" + files + "'; " + GetParam().make);
  }

  std::string Line(int slot) { return Located(slot); }

  ProcessResult Extract(const fs::path& arc, const std::string& name) {
    auto line = FillExtractLine(Line(GetParam().extract), arc.string(), name);
    EXPECT_TRUE(line);
    return DoorRun(work, *line);
  }

  // The door runs an extract line in an empty folder of its own: what the
  // line leaves there, every file by its path with its bytes.
  std::map<std::string, std::string> ExtractAlone(const std::string& name, ProcessResult& r) {
    const fs::path dir = work / "alone";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto line = FillExtractLine(Line(GetParam().extract), archive.string(), name);
    EXPECT_TRUE(line);
    r = DoorRun(dir, *line);
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
      if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    }
    return out;
  }

  // Flips bytes in the middle of BIG.TXT's packed data.
  fs::path Damaged() {
    fs::path bad = root / ("BAD." + std::string(GetParam().ext));
    Make(bad, "BIG.TXT");
    std::string bytes = ReadFile(bad);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFile(bad, bytes);
    return bad;
  }

  TempDir root{kNeedsQuoting};
  fs::path src, work, archive;
};

class PackLine : public DefaultLine {};
class TestLine : public DefaultLine {};
class DeleteLine : public DefaultLine {};
class AddLine : public DefaultLine {};

// Asked for a whole stored name, the line extracts exactly that entry: the
// root A.TXT is never its namesake in a folder, nor XA.TXT, and the nested
// one comes out by its whole name.
TEST_P(DefaultLine, ExtractsExactlyTheEntryOfTheWholeName) {
  const Kind& k = GetParam();
  ProcessResult r;
  EXPECT_EQ(ExtractAlone("A.TXT", r), (std::map<std::string, std::string>{{"A.TXT", "top\n"}}));
  EXPECT_TRUE(r.ExitedWith(0)) << r.code;
  if (k.folders) {
    const auto nested = ExtractAlone("DOC/A.TXT", r);
    EXPECT_TRUE(r.ExitedWith(0)) << r.code;
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested.begin()->second, "doc\n");
    EXPECT_EQ(fs::path(nested.begin()->first).filename(), "A.TXT");
  }
  EXPECT_TRUE(ExtractAlone("NONE.TXT", r).empty());
}

TEST_P(DefaultLine, DamagedEntryFailsAndLeavesNothing) {
  fs::path bad = Damaged();
  auto r = Extract(bad, "BIG.TXT");
  EXPECT_TRUE(r.Ran());
  EXPECT_NE(r.code, 0) << "the tool reports the damage in its exit code";
  EXPECT_FALSE(ExtractSucceeded(r, work.string(), "BIG.TXT")) << "exit " << r.code;
  EXPECT_FALSE(fs::exists(work / "BIG.TXT")) << "the broken file is deleted";
}

TEST_P(PackLine, PacksTheListedFilesIntoANewArchive) {
  const Kind& k = GetParam();
  std::vector<std::string> names = {"-x.TXT", "S P.TXT", "Q'T.TXT", "D$X.TXT"};
  auto list = ListFile::Create(work.string());
  for (const auto& n : names) {
    WriteFile(work / n, n + "\n");
    ASSERT_TRUE(Ok(list->Add(n)));
  }
  Ok(list->Close());
  fs::path made = work / ("MOSSL001." + std::string(k.ext));
  auto line = FillListLine(Line(k.pack), made.string());
  ASSERT_TRUE(line);
  auto r = DoorRun(work, *line);
  ASSERT_TRUE(PackSucceeded(r, made.string())) << *line << " exit " << r.code;
  auto got = Entries(made);
  std::sort(got.begin(), got.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(got, names);
}

TEST_P(TestLine, IntegrityTestExitLevels) {
  const Kind& k = GetParam();
  RunSettings s;
  s.workDir = work.string();
  auto hook = MakeCommandHook(s);
  for (auto [arc, good] : {std::pair{archive, true}, std::pair{Damaged(), false}}) {
    auto batch = Ok(BatchFile::Create(work.string()));
    Ok(batch->AddLine(*FillTestLine(Line(k.test), arc.string())));
    ASSERT_TRUE(Ok(batch->Run(hook)));
    if (good) {
      EXPECT_EQ(batch->ExitLevel(), 0);
    } else {
      EXPECT_GT(batch->ExitLevel(), 0);
    }
  }
  // Not an archive at all.
  WriteFile(root / "NOT.ZIP", std::string(300, 'x'));
  auto batch = Ok(BatchFile::Create(work.string()));
  Ok(batch->AddLine(*FillTestLine(Line(k.test), (root / "NOT.ZIP").string())));
  ASSERT_TRUE(Ok(batch->Run(hook)));
  EXPECT_GT(batch->ExitLevel(), 0);
}

TEST_P(DeleteLine, DeletesTheListedEntries) {
  const Kind& k = GetParam();
  auto list = ListFile::Create(work.string());
  // Whole stored names, each taking only its own entry.
  Ok(list->Add("B.TXT"));
  Ok(list->Add("DOC/A.TXT"));
  Ok(list->Close());
  auto r = DoorRun(work, *FillListLine(Line(k.del), archive.string()));
  EXPECT_TRUE(ArchiverSucceeded(r)) << r.code;
  auto got = Entries(archive);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"A.TXT", "BIG.TXT", "XA.TXT"}));
}

TEST_P(AddLine, AddsOneFileWithoutItsPath) {
  const Kind& k = GetParam();
  fs::path typed = root / "up load" / "N'E$W.TXT";
  WriteFile(typed, "new\n");
  WriteFile(work / "REL.TXT", "relative\n");
  for (std::string path : {typed.string(), std::string("REL.TXT")}) {
    auto line = FillAddLine(Line(k.add), archive.string(), path);
    ASSERT_TRUE(line);
    auto r = DoorRun(work, *line);
    EXPECT_TRUE(ArchiverSucceeded(r)) << *line << " exit " << r.code;
  }
  auto got = Entries(archive);
  EXPECT_NE(std::find(got.begin(), got.end(), "N'E$W.TXT"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "REL.TXT"), got.end());
  EXPECT_EQ(got.size(), GetParam().folders ? 7u : 6u) << "nothing else added, nothing stored with a folder";
  // And the door's own extract line gets it back.
  auto r = Extract(archive, "N'E$W.TXT");
  EXPECT_TRUE(ExtractSucceeded(r, work.string(), "N'E$W.TXT"));
  EXPECT_EQ(ReadFile(work / "N'E$W.TXT"), "new\n");
}

std::vector<Kind> With(int Kind::*slot) {
  std::vector<Kind> out;
  for (const Kind& k : kKinds) {
    if (k.*slot >= 0) out.push_back(k);
  }
  return out;
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, DefaultLine, ::testing::ValuesIn(kKinds), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, PackLine, ::testing::ValuesIn(With(&Kind::pack)), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, TestLine, ::testing::ValuesIn(With(&Kind::test)), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, DeleteLine, ::testing::ValuesIn(With(&Kind::del)), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, AddLine, ::testing::ValuesIn(With(&Kind::add)), KindName);

TEST(DefaultLines, Uc2SlotsStayUnlocated) {
  // No Linux tool reads or writes UC2: the lines keep their "!" so the
  // door reports the archiver as unavailable.
  for (int k = kUc2List; k <= kUc2Add; ++k) {
    EXPECT_EQ(kDefaultArchiverCommands[static_cast<std::size_t>(k)][0], '!');
    EXPECT_NE(std::string(kDefaultArchiverCommands[static_cast<std::size_t>(k)]).find("UC.EXE"), std::string::npos);
  }
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// The example scan lines with ClamAV (the one stored as the example and
// the three MXCONFIG recommends), given a signature database of their own
// (the system one is not needed, nor fetched): a match gives exit level 1
// and a report line, a clean directory level 0.
TEST(DefaultLines, VirusScanExamplesFindAndReport) {
  RequireTool("clamscan");
  RequireTool("sigtool");
  std::vector<std::string> lines{kVirusScanExample};
  for (const auto& e : kVirusScanExamples) {
    EXPECT_LE(std::string(e.label).size(), 11u);
    EXPECT_LE(std::string(e.line).size(), 54u) << "shown beside its label inside the window";
    lines.push_back(e.line);
  }
  for (const std::string& example : lines) {
    SCOPED_TRACE(example);
    TempDir root{kNeedsQuoting};
    fs::path work = root / "MX$WORK.1";
    fs::create_directories(work);
    WriteFile(work / "EVIL.EXE", "mosslynx test signature\n");
    Sh(work, "sigtool --md5 EVIL.EXE > ../test.hdb");
    std::string line = example;
    std::string program = "/usr/bin/clamscan";
    ASSERT_EQ(line.rfind(program, 0), 0u);
    line.insert(program.size(), " -d " + ShellQuote((root / "test.hdb").string()));
    RunSettings s;
    s.workDir = work.string();
    for (bool infected : {true, false}) {
      SCOPED_TRACE(infected);
      if (!infected) fs::remove(work / "EVIL.EXE");
      auto batch = Ok(BatchFile::Create(work.string(), kBatchFileName, false));
      Ok(batch->AddLine(*FillVirusScanLine(line, work.string())));
      ASSERT_TRUE(Ok(batch->Run(MakeCommandHook(s))));
      EXPECT_EQ(batch->ExitLevel(), infected ? 1 : 0);
      std::string report = ReadFile(work / "REPORT.TXT");
      EXPECT_EQ(report.find("EVIL.EXE") != std::string::npos, infected) << report;
      fs::remove(work / "REPORT.TXT");
    }
  }
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// A file area deeper than a DOS command line was long: the filled line is
// used whole and the real archiver finds the archive.
TEST(DefaultLines, PathsLongerThanADosCommandLine) {
  RequireTool("zip");
  TempDir root{kNeedsQuoting};
  fs::path area = root.path();
  while (area.string().size() < 400) area /= "a file area of some depth";
  fs::create_directories(area);
  fs::path work = root / "MX$WORK.1";
  fs::create_directories(work);
  WriteFile(area / "H.TXT", "deep\n");
  Sh(area, "zip -q deep.zip H.TXT");
  const auto line = FillExtractLine(Located(kZipExtract), (area / "deep.zip").string(), "H.TXT");
  ASSERT_TRUE(line);
  EXPECT_GT(line->size(), 400u);
  auto r = DoorRun(work, *line);
  EXPECT_TRUE(ExtractSucceeded(r, work.string(), "H.TXT")) << "exit " << r.code;
  EXPECT_EQ(ReadFile(work / "H.TXT"), "deep\n");
}

// Encrypted entries fail at once (no password prompt, no partial file);
// self-extracting programs carrying the archive extract like the archive.
TEST(DefaultLines, EncryptedEntriesFailAndSelfExtractorsWork) {
  for (const char* t : {"zip", "7z", "arj"}) RequireTool(t);
  TempDir root{kNeedsQuoting};
  fs::path work = root / "MX$WORK.1";
  fs::create_directories(work);
  WriteFile(root / "H.TXT", "hello\n");
  Sh(root.path(), "zip -q -P pw enc.zip H.TXT && arj a -y -2d -gpw enc.arj H.TXT >/dev/null");
  Sh(root.path(), "zip -q plain.zip H.TXT && arj a -y -2d plain.arj H.TXT >/dev/null");
  // DOS-style stubs the detector accepts: "MZ" and the maker's mark.
  std::string zipStub(512, '\0'), arjStub(512, '\0');
  zipStub.replace(0, 2, "MZ").replace(30, 37, "PKSFX (R) Copr. 1989-1993 PKWARE Inc.");
  arjStub.replace(0, 2, "MZ").replace(100, 4, "RJSX");
  WriteFile(root / "ZSFX.EXE", zipStub + ReadFile(root / "plain.zip"));
  WriteFile(root / "ASFX.EXE", arjStub + ReadFile(root / "plain.arj"));
  Sh(root.path(), "zip -q -A ZSFX.EXE");

  struct Case {
    int slot;
    const char* archive;
    bool ok;
  };
  for (Case c : {Case{kZipExtract, "enc.zip", false}, Case{kArjExtract, "enc.arj", false},
                 Case{kZipExtract, "ZSFX.EXE", true}, Case{kArjExtract, "ASFX.EXE", true}}) {
    SCOPED_TRACE(c.archive);
    auto r = DoorRun(work, *FillExtractLine(Located(c.slot), (root / c.archive).string(), "H.TXT"));
    EXPECT_EQ(ExtractSucceeded(r, work.string(), "H.TXT"), c.ok) << "exit " << r.code;
    EXPECT_EQ(fs::exists(work / "H.TXT"), c.ok);
    if (c.ok) {
      EXPECT_EQ(ReadFile(work / "H.TXT"), "hello\n");
    }
    fs::remove(work / "H.TXT");
  }
}

}  // namespace
}  // namespace mx::test
