/*
 * Drives the base reader's buffered file operations directly, without any archive format.
 * Thousands of random reads and seeks run side by side with a simple position counter, and bytes
 * and position must agree after each step. Separate checks cover reads at a fixed place, failed
 * opens and an empty file.
 */
#include "door/formats/archive_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "base_test_support.h"

namespace mx {
namespace {

using namespace testing_base;

// Exposes the base reader's file operations to the test.
class RawReader : public ArchiveReader {
 public:
  NextResult Next(ArchiveEntry&) override { return NextResult::End; }
  using ArchiveReader::FileSize;
  using ArchiveReader::Open;
  using ArchiveReader::Position;
  using ArchiveReader::ReadAt;
  using ArchiveReader::ReadExact;
  using ArchiveReader::ReadSome;
  using ArchiveReader::SeekRelative;
};

// Adding i / 251 keeps the bytes from repeating every 256 positions. Pattern(0) is 0 but
// Pattern(16384) is 65, so data taken from the wrong block shows up.
std::uint8_t Pattern(std::int64_t i) { return static_cast<std::uint8_t>((i * 7 + i / 251) % 256); }

// Random reads and seeks, checked against a plain model of a file position,
// cover reads within, across and beyond the read buffer and seeks in every
// direction, including before the start and past the end.
TEST(ArchiveReaderBase, ReadsAndSeeksMatchAPlainFileModel) {
  test::TempDir dir;
  constexpr std::int64_t kSize = 100000;
  std::string bytes(kSize, '\0');
  for (std::int64_t i = 0; i < kSize; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(Pattern(i));
  WriteBytes(dir / "DATA.BIN", bytes);

  RawReader r;
  ASSERT_TRUE(r.Open(dir / "DATA.BIN"));
  EXPECT_EQ(r.FileSize(), kSize);
  EXPECT_EQ(r.Position(), 0);

  // The fixed seed repeats the same steps on every run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(7);
  std::int64_t model = 0;
  std::vector<std::uint8_t> buf;
  for (int step = 0; step < 5000; ++step) {
    SCOPED_TRACE(step);
    const unsigned op = rng() % 4;
    const std::size_t sizes[] = {0, 1, 2, 30, 4000, 16383, 16384, 40000};
    if (op <= 1) {
      const std::size_t n = sizes[rng() % 8];
      buf.assign(n, 0xEE);
      // Near the end a read is short: at 99990 a request for 30 bytes yields 10. ReadExact then
      // returns false, yet it still delivers those 10 bytes and moves the position to 100000.
      const std::size_t expect = model >= kSize ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(n, kSize - model));
      if (op == 0) {
        ASSERT_EQ(r.ReadExact(buf.data(), n), expect == n);
      } else {
        ASSERT_EQ(r.ReadSome(buf.data(), n), expect);
      }
      for (std::size_t i = 0; i < expect; ++i) ASSERT_EQ(buf[i], Pattern(model + static_cast<std::int64_t>(i))) << i;
      model += static_cast<std::int64_t>(expect);
    } else if (op == 2) {
      const std::int64_t amount = static_cast<std::int64_t>(rng() % 60000) - 30000;
      r.SeekRelative(amount, 1);
      if (model + amount >= 0) model += amount;  // before the start: ignored
    } else {
      const std::int64_t to = static_cast<std::int64_t>(rng() % 110000);
      r.SeekRelative(to, 0);
      model = to;
    }
    ASSERT_EQ(r.Position(), model);
  }

  // ReadAt leaves the position alone.
  r.SeekRelative(10, 0);
  std::uint8_t four[4];
  ASSERT_EQ(r.ReadAt(kSize - 2, four, 4), 2u);
  EXPECT_EQ(four[1], Pattern(kSize - 1));
  EXPECT_EQ(r.ReadAt(-1, four, 4), 0u);
  EXPECT_EQ(r.Position(), 10);
  // The position alone would not show a buffer disturbed by ReadAt, so the next byte is read and
  // compared too.
  ASSERT_TRUE(r.ReadExact(four, 1));
  EXPECT_EQ(four[0], Pattern(10));
}

TEST(ArchiveReaderBase, OpensOnlyReadableRegularFiles) {
  test::TempDir dir;
  RawReader missing, folder, empty;
  EXPECT_FALSE(missing.Open(dir / "NONE"));
  EXPECT_FALSE(folder.Open(dir.path().string()));
  WriteBytes(dir / "EMPTY", "");
  ASSERT_TRUE(empty.Open(dir / "EMPTY"));
  std::uint8_t b;
  EXPECT_FALSE(empty.ReadExact(&b, 1));
  EXPECT_TRUE(empty.ReadExact(&b, 0));
}

}  // namespace
}  // namespace mx
