#include "door/formats/format_table.h"

#include <gtest/gtest.h>

#include <set>

#include "door/archivers/archiver_lines.h"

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

TEST(FormatTable, ArchiverLinesComeFromEachFormatsRow) {
  DoorConfig config;
  for (int k = 0; k < kArchiverSlotCount; ++k) config.archiverCommands[static_cast<std::size_t>(k)] = "line " + std::to_string(k);
  const auto line = [](int slot) { return slot < 0 ? std::string() : "line " + std::to_string(slot); };
  struct Case {
    ArchiveKind kind;
    int extract, remove, add;
  } cases[] = {
      {ArchiveKind::Zip, kZipExtract, kZipDelete, kZipAdd}, {ArchiveKind::Arj, kArjExtract, kArjDelete, kArjAdd},
      {ArchiveKind::Lzh, kLzhExtract, kLzhDelete, kLzhAdd}, {ArchiveKind::Uc2, kUc2Extract, kUc2Delete, kUc2Add},
      {ArchiveKind::Arc, kArcExtract, -1, -1},              {ArchiveKind::Pak, kPakExtract, -1, -1},
      {ArchiveKind::Gif, -1, -1, -1},                       {ArchiveKind::Text, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(ExtractLineFor(config, c.kind), line(c.extract));
    EXPECT_EQ(DeleteLineFor(config, c.kind), line(c.remove));
    EXPECT_EQ(AddLineFor(config, c.kind), line(c.add));
  }
  // A pack line by the new archive's extension, any case; only the first
  // extension of a format names the archive its packer writes.
  EXPECT_EQ(PackLineFor(config, "OUT.ZIP"), line(kZipArchive));
  EXPECT_EQ(PackLineFor(config, "out.arj"), line(kArjArchive));
  EXPECT_EQ(PackLineFor(config, "OUT.LZH"), line(kLzhArchive));
  EXPECT_EQ(PackLineFor(config, "OUT.UC2"), line(kUc2Archive));
  EXPECT_EQ(PackLineFor(config, "OUT.LHA"), "");
  EXPECT_EQ(PackLineFor(config, "OUT.ARC"), "");
  EXPECT_EQ(PackLineFor(config, "OUT"), "");
}

}  // namespace
}  // namespace mx
