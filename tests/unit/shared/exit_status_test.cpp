#include "shared/exit_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <type_traits>

#include "shared/exit_frame.h"
#include "shared/heap_usage.h"
#include "shared/status_report.h"

namespace mx {
namespace {

using ::testing::MatchesRegex;

class ExitStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetExitStatus(); }
  void TearDown() override { ResetExitStatus(); }
};

TEST_F(ExitStatusTest, StartsNormalAndCutsAtEighty) {
  EXPECT_EQ(ExitStatusText(), "Normal Exit");
  SetExitStatus(std::string(100, 'x'));
  EXPECT_EQ(ExitStatusText(), std::string(80, 'x'));
  try {
    FatalExit("Inactivity");
    FAIL() << "FatalExit returned";
  } catch (const FatalExitSignal&) {
  }
  // FatalExit replaces the text but is no runtime fault, so the code stays 0.
  EXPECT_EQ(ExitStatusText(), "Inactivity");
  EXPECT_EQ(RuntimeFaultCode(), 0);
}

TEST_F(ExitStatusTest, FaultTailIsAppendedOnceAndFirstFaultWins) {
  RuntimeFault fault(FaultCode::WriteError, "write error");
  NoteRuntimeFault(fault);
  NoteRuntimeFault(RuntimeFault(FaultCode::FileNotFound, "not found"));
  EXPECT_EQ(RuntimeFaultCode(), 101);
  std::string text = ExitStatusText();
  EXPECT_THAT(text, MatchesRegex("Normal Exit \\* Code=101, Addr=[0-9A-F]{4}:[0-9A-F]{4}"));
  // The offset is the line the fault was raised on.
  char offset[8];
  std::snprintf(offset, sizeof offset, "%04X", static_cast<unsigned>(fault.Address() & 0xFFFF));
  EXPECT_EQ(text.substr(text.size() - 4), offset);
  // Reading again must not add a second tail.
  EXPECT_EQ(ExitStatusText(), text);
  EXPECT_EQ(CurrentExitStatus(), text);
}

TEST_F(ExitStatusTest, FaultTailKeepsTheLimit) {
  SetExitStatus(std::string(70, 'y'));
  NoteRuntimeFault(FaultCode::AccessDenied, 0x12AB0042);
  // 70 characters plus the first 10 of the tail make 80, so the cut falls right after the comma.
  EXPECT_EQ(ExitStatusText(), std::string(70, 'y') + " * Code=5,");
  ResetExitStatus();
  NoteRuntimeFault(FaultCode::AccessDenied, 0x12AB0042);
  // The upper 16 bits of the address print before the colon, the lower 16 after it.
  EXPECT_EQ(ExitStatusText(), "Normal Exit * Code=5, Addr=12AB:0042");
}

// An error handed up to the top ends the run as if raised where it was
// found: a fault with its code and that line as its address, any other
// error with its message as the status and its note for the sysop.
TEST_F(ExitStatusTest, EndRunEndsAsTheErrorSays) {
  const Error fault = Error::Fault(FaultCode::ReadError, "read error on X");
  const int line = __LINE__ - 1;
  try {
    ValueOrEndRun(Result<int>(fault));
    FAIL() << "ValueOrEndRun returned";
  } catch (const RuntimeFault& f) {
    EXPECT_EQ(f.Code(), FaultCode::ReadError);
    EXPECT_STREQ(f.what(), "read error on X");
    EXPECT_EQ(f.Address() & 0xFFFF, static_cast<unsigned>(line));
    EXPECT_EQ(f.Address(), RuntimeFault(FaultCode::ReadError, "", fault.where()).Address());
  }
  EXPECT_EQ(ExitNotes(), "");

  EXPECT_EQ(ValueOrEndRun(Result<int>(7)), 7);
  try {
    ValueOrEndRun(Result<void>(Error::Status("Unable to open X", "X: No such file")));
    FAIL() << "ValueOrEndRun returned";
  } catch (const FatalExitSignal&) {
  }
  EXPECT_EQ(ExitStatusText(), "Unable to open X");
  EXPECT_EQ(RuntimeFaultCode(), 0);
  EXPECT_EQ(ExitNotes().substr(ExitNotes().size() - 16), "X: No such file\n");
}

// An error with a reason answers for that reason of its own enum only; an
// error without one, for none.
TEST(ErrorReasonTest, IsTellsOnlyItsOwnReason) {
  enum class Opening { CannotOpen, NotThisFormat };
  enum class Listing { NoListing, NotInstalled };
  const Error arc = Error::Because(Opening::NotThisFormat, "Invalid ARC file");
  EXPECT_TRUE(arc.Is(Opening::NotThisFormat));
  EXPECT_FALSE(arc.Is(Opening::CannotOpen));
  EXPECT_FALSE(arc.Is(Listing::NotInstalled)) << "the same number in another enum";
  EXPECT_EQ(arc.message(), "Invalid ARC file");
  EXPECT_FALSE(arc.fault());
  EXPECT_FALSE(Error::Status("Invalid ARC file").Is(Opening::CannotOpen));
  EXPECT_FALSE(Error::Fault(FaultCode::ReadError, "read error").Is(Opening::CannotOpen));
}

// A Result<bool> has no test for truth: `if (r)` would read as its value
// while asking only whether there is one.
static_assert(!std::is_constructible_v<bool, Result<bool>>);
static_assert(std::is_constructible_v<bool, Result<int>>);

// A function-local static whose value takes heap, made on first use.
const std::string& LongStaticText() {
  static const std::string text(4000, 's');
  return text;
}

TEST(StatusReportTest, MemDifShowsWhatTheBodyAllocatedAndDidNotFree) {
  ResetExitStatus();
  // Made before the body: freeing it inside counts nothing.
  auto before = std::make_unique<char[]>(3000);
  char* volatile keep = before.get();
  keep[0] = 1;
  StatusReport report;
  std::unique_ptr<char[]> block;
  {
    CountedHeap body;
    EXPECT_EQ(report.MemDif(), 0);
    block = std::make_unique<char[]>(5000);
    // Stored where the compiler must keep it: a block nothing looks at may
    // be left out altogether (clang removes such new/delete pairs).
    char* volatile seen = block.get();
    seen[0] = 1;
    EXPECT_GE(report.MemDif(), 5000);
    before.reset();
    EXPECT_GE(report.MemDif(), 5000);
    // A static's heap lasts the program by design.
    EXPECT_EQ(LongStaticText().size(), 4000u);
    EXPECT_LT(report.MemDif(), 9000);
  }
  // Counted while the body ran, so counted until freed.
  EXPECT_GE(report.MemDif(), 5000);
  block.reset();
  EXPECT_EQ(report.MemDif(), 0);
  EXPECT_EQ(report.Text(), "\nStatus = Normal Exit\nMemDif = 0\n");
}

TEST(ExitCodeTest, FaultCodesFitAnExitStatus) {
  EXPECT_EQ(ExitCodeForFault(101), 101);
  EXPECT_EQ(ExitCodeForFault(255), 255);
  // An exit status keeps 8 bits: 256 would wrap to 0 and look like success.
  EXPECT_EQ(ExitCodeForFault(256), 255);
  EXPECT_EQ(ExitCodeForFault(-3), 255);
}

}  // namespace
}  // namespace mx
