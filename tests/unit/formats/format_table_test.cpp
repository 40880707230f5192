#include "door/formats/format_table.h"

#include <gtest/gtest.h>

#include <set>

namespace mx {
namespace {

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
