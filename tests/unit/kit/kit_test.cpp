// The test kit's own fake line, manual clock and written-out screens, so
// that a fault in them is neither mistaken for one in the code they test
// nor hides one (the fuzz targets' promises rest on the spin watch and the
// clock's limit).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/fake_line.h"
#include "support/manual_clock.h"
#include "support/screen_file.h"

namespace mx::test {
namespace {

using std::chrono::milliseconds;

TEST(FakeLine, AnswersOnTheirWayEndAWaitWhenTheyArrive) {
  ManualClock clock;
  FakeLine line(clock);
  line.TypeLater(milliseconds(300), "Y");
  EXPECT_FALSE(line.WaitEvent(milliseconds(100)));  // not there yet: the whole wait passes
  EXPECT_EQ(clock.Time(), milliseconds(100));
  EXPECT_TRUE(line.WaitEvent(milliseconds(1000)));  // ends when it arrives
  EXPECT_EQ(clock.Time(), milliseconds(300));
  EXPECT_EQ(line.GetChar(), 'Y');
  EXPECT_EQ(line.waits, 2);
}

TEST(FakeLine, WaitsForRoomOnlyWhileTheFarEndLagsAndDrainsOnlyWhatIsQueued) {
  ManualClock clock;
  FakeLine line(clock);
  line.PutString("abc");
  EXPECT_EQ(line.OutBufferUsed(), 3u);
  EXPECT_FALSE(line.WaitEvent(milliseconds(50), 10));  // room is free: at once
  EXPECT_EQ(clock.Time(), milliseconds(0));
  line.backlog = kPortOutQueueSize;
  EXPECT_FALSE(line.WaitEvent(milliseconds(50), 10));  // no room: the wait passes
  EXPECT_EQ(clock.Time(), milliseconds(50));

  FakeLine quick(clock);
  quick.takesAtOnce = true;
  std::string heard;
  quick.onSent = [&](std::string_view bytes) { heard.append(bytes); };
  quick.PutString("hello");
  EXPECT_EQ(heard, "hello");
  EXPECT_EQ(quick.OutBufferUsed(), 0u);
  quick.Drain(milliseconds(2000));  // nothing queued: at once
  EXPECT_EQ(clock.Time(), milliseconds(50));
  EXPECT_EQ(quick.drains, 0);
}

TEST(FakeLine, OnWaitAnswersOnlyWhenTheNearEndWaits) {
  ManualClock clock;
  FakeLine line(clock);
  int asked = 0;
  line.onWait = [&] {
    if (++asked == 2) line.Type("K");
  };
  EXPECT_FALSE(line.CharReady());
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(line.WaitEvent(milliseconds(10)));
  EXPECT_TRUE(line.WaitEvent(milliseconds(10)));
  EXPECT_EQ(clock.Time(), milliseconds(10)) << "an answer at the wait costs no timeout";
}

TEST(FakeLine, SpinWatchFailsLooksWithoutWaitingButNotAWaitingLoop) {
  ManualClock clock;
  FakeLine spinning(clock);
  spinning.maxIdleCalls = 1000;
  spinning.callCost = std::chrono::microseconds(20);  // looks cost time, yet are no wait
  int looks = 0;
  EXPECT_THROW(
      for (int i = 0; i < 100000; ++i) {
        spinning.CharReady();
        spinning.Poll();
        ++looks;
      },
      std::runtime_error);
  EXPECT_EQ(looks, 500);

  FakeLine waiting(clock);
  waiting.maxIdleCalls = 1000;
  EXPECT_NO_THROW(for (int i = 0; i < 5000; ++i) {
    waiting.CharReady();
    if (i % 2 == 0) clock.Sleep(milliseconds(1));
    else waiting.WaitEvent(milliseconds(1));
  });
}

TEST(ManualClock, StepsAtEachReadingAndFailsPastItsLimit) {
  ManualClock clock(milliseconds(5), milliseconds(1));
  EXPECT_EQ(clock.Now().time_since_epoch(), milliseconds(6));
  EXPECT_EQ(clock.Now().time_since_epoch(), milliseconds(7));
  clock.FailPast(std::chrono::seconds(10));
  clock.Sleep(std::chrono::seconds(9));
  EXPECT_THROW(clock.Sleep(std::chrono::seconds(2)), std::runtime_error);
}

TEST(ScreenFile, ADifferentScreenFailsWithBothShown) {
  EXPECT_NONFATAL_FAILURE(ExpectScreenAsWritten(Screen{}, "mxconfig_title"), "--- drawn:");
  const std::string text = ScreenToText(Screen{});
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 * (25 + 1));
  EXPECT_NE(text.find("|" + std::string(80, '0') + "|"), std::string::npos);  // attribute 0x07: high digit
  EXPECT_NE(text.find("|" + std::string(80, '7') + "|"), std::string::npos);  // low digit
}

}  // namespace
}  // namespace mx::test
