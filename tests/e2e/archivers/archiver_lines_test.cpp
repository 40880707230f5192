#include "door/archivers/archiver_lines.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

TEST(ArchiverLines, ArchiverLinesComeFromEachFormatsRow) {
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
