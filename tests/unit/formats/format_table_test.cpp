#include "door/formats/format_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <set>

#include "platform/owned_fd.h"

namespace mx {
namespace {

// A read error while the formats bid leaves them short bytes and is kept
// for detection to hand up: a fault with code 100 naming the file, once.
TEST(FileProbe, ReadErrorIsKeptAndStopsReading) {
  const OwnedFd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir.valid());
  const FileProbe probe(dir.get(), "/ROOT.ZIP", 4096);
  EXPECT_EQ(probe.Head(), "");
  ASSERT_TRUE(probe.ReadError());
  EXPECT_EQ(probe.ReadError()->fault(), FaultCode::ReadError);
  EXPECT_EQ(probe.ReadError()->message(), "Read error in /ROOT.ZIP: Is a directory");
  EXPECT_EQ(BestBid(probe).format, nullptr);
  EXPECT_EQ(probe.Find("PK"), 0u);
}

TEST(FormatTable, EachKindOnceWithItsOwnSlotRow) {
  std::set<ArchiveKind> kinds;
  for (const FormatDescriptor* f : Formats()) {
    SCOPED_TRACE(std::string(f->name));
    EXPECT_TRUE(kinds.insert(f->kind).second) << "a kind has one descriptor";
    EXPECT_NE(f->bid, nullptr);
    EXPECT_FALSE(f->extensions.empty());
    for (std::uint8_t m : f->methods) {
      EXPECT_LT(m, kMethodCount);
    }
    if (f->slots != nullptr) {
      EXPECT_EQ(f->slots->format, f->name) << "the slot row labels this format";
    }
    EXPECT_EQ(FindFormat(f->kind), f);
  }
  EXPECT_EQ(FindFormat(ArchiveKind::Text), nullptr);
}

}  // namespace
}  // namespace mx
