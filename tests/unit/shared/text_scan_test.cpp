// The text scans on their own: every position of a line end across the
// 16-byte steps, the CR that an LF after the buffer makes part of a pair,
// and case-free matching of CP437 letters up to the buffer's edges.
#include "shared/text_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace mx {
namespace {

TEST(TextScan, FindsTheFirstBreakAtEveryPosition) {
  for (std::size_t len = 0; len <= 40; ++len) {
    const std::string plain(len, 'a');
    EXPECT_EQ(FindLineBreak(plain.data(), plain.data() + len), plain.data() + len) << len;
    for (std::size_t at = 0; at < len; ++at) {
      for (char brk : {'\r', '\n'}) {
        std::string s = plain;
        s[at] = brk;
        if (at + 1 < len) s[len - 1] = '\n';  // a later break never wins
        EXPECT_EQ(FindLineBreak(s.data(), s.data() + len) - s.data(), static_cast<std::ptrdiff_t>(at))
            << len << " " << at;
      }
    }
  }
}

TEST(TextScan, CountsEachLineEndOnce) {
  struct Case {
    std::string text;
    char next;
    std::int64_t ends;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"a\r\nb\nc\rd", 0, 3},
      {"\r\n\r\n\n\r\r", 0, 5},
      {"line\r", 0, 1},
      {"line\r", '\n', 0},  // the LF after the buffer ends this line
      {"line\n", '\n', 1},
      {std::string(17, '\n') + std::string(15, 'x') + "\r\n", 0, 18},  // across the 16-byte steps
      {std::string(15, 'x') + "\r\n" + std::string(30, 'y') + "\r", 'z', 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountLineEnds(c.text.data(), c.text.data() + c.text.size(), c.next), c.ends)
        << testing::PrintToString(c.text);
  }
}

TEST(TextScan, FindsCp437TextInAnyCase) {
  struct Case {
    const char* find;
    std::string in;
    std::ptrdiff_t at;  // -1: no match
  };
  const Case cases[] = {
      {"readme", "see README.TXT", 4},
      {"README", "see readme.txt", 4},
      {"\x8E" "RGER", "kein \x84rger", 5},    // Ä: ä (0x84) is its lower case
      {"\x9A" "BER", "\x81" "ber", 0},        // Ü: ü (0x81)
      {"x", "", -1},
      {"tail", std::string(31, '.') + "TAIL", 31},  // ends at the buffer's last byte
      {"tail", std::string(31, '.') + "TAI", -1},   // cut by the buffer's end
      {"ab", std::string(40, 'a') + "b", 39},
  };
  for (const Case& c : cases) {
    const CaseFreeFinder finder(c.find);
    const char* got = finder.Find(c.in.data(), c.in.data() + c.in.size());
    EXPECT_EQ(got ? got - c.in.data() : -1, c.at) << c.find;
  }
}

}  // namespace
}  // namespace mx
