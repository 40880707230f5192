// Extraction into the work directory with the real archivers, failures that
// must not pass for the file, and entry names that try to reach the shell.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/crc.h"
#include "real_archivers.h"

namespace mx::test {
namespace {

const std::string kReadme = "Read me first.\r\nSecond line.\r\n";
const std::string kOther = std::string(3000, 'z') + "other file\r\n";

struct Kind {
  const char* name;
  const char* archive;
  const char* make;  // "$A" the archive, the names follow
};

const Kind kKinds[] = {
    {"ZIP", "T.ZIP", "zip -q -X \"$A\""},
    {"ARJ", "T.ARJ", "arj a -y -2d \"$A\" >/dev/null"},
    {"LZH", "T.LZH", "jlha a \"$A\" >/dev/null"},
    {"ARC", "T.ARC", "arc a \"$A\" >/dev/null"},
    {"PAK", "T.PAK", "arc a \"$A\" >/dev/null"},  // PAK shares ARC's layout
};

TEST_F(RealArchivers, ExtractsByNumberAndNameFromEveryKind) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    Make(k.archive, {{"README.TXT", kReadme}, {"OTHER.DAT", kOther}}, k.make);
    ArchiveView& v = Open(k.archive);
    ASSERT_EQ(v.EntryCount(), 2);
    if (std::string(k.name) == "PAK") {
      EXPECT_EQ(v.CurrentKind(), ArchiveKind::Pak);  // so the PAK line ran
    }
    ArchiveEntry first;
    ASSERT_TRUE(Ok(v.FindEntry("1", first)));
    const std::string second = first.name == "README.TXT" ? "OTHER.DAT" : "README.TXT";

    io.Clear();
    ASSERT_TRUE(Ok(ExtractOne(v, "1")));
    ASSERT_TRUE(Ok(ExtractOne(v, second)));
    EXPECT_EQ(ReadFileBytes(work / "README.TXT"), kReadme);
    EXPECT_EQ(ReadFileBytes(work / "OTHER.DAT"), kOther);
    EXPECT_TRUE(io.errors.empty());
    const std::string screen = io.Screen();
    EXPECT_NE(screen.find("P3 " + first.name), std::string::npos);
    EXPECT_NE(screen.find("P4"), std::string::npos);
    EXPECT_EQ(screen.find("P5"), std::string::npos);
    EXPECT_EQ(v.ExtractedFiles().Count(), 2u);

    v.Cleanup();
    EmptyWorkDir(work.string());
    EXPECT_TRUE(fs::is_empty(work));
  }
}

TEST_F(RealArchivers, UninstalledArchiverRunsNothing) {
  Make("T.ZIP", {{"README.TXT", kReadme}}, "zip -q -X \"$A\"");
  config.archiverCommands[kZipExtract] = "!" + config.archiverCommands[kZipExtract];
  ArchiveView& v = Open("T.ZIP");
  EXPECT_FALSE(Ok(ExtractOne(v, "1")));
  EXPECT_EQ(io.errors, std::vector<std::string>{"This archiver needed to extract this file is not currently available."});
  EXPECT_TRUE(lines.empty());

  io.Clear();
  EXPECT_FALSE(Ok(ExtractOne(v, "NOSUCH.TXT")));
  EXPECT_FALSE(Ok(ExtractOne(v, "2")));
  EXPECT_EQ(io.errors, (std::vector<std::string>{"Invalid file name or number", "Invalid file name or number"}));
}

TEST_F(RealArchivers, EntriesLandUnderSafeNamesBesideTheDoorsFiles) {
  // A long folder path ("Path") extracts like any entry; an empty file
  // ("Invalid") is refused; entries named like the door's own files land
  // under numbered names, the door's files untouched.
  const fs::path src = root / "src";
  WriteFile(src / "a-very-long-folder" / "IN.TXT", "in");
  WriteFile(src / "EMPTY.TXT", "");
  WriteFile(src / "MOSSLYNX.TMP", "not the cache");
  WriteFile(src / "MX-GRAPH", "not the graph");
  Sh(src, "zip -q -X -r " + ShellQuote((files / "T.ZIP").string()) + " a-very-long-folder EMPTY.TXT MOSSLYNX.TMP MX-GRAPH");
  ArchiveView& v = Open("T.ZIP");
  const std::string cacheBefore = ReadFileBytes(work / kListingCacheName);
  struct Case {
    const char* selection;
    const char* landsAs;  // nullptr: refused
    const char* content;
  } cases[] = {
      {"IN.TXT", "IN.TXT", "in"},
      {"A-VERY-LONG-FOLDER/IN.TXT", "IN.TXT", "in"},
      {"EMPTY.TXT", nullptr, ""},
      {"MOSSLYNX.TMP", "MOSSLYNX~1.TMP", "not the cache"},
      {"MX-GRAPH", "MX-GRAPH~1", "not the graph"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    io.Clear();
    const auto path = Ok(ExtractOne(v, c.selection));
    if (c.landsAs == nullptr) {
      EXPECT_FALSE(path);
      EXPECT_EQ(io.errors, std::vector<std::string>{"Invalid file name or number"});
      continue;
    }
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (work / c.landsAs).string());
    EXPECT_EQ(ReadFileBytes(*path), c.content);
  }
  EXPECT_EQ(ReadFileBytes(work / kListingCacheName), cacheBefore);
  EXPECT_FALSE(fs::exists(work / "a-very-long-folder"));
}

// README.TXT and SUB/README.TXT: each extracts as itself with the default
// lines; an older configuration's line that matches the final name in any
// folder is never run for either, only for a name no other entry has.
TEST_F(RealArchivers, NamesakesComeOutAsThemselves) {
  const fs::path src = root / "src";
  WriteFile(src / "README.TXT", "root\n");
  WriteFile(src / "SUB" / "README.TXT", "nested\n");
  WriteFile(src / "ONLY.TXT", "only\n");
  for (const char* k : {"ZIP", "ARJ"}) {
    SCOPED_TRACE(k);
    const std::string archive = std::string("S.") + k;
    const std::string make = std::string(k) == "ZIP" ? "zip -q -X " : "arj a -y -2d ";
    Sh(src, make + ShellQuote((files / archive).string()) + " README.TXT SUB/README.TXT ONLY.TXT >/dev/null");
    ArchiveView& v = Open(archive);
    for (const auto& [selection, bytes] : {std::pair{"README.TXT", "root\n"}, std::pair{"SUB/README.TXT", "nested\n"}}) {
      const auto path = Ok(ExtractOne(v, selection));
      ASSERT_TRUE(path) << selection;
      EXPECT_EQ(ReadFileBytes(*path), bytes) << selection;
    }
    const int slot = std::string(k) == "ZIP" ? kZipExtract : kArjExtract;
    const std::string line = config.archiverCommands[slot];
    config.archiverCommands[slot] =
        std::string(k) == "ZIP" ? "7z e -y -aoa -r -spd -p- -- #ARCHIVE# #FILENAME#" : "arj e -y -- #ARCHIVE# #FILENAME#";
    io.Clear();
    lines.clear();
    EXPECT_FALSE(Ok(ExtractOne(v, "README.TXT")));
    EXPECT_EQ(io.errors, std::vector<std::string>{"More than one entry has this name; not extracted"});
    EXPECT_TRUE(lines.empty());
    const auto only = Ok(ExtractOne(v, "ONLY.TXT"));
    ASSERT_TRUE(only);
    EXPECT_EQ(ReadFileBytes(*only), "only\n");
    config.archiverCommands[slot] = line;
  }
}

// A ZIP of one stored file whose data no longer match its CRC.
void Corrupt(const fs::path& zip, const std::string& data) {
  std::string bytes = ReadFileBytes(zip);
  auto at = bytes.find(data);
  ASSERT_NE(at, std::string::npos);
  bytes[at + data.size() / 2] ^= 0x20;
  WriteFileBytes(zip, bytes);
}

TEST_F(RealArchivers, FailedExtractionsReportFailureAndLeaveNothing) {
  const std::string data = "Original text that will be damaged in the archive.\r\n";
  // ZIP: a CRC error (7z exits 2 leaving a partial file) and an entry
  // encrypted with a password nobody typed.
  Make("CRC.ZIP", {{"DAMAGED.TXT", data}}, "zip -q -X -0 \"$A\"");
  Corrupt(files / "CRC.ZIP", data);
  Make("PW.ZIP", {{"SECRET.TXT", data}}, "zip -q -X -P hush \"$A\"");
  // ARJ: a CRC error (arj exits 3).
  Make("CRC.ARJ", {{"DAMAGED.TXT", data}}, "arj a -y -2d -m0 \"$A\" >/dev/null");
  Corrupt(files / "CRC.ARJ", data);
  // ARC: a CRC error (nomarch exits 1 with the bad file left).
  Make("CRC.ARC", {{"DAMAGED.TXT", data}}, "arc a \"$A\" >/dev/null");
  Corrupt(files / "CRC.ARC", data);

  for (const char* archive : {"CRC.ZIP", "PW.ZIP", "CRC.ARJ", "CRC.ARC"}) {
    SCOPED_TRACE(archive);
    ArchiveView& v = Open(archive);
    io.Clear();
    lines.clear();
    EXPECT_FALSE(Ok(ExtractOne(v, "1")));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_NE(io.Screen().find("P5"), std::string::npos);
    EXPECT_EQ(io.Screen().find("P4"), std::string::npos);
    EXPECT_EQ(WorkFiles(), CacheFiles());
    EXPECT_TRUE(v.ExtractedFiles().Empty());
  }
}

TEST_F(RealArchivers, PasswordQuestionNeverWaitsForAnyone) {
  // unzip without -P asks for the password on the controlling terminal; the
  // door's programs have none, so the question fails at once instead of
  // reaching the caller or waiting out the visit.
  Make("PW.ZIP", {{"SECRET.TXT", "secret\n"}}, "zip -q -X -P hush \"$A\"");
  config.archiverCommands[kZipExtract] = "unzip -qq -o -j #ARCHIVE# #FILENAME#";
  RunSettings rs;
  rs.workDir = work.string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  rs.keepRunning = [deadline] { return std::chrono::steady_clock::now() < deadline; };
  CommandHook limited = MakeCommandHook(rs);
  ProcessResult last;
  run = [&](std::string_view line, bool saveScreen) { return last = limited(line, saveScreen); };
  ArchiveView& v = Open("PW.ZIP");
  EXPECT_FALSE(Ok(ExtractOne(v, "SECRET.TXT")));
  EXPECT_EQ(last.status, ProcessResult::Status::Exited);
  EXPECT_FALSE(fs::exists(work / "SECRET.TXT"));
}

TEST_F(RealArchivers, ArchiverThatExitsZeroHavingWrittenNothingFails) {
  // Stored with a DOS backslash folder: the listing names it A.TXT, which
  // 7z does not match; it exits 0 having extracted nothing. A file of that
  // name from an earlier extraction must not pass for this one.
  const std::string data = "0123456789";
  ZipItem it;
  it.name = "DIR\\A.TXT";
  it.origSize = it.compSize = 10;
  it.crc = Crc32(data.data(), data.size());
  std::string bytes = ZipBytes({it});
  bytes.replace(bytes.find("xxxxxxxxxx"), 10, data);
  WriteFileBytes(files / "BS.ZIP", bytes);
  ArchiveView& v = Open("BS.ZIP");
  WriteFileBytes(work / "A.TXT", "an older file of the same name");
  EXPECT_FALSE(Ok(ExtractOne(v, "A.TXT")));
  EXPECT_FALSE(fs::exists(work / "A.TXT"));
  EXPECT_NE(io.Screen().find("P5"), std::string::npos);

  // The same with a line whose program only exits 0.
  Make("T.ZIP", {{"README.TXT", kReadme}}, "zip -q -X \"$A\"");
  config.archiverCommands[kZipExtract] = "true #ARCHIVE# #FILENAME#";
  ArchiveView& w = Open("T.ZIP");
  WriteFileBytes(work / "README.TXT", "stale");
  EXPECT_FALSE(Ok(ExtractOne(w, "README.TXT")));
  EXPECT_FALSE(fs::exists(work / "README.TXT"));
}

// Entry names (at most 12 characters, so the door will extract them) that
// would run a command, pass an option or leave the work directory if they
// reached the shell or the archiver as anything but one name.
const std::vector<std::string> kHostile = {";touch PWN;", "$(touch PWN)", "`touch PWN`", "a'b\"c;touch",
                                           "&&touch PWN", "x|touch PWN", "$HOME", "..", "-o", "--help"};

struct HostileKind {
  const char* name;
  const char* make;
};

TEST_F(RealArchivers, HostileEntryNamesStayNames) {
  const HostileKind kinds[] = {
      {"ZIP", "zip -q -X \"$A\" --"},
      {"ARJ", "arj a -y -2d \"$A\" -- >/dev/null"},
      {"LZH", "jlha a \"$A\" >/dev/null"},
  };
  for (const HostileKind& k : kinds) {
    SCOPED_TRACE(k.name);
    std::map<std::string, std::string> contents;
    for (const auto& n : kHostile) {
      if (n != "..") contents[n] = "content of " + n + "\n";
    }
    const std::string archive = std::string("H.") + k.name;
    Make(archive, contents, k.make);
    ArchiveView& v = Open(archive);
    const auto outside = [&] {
      std::set<std::string> out;
      for (auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().parent_path() != work) out.insert(e.path().string());
      }
      return out;
    };
    const auto before = outside();
    std::set<std::string> extracted;
    for (std::int32_t n = 1; n <= v.EntryCount(); ++n) {
      ArchiveEntry e;
      ASSERT_TRUE(Ok(v.FindEntry(std::to_string(n), e)));
      const bool ok = Ok(ExtractOne(v, e.name)).has_value();
      // Names starting with "-" are "Invalid" entries and never extracted.
      EXPECT_EQ(ok, e.name[0] != '-') << e.name;
      if (ok) {
        EXPECT_EQ(ReadFileBytes(work / e.name), "content of " + e.name + "\n") << e.name;
        extracted.insert(e.name);
      }
    }
    EXPECT_GE(extracted.size(), 6u);
    EXPECT_FALSE(MarkerAnywhere("PWN"));
    EXPECT_EQ(outside(), before);
    std::set<std::string> expected = extracted;
    expected.merge(CacheFiles());
    EXPECT_EQ(WorkFiles(), expected);
    v.Cleanup();
  }
}

}  // namespace
}  // namespace mx::test
