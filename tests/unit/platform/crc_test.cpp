#include "platform/crc.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

// Check values of the two catalogued CRCs for "123456789".
TEST(Crc, CatalogueCheckValues) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc16Xmodem("123456789", 9), 0x31C3u);
}

TEST(Crc, ChainedCallsEqualOneCall) {
  EXPECT_EQ(Crc32("56789", 5, Crc32("1234", 4)), Crc32("123456789", 9));
  EXPECT_EQ(Crc16Xmodem("56789", 5, Crc16Xmodem("1234", 4)), Crc16Xmodem("123456789", 9));
  EXPECT_EQ(Crc32("", 0), 0u);
}

}  // namespace
}  // namespace mx
