// MXLIMITS.TXT: sizes read with their units, the defaults without a file,
// and an unreadable line told with its number instead of being guessed at.
#include "door/records/extract_limits.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mx {
namespace {

TEST(ExtractLimits, ReadsSizesAndRefusesWhatItCannotRead) {
  // A key's case and the blanks around the equals sign do not matter, and a comment may follow a
  // value. 2K is 2 * 1024 = 2048, and 3M is 3 * 1048576, written below as 3 << 20.
  const Result<ExtractLimits> read = ParseExtractLimits("# limits\n; old\nmaxextractsize = 2K  # two\nKeepFree=3M\n");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->maxEntryBytes, 2048u);
  EXPECT_EQ(read->keepFreeBytes, 3u << 20);

  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case c : {Case{"KeepFree 5M\n", "MXLIMITS.TXT line 1: expected \"Key = size\""},
                       Case{"\nMaxExtractSize = lots\n", "MXLIMITS.TXT line 2: not a size (digits, then K, M or G)"},
                       Case{"Limit = 5M\n", "MXLIMITS.TXT line 1: unknown key"}}) {
    SCOPED_TRACE(c.text);
    const Result<ExtractLimits> refused = ParseExtractLimits(c.text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), c.error);
  }
}

TEST(ExtractLimits, NoFileGivesTheDefaults) {
  test::TempDir home;
  const Result<ExtractLimits> none = LoadExtractLimits(home.str());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->maxEntryBytes, ExtractLimits{}.maxEntryBytes);
  EXPECT_EQ(none->keepFreeBytes, ExtractLimits{}.keepFreeBytes);
  home.Write("MXLIMITS.TXT", "MaxExtractSize = 0\n");
  // Zero is a size like any other and is kept as read. A minus sign is no digit, so -1 makes the
  // whole load fail; the defaults stand in for an absent file, not for a bad one.
  EXPECT_EQ(LoadExtractLimits(home.str())->maxEntryBytes, 0u);
  home.Write("MXLIMITS.TXT", "MaxExtractSize = -1\n");
  EXPECT_FALSE(LoadExtractLimits(home.str()));
}

}  // namespace
}  // namespace mx
