/*
 * Writes drop files into temporary node directories, reads them back with ReadDropFiles and checks
 * the CallerInfo that results. DoorSysLines supplies a complete DOOR.SYS, of which a test changes
 * single lines before Join turns them into file text. The ReadDropFiles tests cover line formats,
 * damaged input, the BBS directory, environment variables, the profile lookup and DOOR32.SYS as
 * the fallback. The MayDownload tests skip the files and fill a CallerInfo by hand, to check
 * ratios and daily limits at their exact edges.
 */
#include "door/records/drop_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/shared/bbs_fixtures.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using test::TempDir;

// The 52 lines of a DOOR.SYS as a Wildcat! node writes it, with the BBS
// directory on line 34 given by the test.
std::vector<std::string> DoorSysLines(const std::string& genPath) {
  return {"COM2:", "38400", "8", "3", "115200", "Y", "N", "Y", "Y", "JOHN Q. PUBLIC",
          "SPRINGFIELD, IL", "555-123-4567", "555-765-4321", "SECRET", "REGULAR", "12", "12/20/26",
          "3600", "60", "GR", "25", "N", "1,2,3", "1", "12/31/27", "42", "Z", "5", "20", "150",
          "2000", "01/01/70", "/bbs/main/", genPath, "THE SYSOP", "SYSOP", "00:00", "Y", "N", "Y",
          "7", "-10", "12/19/26", "13:45", "09:12", "10", "2", "300", "1200", "A comment", "3", "4"};
}

// Each line gets the end, the last one too, so the text closes with a line end; no lines give an
// empty string.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// Keeps the process environment as a test found it.
class EnvGuard {
 public:
  // The value is copied at once, because a later setenv may invalidate the pointer getenv
  // returned. The name is kept only as a pointer and has to outlive the guard, which a string
  // literal does.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  // An empty saved_ means the variable was not set at all, so it is removed again and not left
  // behind as an empty string.
  ~EnvGuard() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // Null removes the variable, which lets a table row stand for "not set".
  void Set(const char* value) const {
    if (value) ::setenv(name_, value, 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ReadDropFiles, TakesEveryFieldFromAWildcatDoorSys) {
  TempDir node;
  node.Write("DOOR.SYS", Join(DoorSysLines("/bbs/gen/"), "\r\n"));
  CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_TRUE(c.haveDoorSys);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_FALSE(c.localMode);
  EXPECT_EQ(c.baudRate, 38400u);
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(c.portRate, 115200u);
  EXPECT_EQ(c.userName, "JOHN Q. PUBLIC");
  EXPECT_EQ(c.location, "SPRINGFIELD, IL");
  EXPECT_EQ(c.securityName, "REGULAR");
  EXPECT_EQ(c.minutesLeft, 60);
  EXPECT_EQ(c.graphics, GraphicsMode::Ansi);
  EXPECT_EQ(c.screenLines, 24);
  EXPECT_EQ(c.totalUploads, 5);
  EXPECT_EQ(c.totalDownloads, 20);
  EXPECT_EQ(c.downloadKToday, 150u);
  EXPECT_EQ(c.genPath, "/bbs/gen/");
  EXPECT_EQ(c.filesToday, 2);
  EXPECT_EQ(c.uploadedK, 300u);
  EXPECT_EQ(c.downloadedK, 1200u);
  // node.str() has no slash at its end; startDir does, so a file name can be appended directly.
  EXPECT_EQ(c.startDir, node.str() + "/");
  EXPECT_FALSE(c.profileIndex);  // no BBS files at /bbs/gen/
  EXPECT_EQ(c.dataBits, 8);      // no SYSINFO.DAT

  const DoorSysExtras& x = c.extras;
  EXPECT_TRUE(x.screenDisplay);
  EXPECT_FALSE(x.printerOn);
  EXPECT_EQ(x.password, "SECRET");
  EXPECT_EQ(x.secondsLeft, 3600u);
  EXPECT_EQ(x.conferences, "1,2,3");
  EXPECT_EQ(x.defaultProtocol, 'Z');
  EXPECT_EQ(x.sysopName, "THE SYSOP");
  // Time credits keep their sign, whereas minutes left below zero are read as 0.
  EXPECT_EQ(x.timeCredits, -10);
  EXPECT_EQ(x.comment, "A comment");
  EXPECT_EQ(x.messagesLeft, 4);
  EXPECT_EQ(x.homePhone, "555-123-4567");
}

// How real BBS software writes the file: line 1 with or without the colon,
// CR LF or LF alone, upper- or lower-case file name.
TEST(ReadDropFiles, DoorSysVariantsOfRealBbsSoftware) {
  struct Case {
    const char* what;
    const char* fileName;
    const char* line1;
    const char* lineEnd;
    bool local;
    int port;
  };
  const Case cases[] = {
      {"COM1: with CR LF", "DOOR.SYS", "COM1:", "\r\n", false, 1},
      {"COM1 without colon", "DOOR.SYS", "COM1", "\r\n", false, 1},
      {"COM0: is local", "DOOR.SYS", "COM0:", "\r\n", true, 0},
      {"COM0 without colon is local", "DOOR.SYS", "COM0", "\n", true, 0},
      {"LF line ends", "DOOR.SYS", "COM3:", "\n", false, 3},
      {"lower-case file name", "door.sys", "COM4:", "\n", false, 4},
      {"mixed-case file name", "Door.Sys", "COM1:", "\r\n", false, 1},
      {"lower-case com", "DOOR.SYS", "com2:", "\r\n", false, 2},
      {"two-digit port", "DOOR.SYS", "COM12:", "\r\n", false, 12},
      {"no port at all", "DOOR.SYS", "LOCAL", "\r\n", true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new directory for each case: file names that differ only in case could otherwise lie side
    // by side, and an earlier case's file might be the one read.
    TempDir node;
    auto lines = DoorSysLines("/bbs/");
    lines[0] = k.line1;
    node.Write(k.fileName, Join(lines, k.lineEnd));
    CallerInfo c = ReadDropFiles(node.str()).value();
    EXPECT_TRUE(c.haveDoorSys);
    // Local mode follows from the port number: COM0 gives port 0, and so does a line that names no
    // port, such as LOCAL.
    EXPECT_EQ(c.localMode, k.local);
    EXPECT_EQ(c.comPort, k.port);
    // The rest of the file is read the same way whatever the variant.
    EXPECT_EQ(c.userName, "JOHN Q. PUBLIC");
    EXPECT_EQ(c.node, 3);
    EXPECT_EQ(c.screenLines, 24);
    EXPECT_EQ(c.extras.messagesLeft, 4);
  }
}

TEST(ReadDropFiles, GraphicsAndScreenLines) {
  struct Case {
    const char* graphics;
    GraphicsMode mode;
    const char* screen;
    int lines;
  };
  // The screen value is lowered by one and then held to 0..255: 25 gives 24, 1 gives 0, 0 stays 0
  // and does not wrap, and 999 becomes 998 and is cut to 255. The graphics words match in upper
  // case only, so "gr" means no graphics.
  for (const Case& k : {Case{"GR", GraphicsMode::Ansi, "25", 24}, Case{"RIP", GraphicsMode::Rip, "24", 23},
                        Case{"NG", GraphicsMode::None, "1", 0}, Case{"gr", GraphicsMode::None, "0", 0},
                        Case{"", GraphicsMode::None, "999", 255}}) {
    SCOPED_TRACE(k.graphics);
    TempDir node;
    auto lines = DoorSysLines("/bbs/");
    lines[19] = k.graphics;
    lines[20] = k.screen;
    node.Write("DOOR.SYS", Join(lines, "\r\n"));
    CallerInfo c = ReadDropFiles(node.str()).value();
    EXPECT_EQ(c.graphics, k.mode);
    EXPECT_EQ(c.screenLines, k.lines);
  }
}

// These defaults belong to a missing file only. A DOOR.SYS that is there but stops early gives 0
// minutes and 0 screen lines, not the 100 and 22 expected here.
TEST(ReadDropFiles, MissingDoorSysGivesLocalDefaults) {
  TempDir node;
  CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_FALSE(c.haveDoorSys);
  EXPECT_TRUE(c.localMode);
  EXPECT_EQ(c.comPort, 0);
  EXPECT_EQ(c.userName, "LOCAL");
  EXPECT_EQ(c.location, "UNKNOWN");
  EXPECT_EQ(c.securityName, "UNKNOWN");
  EXPECT_EQ(c.graphics, GraphicsMode::Ansi);
  EXPECT_EQ(c.screenLines, 22);
  EXPECT_EQ(c.minutesLeft, 100);
  EXPECT_EQ(c.node, 0);
  EXPECT_EQ(c.genPath, node.str() + "/");
  EXPECT_EQ(c.dataBits, 8);

  // Something named DOOR.SYS that is no file is no drop file either.
  std::filesystem::create_directory(node.File("DOOR.SYS"));
  c = ReadDropFiles(node.str()).value();
  EXPECT_FALSE(c.haveDoorSys);
  EXPECT_EQ(c.userName, "LOCAL");
}

TEST(ReadDropFiles, ShortFileLeavesTheMissingFieldsEmpty) {
  TempDir node;
  auto lines = DoorSysLines("/bbs/");
  lines.resize(12);
  node.Write("DOOR.SYS", Join(lines, "\r\n"));
  CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.location, "SPRINGFIELD, IL");
  EXPECT_EQ(c.securityName, "");
  EXPECT_EQ(c.minutesLeft, 0);
  EXPECT_EQ(c.screenLines, 0);
  // A missing graphics line leaves Ansi in place, while a line that is present but empty means
  // None, as GraphicsAndScreenLines shows.
  EXPECT_EQ(c.graphics, GraphicsMode::Ansi);
  EXPECT_EQ(c.totalDownloads, 0);
  // Without line 34 the BBS directory is the node directory, never a path
  // relative to wherever the door stands later.
  EXPECT_EQ(c.genPath, node.str() + "/");
  EXPECT_FALSE(c.profileIndex);

  // An empty file still counts as a DOOR.SYS, so the user name is empty and not the LOCAL of a
  // node without one.
  node.Write("DOOR.SYS", "");
  c = ReadDropFiles(node.str()).value();
  EXPECT_TRUE(c.haveDoorSys);
  EXPECT_TRUE(c.localMode);  // no port named
  EXPECT_EQ(c.userName, "");
}

TEST(ReadDropFiles, GarbageNumbersReadAsTheirLeadingNumberOrZero) {
  TempDir node;
  auto lines = DoorSysLines("/bbs/");
  lines[1] = "fast";              // baud: no number
  lines[3] = "  7 (node seven)";  // node: leading blanks, trailing text
  lines[4] = "99999999999999999999999";  // port rate: far too large
  lines[18] = "-5";               // minutes left below zero
  lines[27] = "70000";            // uploads beyond 16 bits
  lines[28] = "\x01\x02\xff";     // downloads: binary noise
  lines[47] = "12k";
  node.Write("DOOR.SYS", Join(lines, "\r\n"));
  CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_EQ(c.baudRate, 0u);
  EXPECT_EQ(c.node, 7);
  // Too large a number stops at the 32-bit maximum.
  EXPECT_EQ(c.portRate, 0xFFFFFFFFu);
  EXPECT_EQ(c.minutesLeft, 0);
  // 70000 is held at the 16-bit maximum; wrapping would give 4464, a believable but wrong count.
  EXPECT_EQ(c.totalUploads, 65535);
  EXPECT_EQ(c.totalDownloads, 0);
  EXPECT_EQ(c.uploadedK, 12u);
  EXPECT_EQ(c.userName, "JOHN Q. PUBLIC");
}

TEST(ReadDropFiles, OverlongLinesAreCutAndDoNotSpillIntoTheNext) {
  TempDir node;
  auto lines = DoorSysLines("/bbs/");
  lines[9] = std::string(5000, 'N');    // user name
  lines[10] = std::string(300, 'L');    // location
  lines[22] = std::string(100000, 'C'); // conferences
  node.Write("DOOR.SYS", Join(lines, "\n"));
  CallerInfo c = ReadDropFiles(node.str()).value();
  // Names are cut to 30 characters, the conference list further down to 255.
  EXPECT_EQ(c.userName, std::string(30, 'N'));
  EXPECT_EQ(c.location, std::string(30, 'L'));
  EXPECT_EQ(c.securityName, "REGULAR");
  EXPECT_EQ(c.extras.conferences, std::string(255, 'C'));
  // The conference number stands on the line right after the 100000-character one. Reading 1 here
  // proves that the cut-off rest was skipped up to the line end and not taken as the next field.
  EXPECT_EQ(c.extras.conference, 1);
  EXPECT_EQ(c.extras.messagesLeft, 4);
}

TEST(ReadDropFiles, CtrlZEndsTheFileAndNoiseDoesNotCrash) {
  TempDir node;
  auto lines = DoorSysLines("/bbs/");
  lines.resize(11);
  node.Write("DOOR.SYS", Join(lines, "\r\n") + "\x1a" + "GARBAGE\r\n");
  CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_EQ(c.location, "SPRINGFIELD, IL");
  EXPECT_EQ(c.extras.homePhone, "");

  std::string noise;
  // The unsigned product wraps by definition and its top byte is taken, giving 0x00, 0x9E and so
  // on. The bytes look random but are the same in each run, so a failure can be repeated.
  for (int i = 0; i < 200000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
  node.Write("DOOR.SYS", noise);
  c = ReadDropFiles(node.str()).value();  // any values, but an orderly result
  EXPECT_TRUE(c.haveDoorSys);
  EXPECT_LE(c.userName.size(), 30u);
  EXPECT_EQ(c.genPath.back(), '/');

  // A pipe in the drop file's place does not hang the start-up.
  TempDir piped;
  // Opening a pipe for reading normally blocks until a writer comes, and none does here. The
  // ASSERT matters because without the pipe the node would merely lack a DOOR.SYS, and the
  // local-mode check below would pass just the same.
  ASSERT_EQ(::mkfifo(piped.File("DOOR.SYS").c_str(), 0644), 0);
  c = ReadDropFiles(piped.str()).value();
  EXPECT_TRUE(c.localMode);
}

TEST(ReadDropFiles, BbsDirectoryRelativeOrDosIsTakenFromTheNodeDirectory) {
  struct Case {
    const char* line34;
    // Null marks the one row whose path is absolute and expected back unchanged.
    const char* genPath;  // below the node directory, "" for the node directory itself
    const char* placeholder;
  };
  // A relative path is put below the node directory and gets its closing slash. A DOS path, known
  // by a drive letter or backslashes, cannot be used here: genPath falls back to the node
  // directory and the original text is kept in genPathPlaceholder. A colon further inside does not
  // make a path DOS, so /srv/x:y/ stays as it is.
  for (const Case& k : {Case{"gen", "gen/", ""}, Case{"", "", ""}, Case{"X:\\GEN\\", "", "X:\\GEN\\"},
                        Case{"c:", "", "c:"}, Case{"GEN\\NODE1", "", "GEN\\NODE1"}, Case{"/srv/x:y/", nullptr, ""}}) {
    SCOPED_TRACE(k.line34);
    TempDir node;
    node.Write("DOOR.SYS", Join(DoorSysLines(k.line34), "\r\n"));
    const CallerInfo c = ReadDropFiles(node.str()).value();
    EXPECT_EQ(c.genPath, k.genPath ? node.str() + "/" + k.genPath : std::string("/srv/x:y/"));
    EXPECT_EQ(c.genPathPlaceholder, k.placeholder);
  }
}

TEST(ReadDropFiles, EnigmasDoorSysAsWritten) {
  // The file an unmodified ENiGMA 0.5 board wrote for a visit: COM1:, level
  // 100, DOS placeholders on lines 33 and 34, the daily limits 999999 K and
  // 9999 files.
  TempDir node;
  // MX_SOURCE_DIR has to be a string literal, since it is joined to the path by the compiler. The
  // copy gives the fixture a node directory of its own, which genPath is then expected to name.
  std::filesystem::copy_file(MX_SOURCE_DIR "/tests/fixtures/enigma/DOOR.SYS", node.File("DOOR.SYS"));
  const CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_FALSE(c.localMode);
  EXPECT_EQ(c.doorSysLines, 52);
  EXPECT_EQ(c.securityLevel, 100);
  EXPECT_EQ(c.genPath, node.str() + "/");
  EXPECT_EQ(c.genPathPlaceholder, "X:\\GEN\\");
  // No profile is found for this caller, so DailyLimitsOf gives the limits of the drop file
  // itself.
  EXPECT_EQ(DailyLimitsOf(c).files, 9999u);
  EXPECT_EQ(DailyLimitsOf(c).k, 999999u);
}

TEST(ReadDropFiles, DataBitsFromSysinfo) {
  struct Case {
    const char* file;
    int bits;
  };
  // Only the third line counts, and only its leading number: "5 bits" gives 5. A missing line, 0
  // and 99 all fall back to 8 data bits.
  for (const Case& k : {Case{"300\r\n1\r\n7\r\n", 7}, Case{"1\n2\n8\n", 8}, Case{"1\n2\n", 8},
                        Case{"1\n2\n0\n", 8}, Case{"1\n2\n99\n", 8}, Case{"a\nb\n5 bits\n", 5}}) {
    TempDir node;
    node.Write("SYSINFO.DAT", k.file);
    EXPECT_EQ(ReadDropFiles(node.str()).value().dataBits, k.bits) << k.file;
  }
}

TEST(ReadDropFiles, PortAddressAndIrqFromTheEnvironment) {
  // The environment is shared by the whole process, so values left behind would reach later tests.
  // Both guards must exist before the first Set, or they would save a test value as the original.
  EnvGuard base("WCBASEID");
  EnvGuard irq("WCIRQID");
  TempDir node;
  struct Case {
    const char* base;
    const char* irq;
    int baseValue, irqValue;
  };
  // Decimal 1016 is the same address as $3F8, and blanks around a number are allowed. This reading
  // is stricter than that of DOOR.SYS numbers: hex digits without a prefix give 0 and not a
  // leading 3, and 70000, beyond 16 bits, gives 0 instead of the maximum.
  for (const Case& k : {Case{"1016", "5 ", 1016, 5}, Case{"$3F8", "4", 0x3F8, 4},
                        Case{"0x2F8", " 3", 0x2F8, 3}, Case{"3F8", "five", 0, 0},
                        Case{nullptr, nullptr, 0, 0}, Case{"70000", "", 0, 0}}) {
    base.Set(k.base);
    irq.Set(k.irq);
    CallerInfo c = ReadDropFiles(node.str()).value();
    EXPECT_EQ(c.baseAddress, k.baseValue) << (k.base ? k.base : "(unset)");
    EXPECT_EQ(c.irq, k.irqValue) << (k.irq ? k.irq : "(unset)");
  }
}

TEST(ReadDropFiles, LooksUpTheCallersProfileInTheBbsDirectory) {
  TempDir node, bbs;
  bbs.Write("MAKEWILD.DAT", test::MakewildBytes(100, 20));
  bbs.Write("SECLEVEL.DAT", test::SeclevelFile({{"NEW"}, {"SYSOP"}, {"REGULAR", 2, 10}}, 325));
  node.Write("DOOR.SYS", Join(DoorSysLines(bbs.str()), "\r\n"));
  CallerInfo c = ReadDropFiles(node.str()).value();
  EXPECT_EQ(c.genPath, bbs.str() + "/");
  ASSERT_EQ(c.profileIndex, 2);
  EXPECT_EQ(c.profile.name, "REGULAR");
  EXPECT_EQ(c.profile.fileRatio, 10);
}

TEST(MayDownload, RatiosAndDailyLimits) {
  struct Case {
    const char* what;
    test::ProfileFields profile;
    unsigned uploads, downloads, kUp, kDown, filesToday, kToday;
    bool allowed;
    // MayDownload changes its argument: an upload count of 0 is raised to 1, even when the answer
    // is no or there is no profile. Otherwise a new caller's file ratio would allow 10 * 0 = 0
    // downloads.
    unsigned uploadsAfter;
    unsigned visitFiles = 0, visitBytes = 0;  // what this visit sent so far
  };
  // Reaching a limit already refuses. With ratio 10 and uploads counted as 1, the ninth download
  // leaves the caller allowed and the tenth does not; 100 K uploaded at ratio 4 allows 399 K but
  // not 400. The visit's bytes are added in kilobytes: 900 + 100 * 1024 / 1024 meets the limit of
  // 1000, with 99 * 1024 it is 999 and passes.
  const Case cases[] = {
      {"no profile", {}, 0, 500, 0, 90000, 900, 90000, true, 1},
      {"file ratio not reached", {"R", 2, 10}, 0, 9, 0, 0, 0, 0, true, 1},
      {"file ratio reached, enforced", {"R", 2, 10}, 0, 10, 0, 0, 0, 0, false, 1},
      {"file ratio reached, not enforced", {"R", 1, 10}, 0, 10, 0, 0, 0, 0, true, 1},
      {"kilobyte ratio reached, enforced", {"R", 2, 0, 0, 0, 4}, 3, 0, 100, 400, 0, 0, false, 3},
      {"kilobyte ratio not reached", {"R", 2, 0, 0, 0, 4}, 3, 0, 100, 399, 0, 0, true, 3},
      // 16-bit products would wrap (20 x 5000 = 100000) and refuse a heavy uploader.
      {"large kilobyte product is whole", {"R", 2, 0, 0, 0, 20}, 1, 0, 5000, 50000, 0, 0, true, 1},
      {"daily file limit reached", {"R", 0, 0, 5}, 1, 0, 0, 0, 5, 0, false, 1},
      {"daily file limit not reached", {"R", 0, 0, 5}, 1, 0, 0, 0, 4, 0, true, 1},
      {"daily kilobyte limit reached", {"R", 0, 0, 0, 1000}, 1, 0, 0, 0, 0, 1000, false, 1},
      {"daily kilobyte limit not reached", {"R", 0, 0, 0, 1000}, 1, 0, 0, 0, 0, 999, true, 1},
      {"limit refuses whatever the ratio", {"R", 1, 10, 5}, 9, 0, 0, 0, 5, 0, false, 9},
      // The drop file's figures are those of the visit's start; its own
      // downloads count on top of them.
      {"visit's files reach the daily limit", {"R", 0, 0, 5}, 1, 0, 0, 0, 3, 0, false, 1, 2},
      {"visit's files below the daily limit", {"R", 0, 0, 5}, 1, 0, 0, 0, 3, 0, true, 1, 1},
      {"visit's bytes reach the daily K limit", {"R", 0, 0, 0, 1000}, 1, 0, 0, 0, 0, 900, false, 1, 1, 100 * 1024},
      {"visit's bytes below the daily K limit", {"R", 0, 0, 0, 1000}, 1, 0, 0, 0, 0, 900, true, 1, 1, 99 * 1024},
      {"visit's files reach the file ratio", {"R", 2, 10}, 0, 8, 0, 0, 0, 0, false, 1, 2},
      {"visit's bytes reach the K ratio", {"R", 2, 0, 0, 0, 4}, 3, 0, 100, 300, 0, 0, false, 3, 1, 100 * 1024},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CallerInfo c;
    // An empty name stands for a caller without a profile, so profileIndex stays unset.
    if (!k.profile.name.empty()) {
      // The profile takes the same way as one from disk, encoded to a record and then decoded, so
      // its fields also have to agree with the record layout.
      auto rec = test::SeclevelRecord(k.profile, kSecurityProfileBytes);
      std::array<std::uint8_t, kSecurityProfileBytes> b{};
      // The record must not be longer than kSecurityProfileBytes, as the copy does not check the
      // room in b.
      std::copy(rec.begin(), rec.end(), b.begin());
      c.profile = SecurityProfile::Decode(b);
      // Index 0 is a real profile; only an unset index means there is none.
      c.profileIndex = 0;
    }
    // The table uses plain unsigned numbers for fields of 16 bits, so a new row has to stay below
    // 65536 or the cast will silently cut it.
    c.totalUploads = static_cast<std::uint16_t>(k.uploads);
    c.totalDownloads = static_cast<std::uint16_t>(k.downloads);
    c.uploadedK = k.kUp;
    c.downloadedK = k.kDown;
    c.filesToday = static_cast<std::uint16_t>(k.filesToday);
    c.downloadKToday = k.kToday;
    c.downloadCount = static_cast<std::uint16_t>(k.visitFiles);
    c.downloadBytes = k.visitBytes;
    EXPECT_EQ(MayDownload(c), k.allowed);
    // Has to come after the MayDownload call, which is what raises the count.
    EXPECT_EQ(c.totalUploads, k.uploadsAfter);
  }
}

TEST(MayDownload, WithoutAProfileTheDropFilesDailyLimitsApply) {
  struct Case {
    const char* what;
    unsigned fileLimit, kLimit, filesToday, kToday, visitFiles, visitBytes;
    bool allowed;
  };
  // A limit of 0 means no limit, so 500 files and 90000 K pass in the first row. Otherwise today's
  // figures and the visit's are added: 1 + 1 files reach 2, and 90 K plus 10 * 1024 bytes reach
  // 100 K.
  const Case cases[] = {
      {"no limits (0)", 0, 0, 500, 90000, 3, 0, true},
      {"files below", 2, 0, 1, 0, 0, 0, true},
      {"files reached with the visit's", 2, 0, 1, 0, 1, 0, false},
      {"kilobytes reached", 0, 100, 0, 100, 0, 0, false},
      {"kilobytes reached with the visit's", 0, 100, 0, 90, 1, 10 * 1024, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // profileIndex is left unset, which is what makes the limits in extras count.
    CallerInfo c;
    c.extras.dailyFileLimit = static_cast<std::uint16_t>(k.fileLimit);
    c.extras.dailyDownloadLimit = k.kLimit;
    c.filesToday = static_cast<std::uint16_t>(k.filesToday);
    c.downloadKToday = k.kToday;
    c.downloadCount = static_cast<std::uint16_t>(k.visitFiles);
    c.downloadBytes = k.visitBytes;
    EXPECT_EQ(MayDownload(c), k.allowed);
  }
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// DOOR32.SYS as Mystic, Synchronet and ENiGMA write it, read when the node
// has no DOOR.SYS.
TEST(ReadDropFiles, Door32SysWhenThereIsNoDoorSys) {
  struct Case {
    const char* name;
    std::string text;
    bool local;
    CallerInfo::CommType comm;
    int handle;
    std::string user;
    std::optional<long> level;
    int minutes;
    GraphicsMode graphics;
    int node;
  };
  const Case cases[] = {
      {"telnet socket", "2\r\n7\r\n38400\r\nMystic 1.12\r\n4\r\nJane Caller\r\njc\r\n90\r\n45\r\n1\r\n3\r\n", false,
       CallerInfo::CommType::Telnet, 7, "Jane Caller", 90, 45, GraphicsMode::Ansi, 3},
      {"local, LF lines, alias only", "0\n0\n0\nENiGMA\n1\n\nsysop\n255\n120\n0\n1\n", true,
       CallerInfo::CommType::Local, 0, "sysop", 255, 120, GraphicsMode::None, 1},
      {"serial, RIP, no number as level", "1\n4\n19200\nSBBS\n2\nA B\nab\nten\n5\n3\n2\n", false,
       CallerInfo::CommType::Serial, 4, "A B", std::nullopt, 5, GraphicsMode::Rip, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir node;
    node.Write("door32.sys", c.text);  // Linux BBSes write it in lower case
    const CallerInfo info = ReadDropFiles(node.str()).value();
    EXPECT_FALSE(info.haveDoorSys);
    EXPECT_TRUE(info.haveDoor32Sys);
    EXPECT_EQ(info.door32SysLines, 11);
    EXPECT_EQ(info.localMode, c.local);
    EXPECT_EQ(info.door32Comm, c.comm);
    EXPECT_EQ(info.lineHandle, c.handle);
    EXPECT_EQ(info.userName, c.user);
    // "ten" must leave the level unset and not become 0, since 0 would be a level like any other
    // and be compared with the thresholds.
    EXPECT_EQ(info.securityLevel, c.level);
    EXPECT_EQ(info.minutesLeft, c.minutes);
    EXPECT_EQ(info.graphics, c.graphics);
    EXPECT_EQ(info.node, c.node);
    EXPECT_EQ(info.genPath, node.str() + "/");  // its activity log is in the node directory
  }
  // DOOR.SYS wins when both are there.
  TempDir both;
  both.Write("DOOR.SYS", Join(DoorSysLines(""), "\r\n"));
  // This text alone would give the user name Jane Caller, so the name checked below tells which of
  // the two files was read.
  both.Write("DOOR32.SYS", cases[0].text);
  const CallerInfo info = ReadDropFiles(both.str()).value();
  EXPECT_TRUE(info.haveDoorSys);
  EXPECT_FALSE(info.haveDoor32Sys);
  EXPECT_EQ(info.userName, "JOHN Q. PUBLIC");
}

TEST(ReadDropFiles, DoorSysSecurityLevelIsANumberWhenTheLineIsOne) {
  // The whole line must be a number, blanks around it aside. The leading-number rule of the other
  // fields does not hold here: "10X" may be the name of a level, and reading it as 10 could grant
  // rights by mistake.
  for (const auto& [line, level] : std::vector<std::pair<std::string, std::optional<long>>>{
           {"REGULAR", std::nullopt}, {"110", 110}, {" 20 ", 20}, {"10X", std::nullopt}}) {
    TempDir node;
    std::vector<std::string> lines = DoorSysLines("");
    lines[14] = line;
    node.Write("DOOR.SYS", Join(lines, "\r\n"));
    EXPECT_EQ(ReadDropFiles(node.str()).value().securityLevel, level) << line;
  }
}

}  // namespace
}  // namespace mx
