#include <gtest/gtest.h>

#include <set>

#include "protocols/file_transfer.h"

namespace mx {
namespace {

// Every status has its own text short enough for the status window's 50
// columns; an unknown code still says which code it was.
TEST(FileTransferStatusText, DistinctFittingTexts) {
  std::set<std::string> seen;
  for (int s = static_cast<int>(TransferStatus::Ok); s <= static_cast<int>(TransferStatus::SkippedByPeer); ++s) {
    const std::string text = FileTransfer::StatusText(static_cast<TransferStatus>(s));
    EXPECT_FALSE(text.empty()) << s;
    EXPECT_LE(text.size(), 50u) << s;
    EXPECT_TRUE(seen.insert(text).second) << "duplicate text for " << s;
  }
  EXPECT_EQ(FileTransfer::StatusText(TransferStatus::Ok), "OK");
  // The numbers are the ones the door always reported.
  EXPECT_EQ(static_cast<int>(TransferStatus::CarrierLost), 5);
  EXPECT_EQ(static_cast<int>(TransferStatus::SkippedByPeer), 8);
  EXPECT_NE(FileTransfer::StatusText(static_cast<TransferStatus>(99)).find("99"), std::string::npos);
}

}  // namespace
}  // namespace mx
