// The line sources under the text reader: line ends of every form, refills
// between CR and LF, long lines, the checkpoint index against a plain
// reference split, the hex dump, and files that are not what they seem.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/viewers/hex_line_source.h"
#include "door/viewers/line_indexed_file.h"
#include "door/viewers/text_line_source.h"
#include "door/viewers/text_viewer.h"
#include "shared/file_utils.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

// The lines of a text as the reader must see them, split the plain way.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::string cur;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur.substr(0, 255));
      cur.clear();
      any = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) lines.push_back(cur.substr(0, 255));
  return lines;
}

// Every line the source gives until it is at its end, and what the read
// past the end returned.
std::vector<std::string> ReadAll(LineSource& source, std::string* pastEnd = nullptr) {
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    source.ReadLine(line);
    if (source.AtEnd()) break;
    lines.push_back(line);
  }
  if (pastEnd) *pastEnd = line;
  return lines;
}

class LineSources : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::TempDir dir;
};

struct EndCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(LineSources, EveryLineEndFormEndsOneLine) {
  const std::string x255(255, 'x');
  const EndCase cases[] = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"no end on the last line", "A\r\nB", {"A", "B"}},
      {"Ctrl-Z at the end", "A\r\nB\r\n\x1a", {"A", "B"}},
      {"Ctrl-Z ends the text", "A\r\n\x1a" "B\r\n", {"A"}},
      {"LF alone", "A\nB\n", {"A", "B"}},
      {"CR alone", "A\rB\r", {"A", "B"}},
      {"empty lines of each form", "A\n\nB\r\rC\r\n\r\nD", {"A", "", "B", "", "C", "", "D"}},
      {"LF CR is two ends", "A\n\rB", {"A", "", "B"}},
      {"only a line end", "\r\n", {""}},
      {"empty file", "", {}},
      {"300-character line", std::string(300, 'y') + "\r\nnext\r\n", {std::string(255, 'y'), "next"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextLineSource source(Write("T.TXT", c.bytes), 2048);
    EXPECT_EQ(source.LineCount(), static_cast<std::int64_t>(c.lines.size()));
    EXPECT_EQ(source.AtEnd(), c.lines.empty());
    std::string pastEnd = "unset";
    EXPECT_EQ(ReadAll(source, &pastEnd), c.lines);
    EXPECT_EQ(pastEnd, "");
    EXPECT_EQ(source.File()->Status(), BlockReader::kEndOfFile);
  }
}

TEST_F(LineSources, CrLfSplitByARefillIsOneLineEnd) {
  // The buffer of 256 ends with the CR; its LF opens the next block.
  for (std::size_t at : {254u, 255u, 256u, 511u}) {
    SCOPED_TRACE(at);
    const std::string bytes = std::string(at, 'x') + "\r\nB\r\n" + std::string(300, 'z') + "\r\nC";
    TextLineSource source(Write("R.TXT", bytes), 256);
    EXPECT_EQ(ReadAll(source), ReferenceLines(bytes));
    EXPECT_EQ(source.LineCount(), 4);
    for (std::int64_t l : {3, 1, 2, 4}) {
      source.GotoLine(l);
      EXPECT_EQ(source.File()->LineText(), ReferenceLines(bytes)[static_cast<std::size_t>(l - 1)]) << l;
    }
  }
}

// A few thousand lines of every length and line end, read through a small
// buffer: GotoLine to any line leaves exactly that line as the last read.
TEST_F(LineSources, GotoLineReachesEveryLineThroughTheIndex) {
  std::mt19937 rng(7);
  std::string bytes;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    const int len = i % 97 == 0 ? 700 : static_cast<int>(rng() % 90);
    for (int k = 0; k < len; ++k) bytes += static_cast<char>('a' + (i + k) % 26);
    bytes += ends[rng() % 3];
  }
  const std::vector<std::string> ref = ReferenceLines(bytes);
  auto file = LineIndexedFile::Init(Write("BIG.TXT", bytes), 256);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->LineCount(), static_cast<std::int64_t>(ref.size()));
  EXPECT_EQ(file->CheckpointCapacity(), static_cast<std::int64_t>(bytes.size() / 256 + 1));
  EXPECT_LE(static_cast<std::int64_t>(file->Checkpoints().size()), file->CheckpointCapacity());
  EXPECT_EQ(file->Checkpoints().front().firstLine, 1);
  EXPECT_EQ(file->Checkpoints().front().position, 0);
  std::vector<std::int64_t> targets = {static_cast<std::int64_t>(ref.size()), 1, 2, 1500, 1501, 97, 98};
  for (int i = 0; i < 200; ++i) targets.push_back(1 + static_cast<std::int64_t>(rng() % ref.size()));
  std::string line;
  for (std::int64_t l : targets) {
    file->GotoLine(l);
    ASSERT_EQ(file->LineText(), ref[static_cast<std::size_t>(l - 1)]) << l;
    if (l < static_cast<std::int64_t>(ref.size())) {
      ASSERT_EQ(file->ReadLine(line), BlockReader::kOk);
      ASSERT_EQ(line, ref[static_cast<std::size_t>(l)]) << l + 1;
    }
  }
  // Back to the top, and past the end.
  file->GotoLine(0);
  file->ReadLine(line);
  EXPECT_EQ(line, ref[0]);
  file->GotoLine(file->LineCount() + 1);
  EXPECT_EQ(file->Status(), BlockReader::kBeyondData);
}

TEST_F(LineSources, CheckpointCapacityFollowsTheBufferSize) {
  std::string bytes;
  while (bytes.size() < 6000) bytes += "line of text\r\n";
  bytes.resize(6000);
  auto file = LineIndexedFile::Init(Write("S.TXT", bytes), 2048);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->CheckpointCapacity(), 3);
  const auto ref = ReferenceLines(bytes);
  file->GotoLine(file->LineCount());
  EXPECT_EQ(file->LineText(), ref.back());
  file->GotoLine(1);
  EXPECT_EQ(file->LineText(), ref.front());
  EXPECT_FALSE(LineIndexedFile::Init(Write("S.TXT", bytes), 255));
}

TEST_F(LineSources, HexDumpLines) {
  auto hex = HexLineSource::Init(Write("H.BIN", std::string("\x41\x0A\x7F", 3)));
  ASSERT_TRUE(hex);
  std::string line;
  hex->ReadLine(line);
  EXPECT_EQ(line, "00000000   41 0A 7F   A..");
  EXPECT_TRUE(hex->AtEnd());

  std::string sixteen = "0123456789@BCDEF";
  hex = HexLineSource::Init(Write("H.BIN", sixteen + "\x01"));
  hex->ReadLine(line);
  // "@" is a dot: the dump goes through the colour-code output.
  EXPECT_EQ(line, "00000000   30 31 32 33 34 35 36 37 38 39 40 42 43 44 45 46   0123456789.BCDEF");
  EXPECT_FALSE(hex->AtEnd());
  hex->ReadLine(line);
  EXPECT_EQ(line, "00000010   01   .");
  EXPECT_TRUE(hex->AtEnd());
  hex->GotoLine(1);
  hex->ReadLine(line);
  EXPECT_EQ(line, "00000010   01   .");

  // A size that is a multiple of 16 gives one more line with the position.
  hex = HexLineSource::Init(Write("H.BIN", sixteen));
  hex->ReadLine(line);
  hex->ReadLine(line);
  EXPECT_EQ(line, "00000010     ");
  EXPECT_TRUE(hex->AtEnd());

  for (auto [size, count] : {std::pair{17, 1}, {31, 2}, {14, 0}}) {
    hex = HexLineSource::Init(Write("H.BIN", std::string(static_cast<std::size_t>(size), 'h')));
    EXPECT_EQ(hex->LineCount(), count) << size;
  }
}

TEST_F(LineSources, FilesThatAreNoRegularTextGiveNothingAndNeverWait) {
  EXPECT_TRUE(TextLineSource(dir.str(), 2048).AtEnd());
  EXPECT_FALSE(HexLineSource::Init(dir.str()));
  const std::string fifo = dir.File("FIFO");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(TextLineSource(fifo, 2048).AtEnd());
  EXPECT_FALSE(HexLineSource::Init(fifo));
  EXPECT_EQ(FindTextLine(fifo, "X"), 0);
  EXPECT_TRUE(TextLineSource(dir.File("NONE"), 2048).AtEnd());
}

TEST_F(LineSources, FileRemovedOrCutWhileReadEndsCleanly) {
  std::string bytes;
  for (int i = 1; i <= 5000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const std::string path = Write("GONE.TXT", bytes);
  TextLineSource source(path, 256);
  ASSERT_EQ(source.LineCount(), 5000);
  // Removed: the open file stays readable to the end.
  fs::remove(path);
  source.GotoLine(4999);
  std::string line;
  source.ReadLine(line);
  EXPECT_EQ(line, "line 5000");

  const std::string cut = Write("CUT.TXT", bytes);
  TextLineSource shrunk(cut, 256);
  ASSERT_EQ(truncate(cut.c_str(), 1000), 0);
  shrunk.GotoLine(4000);  // now past the data
  EXPECT_TRUE(shrunk.AtEnd());
  shrunk.GotoLine(0);
  const auto lines = ReadAll(shrunk);
  EXPECT_LT(lines.size(), 200u);
  EXPECT_EQ(lines.front(), "line 1");
}

TEST_F(LineSources, OneTenMegabyteLineIsOneLine) {
  const std::string bytes = std::string(10 << 20, 'q') + "\r\nafter\r\n";
  TextLineSource source(Write("LONG.TXT", bytes), 2048);
  EXPECT_EQ(source.LineCount(), 2);
  EXPECT_EQ(ReadAll(source), (std::vector<std::string>{std::string(255, 'q'), "after"}));
  source.GotoLine(1);
  std::string line;
  source.ReadLine(line);
  EXPECT_EQ(line, "after");
}

// Past the 32-bit and 16-bit-block limits: a sparse file of 4 GB and a bit,
// with a line at its end.
TEST_F(LineSources, FourGigabyteSparseFilePagesAndJumps) {
  const std::string path = dir.File("SPARSE.TXT");
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string tail = "\r\nthe last line\r\n";
    const off_t at = (off_t{1} << 32) + 100;
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  TextLineSource source(path, TextViewer::kTextBuffer);
  ASSERT_EQ(source.LineCount(), 2);
  std::string line;
  source.ReadLine(line);
  EXPECT_EQ(line, std::string(255, '\0'));
  source.GotoLine(1);
  source.ReadLine(line);
  EXPECT_EQ(line, "the last line");
  EXPECT_EQ(FindTextLine(path, "LAST LINE"), 2);
}

// The T command finds a line by the number the reader gives it: both must
// count lines alike, also across the search's 1 MB windows.
TEST_F(LineSources, FindTextLineCountsAsTheReaderDoes) {
  std::mt19937 rng(3);
  const char* ends[] = {"\r\n", "\n", "\r"};
  std::string bytes;
  auto addLine = [&](const std::string& text) { bytes += text + ends[rng() % 3]; };
  while (bytes.size() < (1u << 20) - 3) addLine(std::string(rng() % 60, 'x'));
  // A CR LF pair split by the first window's end.
  bytes.resize((1u << 20) - 1, 'x');
  bytes += "\r\nafter the split\r\n";
  // A line longer than a window, with the text only past its 255th byte.
  bytes += std::string(1500000, 'y') + "lost needle\r\n";
  addLine(std::string(250, 'z') + "NEEDLE at 251");  // ends past 255: does not count
  addLine("caf\x82 \x82t\x82");
  for (int i = 0; i < 20000; ++i) addLine(std::string(rng() % 70, 'w'));
  addLine("the real Needle");
  addLine("last");
  const std::string path = Write("FIND.TXT", bytes);

  TextLineSource source(path, TextViewer::kTextBuffer);
  const std::int64_t count = source.LineCount();
  auto lineOf = [&](const std::string& text) -> std::int64_t {
    std::string line;
    source.GotoLine(0);
    for (std::int64_t n = 1; n <= count; ++n) {
      source.ReadLine(line);
      if (line.find(text) != std::string::npos) return n;
    }
    return 0;
  };
  EXPECT_EQ(FindTextLine(path, "AFTER THE SPLIT"), lineOf("after the split"));
  EXPECT_EQ(FindTextLine(path, "NEEDLE"), lineOf("the real Needle"));
  EXPECT_EQ(FindTextLine(path, "\x90T\x90"), lineOf("\x82t\x82"));  // CP437 upper case
  EXPECT_EQ(FindTextLine(path, "LAST"), count);
  EXPECT_EQ(FindTextLine(path, "LOST NEEDLE"), 0);
  EXPECT_GT(FindTextLine(path, "NEEDLE"), 0);
}

}  // namespace
}  // namespace mx
