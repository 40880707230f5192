// BlockReader on its own: lines cut the same whatever the buffer size (a
// CR LF split by a refill is one line end), long lines, Ctrl-Z, positions,
// and the files and states it refuses.
#include "door/viewers/block_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace mx {
namespace {

std::vector<std::string> AllLines(BlockReader& r) {
  std::vector<std::string> lines;
  std::string line;
  while (r.ReadLine(line) == BlockReader::kOk) lines.push_back(line);
  return lines;
}

TEST(BlockReader, LinesAreTheSameForEveryBufferSize) {
  test::TempDir dir;
  const std::string longLine(300, 'x');
  // CR LF, LF, CR, an empty line, a line longer than 255, a last line
  // without an end, then text after a Ctrl-Z that is never read.
  dir.Write("T.TXT", "one\r\ntwo\nthree\r\rfive\r\n" + longLine + "\r\nlast\x1Ahidden\r\n");
  const std::vector<std::string> want = {"one", "two", "three", "", "five", longLine.substr(0, 255), "last"};
  for (std::size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 16u, 256u, 4096u}) {
    BlockReader r;
    ASSERT_EQ(r.Open(dir.File("T.TXT"), size), BlockReader::kOk);
    EXPECT_EQ(AllLines(r), want) << "buffer " << size;
    std::string line = "stale";
    EXPECT_EQ(r.ReadLine(line), BlockReader::kEndOfFile) << "buffer " << size;
    EXPECT_EQ(line, "");
  }
}

TEST(BlockReader, SeekTellAndTheDataEnd) {
  test::TempDir dir;
  dir.Write("T.TXT", "alpha\r\nbeta\r\ngamma\r\n");
  for (std::size_t size : {3u, 8u, 4096u}) {
    BlockReader r;
    ASSERT_EQ(r.Open(dir.File("T.TXT"), size), BlockReader::kOk);
    EXPECT_EQ(r.Tell(), 0);
    std::string line;
    ASSERT_EQ(r.ReadLine(line), BlockReader::kOk);
    EXPECT_EQ(r.Tell(), 6) << "buffer " << size;  // the LF after "alpha\r" is taken with the next read
    ASSERT_EQ(r.Seek(13), BlockReader::kOk);
    ASSERT_EQ(r.ReadLine(line), BlockReader::kOk);
    EXPECT_EQ(line, "gamma") << "buffer " << size;
    r.Rewind();
    EXPECT_EQ(r.SkipLine(), BlockReader::kOk);
    ASSERT_EQ(r.ReadLine(line), BlockReader::kOk);
    EXPECT_EQ(line, "beta") << "buffer " << size;
    EXPECT_EQ(r.FileSize(), 20);
    // Nothing is read past the data end an index has set, not even from the
    // block already held.
    r.Rewind();
    r.SetDataEnd(7);
    EXPECT_EQ(AllLines(r), std::vector<std::string>{"alpha"}) << "buffer " << size;
  }
}

TEST(BlockReader, RefusesWhatCannotBeReadAsAFile) {
  test::TempDir dir;
  dir.Write("T.TXT", "text\r\n");
  BlockReader r;
  EXPECT_EQ(r.Seek(0), BlockReader::kNotOpen);
  EXPECT_EQ(r.Open(dir.File("T.TXT"), 0), BlockReader::kNoBuffer);
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.Open(dir.str(), 64), EISDIR);
  ASSERT_EQ(::mkfifo(dir.File("PIPE").c_str(), 0600), 0);
  EXPECT_EQ(r.Open(dir.File("PIPE"), 64), EINVAL);  // never waits for a writer
  EXPECT_EQ(r.Open(dir.File("NONE.TXT"), 64), ENOENT);
  // A position past the data is refused, and the reader stays usable.
  ASSERT_EQ(r.Open(dir.File("T.TXT"), 64), BlockReader::kOk);
  EXPECT_EQ(r.Seek(6), BlockReader::kBeyondData);
  EXPECT_EQ(r.Seek(0), BlockReader::kOk);
  std::string line;
  ASSERT_EQ(r.ReadLine(line), BlockReader::kOk);
  EXPECT_EQ(line, "text");
  r.Close();
  EXPECT_FALSE(r.IsOpen());
}

}  // namespace
}  // namespace mx
