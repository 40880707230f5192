#include <gtest/gtest.h>

#include <set>

#include "platform/protocols/file_transfer.h"

namespace mx {
namespace {

// Every status has its own text short enough for the status window's 50
// columns; an unknown code still says which code it was.
TEST(FileTransferStatusText, DistinctFittingTexts) {
  std::set<std::string> seen;
  for (int s = kTransferOk; s <= kTransferSkippedByPeer; ++s) {
    const std::string text = FileTransfer::StatusText(s);
    EXPECT_FALSE(text.empty()) << s;
    EXPECT_LE(text.size(), 50u) << s;
    EXPECT_TRUE(seen.insert(text).second) << "duplicate text for " << s;
  }
  EXPECT_EQ(FileTransfer::StatusText(0), "OK");
  EXPECT_NE(FileTransfer::StatusText(99).find("99"), std::string::npos);
}

}  // namespace
}  // namespace mx
