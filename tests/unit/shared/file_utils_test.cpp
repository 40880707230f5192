#include "shared/file_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

class FileUtilsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.File(name); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in a directory, temporary copies included.
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir temp_{"files"};
  const std::string dir_ = temp_.str();
};

TEST_F(FileUtilsTest, CopyKeepsBytesStampAndModeWithOrWithoutSlash) {
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 7);
  std::string source = Write("DATA.BIN", data);
  const struct timespec stamp[2] = {{1000000000, 0}, {812345678, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), stamp, 0), 0);
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  fs::create_directory(Path("dl"));

  for (std::string target : {Path("dl"), Path("dl") + "/"}) {
    const Result<void> copied = CopyFile(source, target);
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(Names(Path("dl")), std::vector<std::string>{"DATA.BIN"});
    EXPECT_EQ(Read(Path("dl/DATA.BIN")), data);
    struct stat info {};
    ASSERT_EQ(stat(Path("dl/DATA.BIN").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 812345678);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
  }
}

TEST_F(FileUtilsTest, CopyOntoItselfKeepsTheFile) {
  std::string source = Write("SELF.TXT", "keep me");
  const Result<void> copied = CopyFile(source, dir_);
  EXPECT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(Read(source), "keep me");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"SELF.TXT"});
}

// The message a failed copy gives, "" for one that succeeded.
std::string CopyError(std::string_view source, std::string_view targetDir) {
  const Result<void> copied = CopyFile(source, targetDir);
  return copied ? std::string() : copied.error().message();
}

TEST_F(FileUtilsTest, CopyFailuresSayWhatFailed) {
  EXPECT_EQ(CopyError(Path("MISSING.ZIP"), dir_), "Unable to open source file for file copy");
  fs::create_directory(Path("sub"));
  EXPECT_EQ(CopyError(Path("sub"), dir_ + "/x"), "Unable to open source file for file copy");

  std::string source = Write("A.TXT", "abc");
  EXPECT_EQ(CopyError(source, Path("no/such/dir")), "Unable to open destination file for file copy");
  // A directory where the copy would go is no destination either.
  fs::create_directory(Path("sub/A.TXT"));
  EXPECT_EQ(CopyError(source, Path("sub")), "Unable to open destination file for file copy");

  // /proc/self/mem opens but fails its first read (offset 0 is unmapped).
  std::vector<char> buffer(kCopyBufferSize);
  EXPECT_EQ(CopyCore("/proc/self/mem", Path("MEM"), buffer), kCopyRead);
  EXPECT_FALSE(fs::exists(Path("MEM")));
  EXPECT_EQ(CopyMessage(kCopyRead), "Error reading from source file for file copy");

  EXPECT_EQ(CopyMessage(kCopyOk), "File copy successful!");
  EXPECT_EQ(CopyMessage(5), "Error getting date/time stamp for source file during file copy");
  EXPECT_EQ(CopyMessage(6), "Error setting date/time stamp for destination file during file copy");
  EXPECT_EQ(CopyMessage(7), "Error closing destination file during file copy");
  EXPECT_EQ(CopyMessage(8), "Undefined file copy error");
}

// A write that fails half-way (the file-size limit stands in for a full
// disk) leaves neither a partial copy nor a temporary file, and an older
// file of the same name is left as it was.
TEST_F(FileUtilsTest, FailedWriteLeavesNoPartialCopy) {
  std::string source = Write("BIG.BIN", std::string(200000, 'b'));
  fs::create_directory(Path("dl"));
  Write("dl/BIG.BIN", "older file");

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 50000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = CopyError(source, Path("dl"));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "Error writing to destination file for file copy");
  EXPECT_EQ(Names(Path("dl")), std::vector<std::string>{"BIG.BIN"});
  EXPECT_EQ(Read(Path("dl/BIG.BIN")), "older file");
}

TEST_F(FileUtilsTest, ExistsSizeAndDelete) {
  std::string file = Write("F.TXT", "12345");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir_));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(Path("*.TXT")));
  EXPECT_EQ(FileSizeOf(file), 5);
  EXPECT_EQ(FileSizeOf(Path("NONE")), 0);
  EXPECT_EQ(FileSizeOf(dir_), 0);

  DeleteFileQuiet(file);
  EXPECT_FALSE(FileExists(file));
  DeleteFileQuiet(file);  // already gone: no complaint
  DeleteFileQuiet(dir_);  // a directory is not deleted
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(FileUtilsTest, CurrentDirIsTheWorkingDirectory) {
  EXPECT_EQ(CurrentDir(), fs::current_path().string());
}

TEST_F(FileUtilsTest, FindTextLineCountsLinesOfEveryEnding) {
  std::string file = Write("T.TXT", "First line\r\nsecond\rthird Needle\nfourth\r\n");
  EXPECT_EQ(FindTextLine(file, "FIRST"), 1);
  EXPECT_EQ(FindTextLine(file, "SECOND"), 2);
  EXPECT_EQ(FindTextLine(file, "NEEDLE"), 3);
  EXPECT_EQ(FindTextLine(file, "FOURTH"), 4);
  EXPECT_EQ(FindTextLine(file, "ABSENT"), 0);
  EXPECT_EQ(FindTextLine(file, "LINESECOND"), 0);  // no match across a line end
  EXPECT_EQ(FindTextLine(file, ""), 0);
  EXPECT_EQ(FindTextLine(Path("NONE"), "X"), 0);

  std::string eof = Write("Z.TXT", "one\r\ntwo\x1Athree\r\n");
  EXPECT_EQ(FindTextLine(eof, "TWO"), 2);
  EXPECT_EQ(FindTextLine(eof, "THREE"), 0);  // after Ctrl-Z

  std::string longLine = Write("L.TXT", std::string(254, '.') + "HIDDEN\nnext HIDDEN\n");
  EXPECT_EQ(FindTextLine(longLine, "HIDDEN"), 2);  // only 255 characters of line 1 count
}

TEST_F(FileUtilsTest, TransferSecondsByConnectRate) {
  std::string file = Write("S.BIN", std::string(960000, 's'));
  using std::chrono::seconds;
  EXPECT_EQ(TransferSeconds(file, 9600), seconds(1000));
  EXPECT_EQ(TransferSeconds(file, 38400), seconds(960000 / 3500));
  EXPECT_EQ(TransferSeconds(file, 300), seconds(32000));
  EXPECT_EQ(TransferSeconds(Path("NONE"), 2400), seconds(0));
  EXPECT_EQ(CharsPerSecond(14400), 1500);
  EXPECT_EQ(CharsPerSecond(19200), 1800);
}

}  // namespace
}  // namespace mx
