// Names from archives and paths the sysop types come from outside: whatever
// they hold, the default lines must treat them as names. Every name here
// would leave a PWNED file, run an option or write outside the work
// directory if it reached the shell or the archiver unquoted.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "archiver_fixture.h"

namespace mx::test {
namespace {

const std::vector<std::string> kNames = {
    ";touch PWNED;",   "$(touch PWNED)", "`touch PWNED`", "a'b\"c;touch PWNED", "x$IFS$(touch PWNED)",
    "-o..",            "-ht..",          "--help",         "-d",                  "&& touch PWNED",
};

// Every path under root, except the work directory's contents.
std::set<std::string> Tree(const fs::path& root, const fs::path& work) {
  std::set<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    auto rel = fs::relative(e.path(), root).string();
    if (e.path().parent_path() == work) continue;
    out.insert(rel);
  }
  return out;
}

bool AnyPwned(const fs::path& root) {
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename() == "PWNED") return true;
  }
  return fs::exists("PWNED");
}

struct Tool {
  const char* name;
  std::vector<std::string> tools;
  const char* make;  // run in src with the names as "$@"; $A the archive
  int extract, pack, add;
};

const std::vector<Tool> kTools = {
    {"ZIP", {"zip", "7z"}, "zip -q \"$A\" -- \"$@\"", kZipExtract, kZipArchive, kZipAdd},
    {"ARJ", {"arj"}, "arj a -y -2d \"$A\" -- \"$@\" >/dev/null", kArjExtract, kArjArchive, kArjAdd},
    {"LZH", {"jlha", "7z", "xargs"}, "jlha a \"$A\" \"$@\" >/dev/null", kLzhExtract, kLzhArchive, kLzhAdd},
};

void PrintTo(const Tool& t, std::ostream* os) { *os << t.name; }

class HostileNames : public ::testing::TestWithParam<Tool> {
 protected:
  void SetUp() override {
    for (const auto& t : GetParam().tools) RequireTool(t);
    RequireTool("lsar");
    src = root / "src";
    work = root / "MX$WORK.1";
    fs::create_directories(src);
    fs::create_directories(work);
    for (const auto& n : kNames) WriteFile(src / n, "content of " + n + "\n");
  }
  TempDir root{kNeedsQuoting};
  fs::path src, work;
};

TEST_P(HostileNames, EntriesExtractAsThemselvesAndNothingRuns) {
  const Tool& t = GetParam();
  fs::path archive = root / (std::string("T.") + t.name);
  std::string args;
  for (const auto& n : kNames) args += " " + ShellQuote(n);
  Sh(src, "A=" + ShellQuote(archive.string()) + "; set --" + args + "; " + t.make);
  auto before = Tree(root.path(), work);

  for (const auto& n : kNames) {
    SCOPED_TRACE(n);
    auto line = FillExtractLine(Located(t.extract), archive.string(), n);
    ASSERT_TRUE(line);
    auto r = DoorRun(work, *line);
    EXPECT_TRUE(ExtractSucceeded(r, work.string(), n)) << *line << " exit " << r.code;
    EXPECT_EQ(ReadFile(work / n), "content of " + n + "\n");
  }
  EXPECT_FALSE(AnyPwned(root.path()));
  EXPECT_EQ(Tree(root.path(), work), before) << "something was written outside the work directory";
}

TEST_P(HostileNames, PackedFromTheListAsThemselves) {
  const Tool& t = GetParam();
  auto list = ListFile::Create(work.string());
  for (const auto& n : kNames) {
    fs::copy_file(src / n, work / n);
    ASSERT_TRUE(Ok(list->Add(n)));
  }
  Ok(list->Close());
  fs::path made = work / (std::string("MOSSL001.") + t.name);
  auto r = DoorRun(work, *FillListLine(Located(t.pack), made.string()));
  ASSERT_TRUE(PackSucceeded(r, made.string())) << "exit " << r.code;
  auto got = Entries(made);
  std::sort(got.begin(), got.end());
  auto want = kNames;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_FALSE(AnyPwned(root.path()));
}

TEST_P(HostileNames, TypedPathsAddAsTheirFileNames) {
  const Tool& t = GetParam();
  fs::path archive = root / (std::string("T.") + t.name);
  WriteFile(src / "SEED.TXT", "seed\n");
  Sh(src, "A=" + ShellQuote(archive.string()) + "; set -- SEED.TXT; " + t.make);
  // A folder whose name is a command, holding a file whose name is one.
  fs::path dir = root / "$(touch PWNED)" / "-d `touch PWNED`";
  std::vector<std::string> added;
  for (const auto& n : {std::string(";touch PWNED;.TXT"), std::string("-o..")}) {
    WriteFile(dir / n, "typed\n");
    auto line = FillAddLine(Located(t.add), archive.string(), (dir / n).string());
    ASSERT_TRUE(line);
    auto r = DoorRun(work, *line);
    EXPECT_TRUE(ArchiverSucceeded(r)) << *line << " exit " << r.code;
    added.push_back(n);
  }
  auto got = Entries(archive);
  std::sort(got.begin(), got.end());
  added.push_back("SEED.TXT");
  std::sort(added.begin(), added.end());
  EXPECT_EQ(got, added);
  EXPECT_FALSE(AnyPwned(root.path()));
}

INSTANTIATE_TEST_SUITE_P(Tools, HostileNames, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileNames, ScanDirectoryWithDollarReachesTheScannerWhole) {
  TempDir root{kNeedsQuoting};  // its name holds a blank, a quote and a "$"
  fs::path work = root / "MX$WORK.2";
  fs::create_directories(work);
  RunSettings s;
  s.workDir = work.string();
  auto batch = Ok(BatchFile::Create(work.string(), kBatchFileName, false));
  auto line = FillVirusScanLine("printf '%s\\n' #PATH# > REPORT.TXT", work.string());
  ASSERT_TRUE(line);
  Ok(batch->AddLine(*line));
  ASSERT_TRUE(Ok(batch->Run(MakeCommandHook(s))));
  EXPECT_EQ(batch->ExitLevel(), 0);
  EXPECT_EQ(ReadFile(work / "REPORT.TXT"), work.string() + "\n");
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// A ZIP made on Unix can hold symbolic links; 7z restores them as links. A
// link would show the caller whatever it points to, so it never counts as
// an extracted file and is removed.
TEST(HostileNames, StoredSymbolicLinksAreNeverExtracted) {
  RequireTool("zip");
  RequireTool("7z");
  TempDir root{kNeedsQuoting};
  fs::path work = root / "MX$WORK.1";
  fs::create_directories(work);
  WriteFile(root / "SECRET.TXT", "secret\n");
  fs::create_directories(root / "src");
  fs::create_symlink("/etc/passwd", root / "src" / "ABS.TXT");
  fs::create_symlink("../SECRET.TXT", root / "src" / "REL.TXT");
  Sh(root / "src", "zip -q -y ../links.zip ABS.TXT REL.TXT");
  for (const char* name : {"ABS.TXT", "REL.TXT"}) {
    SCOPED_TRACE(name);
    auto r = DoorRun(work, *FillExtractLine(Located(kZipExtract), (root / "links.zip").string(), name));
    EXPECT_FALSE(ExtractSucceeded(r, work.string(), name));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / name)));
  }
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// A Unix-made ZIP may name an entry "*.TMP": through 7z's extract and
// delete lines it stays one name, so it can neither pull out the other
// entries (the door's own MOSSLYNX.TMP among them) nor delete them.
TEST(HostileNames, WildcardCharactersStayPlainCharacters) {
  RequireTool("zip");
  RequireTool("7z");
  RequireTool("lsar");
  TempDir root{kNeedsQuoting};
  fs::path work = root / "MX$WORK.1";
  fs::create_directories(work);
  for (const char* n : {"*.TMP", "MOSSLYNX.TMP", "Q?.TXT", "QX.TXT"}) WriteFile(root / "src" / n, n);
  Sh(root / "src", "zip -q ../w.zip -- '*.TMP' MOSSLYNX.TMP 'Q?.TXT' QX.TXT");
  WriteFile(work / "MOSSLYNX.TMP", "listing cache");
  for (const char* n : {"*.TMP", "Q?.TXT"}) {
    auto r = DoorRun(work, *FillExtractLine(Located(kZipExtract), (root / "w.zip").string(), n));
    EXPECT_TRUE(ExtractSucceeded(r, work.string(), n));
  }
  EXPECT_EQ(ReadFile(work / "MOSSLYNX.TMP"), "listing cache");
  EXPECT_FALSE(fs::exists(work / "QX.TXT"));

  auto list = ListFile::Create(work.string());
  Ok(list->Add("Q?.TXT"));
  Ok(list->Close());
  EXPECT_TRUE(ArchiverSucceeded(DoorRun(work, *FillListLine(Located(kZipDelete), (root / "w.zip").string()))));
  auto left = Entries(root / "w.zip");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"*.TMP", "MOSSLYNX.TMP", "QX.TXT"}));

}

}  // namespace
}  // namespace mx::test
