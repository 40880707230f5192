// Archives of today's file areas through the real door: long names, folders,
// UTF-8 names and one final name in two folders, in ZIPs written by Info-ZIP
// and by 7-Zip. The caller reads, searches, marks and downloads them by
// whole name, number and wildcard; every arrival in rz is compared with the
// entry it came from.
#include <gtest/gtest.h>

#include "download_visit.h"
#include "support/rar_writer.h"

namespace mx::test {
namespace {

// Stored in this order (Make passes the names sorted): record 1 is the root
// README.TXT, record 2 its namesake in a folder, record 5 the UTF-8 name.
const std::vector<std::pair<std::string, std::string>> kModern = {
    {"README.TXT", "the root readme\r\n"},
    {"SUB/README.TXT", "the nested readme, another file\r\n"},
    {"a-rather-long-file-name-of-data.bin", NoiseBytes(20000, 77)},
    {"docs/installation-guide.txt", "Install with care.\r\nStep two: the needle is here.\r\n"},
    {"docs/\xc3\xa9t\xc3\xa9-notes.txt", "notes under a UTF-8 name\r\n"},
};

std::map<std::string, std::string> AsMap(const std::vector<std::pair<std::string, std::string>>& files) {
  return {files.begin(), files.end()};
}

// Every file 7z unpacks from `archive`, by its whole path, with its bytes.
std::map<std::string, std::string> Unpacked(const fs::path& archive) {
  const fs::path out = archive.parent_path() / "unpacked";
  fs::remove_all(out);
  fs::create_directories(out);
  Sh(out, "7z x -y " + ShellQuote(archive.string()) + " >/dev/null");
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(out)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), out).string()] = ReadFile(e.path());
  }
  fs::remove_all(out);
  return files;
}

struct Maker {
  const char* label;
  const char* make;  // "$A" the archive, the names follow; empty: a RAR 5 by the test kit
  const char* archive = "MODERN.ZIP";
};
void PrintTo(const Maker& m, std::ostream* os) { *os << m.label; }

class WholeNames : public DownloadVisit, public ::testing::WithParamInterface<Maker> {
 protected:
  void SetUp() override {
    DownloadVisit::SetUp();
    RequireTool("rz");
  }
};

TEST_P(WholeNames, ReadSearchMarkAndDownloadByWholeName) {
  const Maker& m = GetParam();
  if (*m.make != '\0') {
    Make(m.archive, kModern, m.make);
  } else {
    std::vector<RarFile> files;
    for (const auto& [name, bytes] : kModern) files.push_back({name, bytes});
    WriteFile(area / m.archive, Rar5Stored(files));
  }
  Start(m.archive, Downloader());
  // The listing cuts the long name and notes "Path"; the whole name stands
  // on the line beneath.
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
  const std::string listing = PlainText(session->CallerBytes());
  EXPECT_NE(listing.find("installation"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Path"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n    docs/installation-guide.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n    SUB/README.TXT"), std::string::npos) << listing;
  Answer("\r", kMenuPrompt);

  // R by the whole name typed in upper case; the reader's title is the
  // whole name.
  Answer("R DOCS/INSTALLATION-GUIDE.TXT\r", "docs/installation-guide.txt EOF");
  EXPECT_NE(Seen().find("Install with care."), std::string::npos) << Seen();
  Answer("S", kMenuPrompt);

  // T over every entry: found in the long-named one, none refused.
  Answer("T A\r", "Text to search for?");
  Answer("needle\r", "Search SUB/README.TXT?");
  Answer("A", "docs/installation-guide.txt EOF");
  Answer("S", kMenuPrompt);
  EXPECT_EQ(Seen().find("Invalid file name"), std::string::npos) << Seen();

  // Marks by whole name (either slash), wildcard and number: every entry,
  // both README.TXT among them; the marks list shows the whole names.
  Answer("M SUB\\README.TXT *.BIN 5 DOCS/INSTALLATION-GUIDE.TXT README.TXT\r", kMenuPrompt);
  Answer("E\r", "[Q]uit (Enter)?");
  EXPECT_NE(Seen().find("\n    docs/installation-guide.txt"), std::string::npos) << Seen();
  EXPECT_NE(Seen().find("5 file(s)"), std::string::npos) << Seen();
  Answer("Q", kMenuPrompt);
  DownloadIntoRz("Z");
  EXPECT_EQ(Unpacked(inbox / "MOSSL001.ZIP"), AsMap(kModern));

  // One entry as it is: the long name whole, and the UTF-8 name.
  for (const auto& [selection, index] : {std::pair{"*.BIN", 2}, std::pair{"5", 4}}) {
    const auto& [whole, bytes] = kModern[static_cast<std::size_t>(index)];
    SCOPED_TRACE(whole);
    Answer(std::string("M ") + selection + "\r", kMenuPrompt);
    DownloadIntoRz("N");
    const fs::path arrived = inbox / fs::path(whole).filename();
    ASSERT_TRUE(fs::exists(arrived)) << whole;
    EXPECT_EQ(ReadFile(arrived), bytes);
  }
  QuitNormally();
  EXPECT_TRUE(WorkDirGone());
}

INSTANTIATE_TEST_SUITE_P(Zips, WholeNames,
                         ::testing::Values(Maker{"InfoZip", "zip -q -X \"$A\""},
                                           Maker{"SevenZip", "7z a -tzip -bd -bso0 \"$A\""}),
                         [](const auto& info) { return std::string(info.param.label); });

// The formats the door reads in-process: a 7z by 7-Zip, a RAR 5 by the test
// kit (stored in the order given, as Make gives the names).
INSTANTIATE_TEST_SUITE_P(Today, WholeNames,
                         ::testing::Values(Maker{"SevenZipArchive", "7z a -bd -bso0 \"$A\"", "MODERN.7Z"},
                                           Maker{"Rar5", "", "MODERN.RAR"}),
                         [](const auto& info) { return std::string(info.param.label); });

using Namesakes = DownloadVisit;

// README.TXT and SUB/README.TXT: entry 1 is read and sent as itself, never
// its namesake in the folder.
TEST_F(Namesakes, TheListedEntryIsReadAndSent) {
  Make("SAME.ZIP", {{"README.TXT", "the root file\r\n"}, {"SUB/README.TXT", "the other file\r\n"}},
       "zip -q -X \"$A\"");
  Start("SAME.ZIP", Downloader());
  PastFirstListing();
  Answer("R 1\r", "README.TXT EOF");
  EXPECT_NE(Seen().find("the root file"), std::string::npos) << Seen();
  EXPECT_EQ(Seen().find("the other file"), std::string::npos) << Seen();
  Answer("S", kMenuPrompt);
  Answer("R 2\r", "SUB/README.TXT EOF");
  EXPECT_NE(Seen().find("the other file"), std::string::npos) << Seen();
  Answer("S", kMenuPrompt);

  Answer("M 1\r", kMenuPrompt);
  DownloadIntoRz("N");
  EXPECT_EQ(ReadFile(inbox / "README.TXT"), "the root file\r\n");
  QuitNormally();
}

// An entry named like the download archive is packed with the others; the
// archive sent holds every marked entry.
TEST_F(Namesakes, EntryNamedLikeTheDownloadArchiveIsSentInIt) {
  const std::vector<std::pair<std::string, std::string>> files = {{"B.TXT", "bee\r\n"},
                                                                   {"MOSSL001.ZIP", "not the download\r\n"}};
  Make("CLASH.ZIP", files, "zip -q -X \"$A\"");
  Start("CLASH.ZIP", Downloader());
  PastFirstListing();
  Answer("M *.*\r", kMenuPrompt);
  DownloadIntoRz("Z");
  EXPECT_EQ(Unpacked(inbox / "MOSSL001.ZIP"), AsMap(files));
  QuitNormally();
}

}  // namespace
}  // namespace mx::test
