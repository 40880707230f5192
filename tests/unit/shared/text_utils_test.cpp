#include "shared/text_utils.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

TEST(WildcardMatchTest, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"README", "*.*", true},
      {"README", "*.TXT", false},
      {"README.TXT", "*.TXT", true},
      {"READ.TX", "*.TXT", false},
      {"READ.TXTX", "*.TXT", false},
      {"ABC.TXT", "AB.TXT", false},
      {"AB.TXT", "AB.TXT", true},
      {"RUN.EXE", "R*", true},
      {"README.DOC", "R*", true},
      {"XREADME", "R*", false},
      {"ANYTHING.ZIP", "*", true},
      {"README.TXT", "README", true},  // empty mask extension: any extension
      {"NOTES.TXT", ".TXT", true},     // empty mask name part: any name
      {"A.TXT", "?.TXT", true},
      {"AB.TXT", "?.TXT", false},
      {".TXT", "?.TXT", false},  // "?" must stand for a character
      {"FILE.C", "FILE.??", false},
      {"FILE.CC", "FILE.??", true},
      {"readme.txt", "README.TXT", false},  // case-sensitive
      {"A.B.C", "A.B*", true},              // split at the first "."
      {"VERYLONGNAME.TXT", "VERYLONGNAME", true},  // cut to 12: no extension left
      {"FILE12345.TXT", "FILE12345.TX", true},     // the name is cut to FILE12345.TX
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.name, c.mask), c.match) << c.name << " vs " << c.mask;
  }
}

TEST(ReplaceMacroTest, FirstOccurrenceOnlyCaseSensitive) {
  std::string text = "unzip #FILENAME# #FILENAME#";
  ReplaceMacro(text, "#FILENAME#", "A.TXT");
  EXPECT_EQ(text, "unzip A.TXT #FILENAME#");
  ReplaceMacro(text, "#FILENAME#", "B.TXT");
  EXPECT_EQ(text, "unzip A.TXT B.TXT");

  std::string lower = "see #filename# here";
  ReplaceMacro(lower, "#FILENAME#", "A.TXT");
  EXPECT_EQ(lower, "see #filename# here");

  std::string empty = "#PATH#";
  ReplaceMacro(empty, "#PATH#", "");
  EXPECT_EQ(empty, "");

  std::string longer = "x#TIME#y";
  ReplaceMacro(longer, "#TIME#", std::string(300, '0'));
  EXPECT_EQ(longer.size(), 255u);
  EXPECT_EQ(longer.substr(0, 2), "x0");
}

TEST(NumberTextTest, Formatters) {
  EXPECT_EQ(SecondsToClock(std::chrono::seconds(3725)), "01:02:05");
  EXPECT_EQ(SecondsToClock(std::chrono::seconds(0)), "00:00:00");
  EXPECT_EQ(SecondsToClock(std::chrono::seconds(-5)), "00:00:00");
  EXPECT_EQ(SecondsToClock(std::chrono::seconds(1000)), "00:16:40");
  EXPECT_EQ(SecondsToClock(std::chrono::hours(100)), "100:00:0");  // cut to 8

  EXPECT_EQ(StrToLong(" 12"), 12);
  EXPECT_EQ(StrToLong("12X"), 0);
  EXPECT_EQ(StrToLong("-7"), -7);
  EXPECT_EQ(StrToLong(""), 0);
  EXPECT_EQ(StrToLong("  "), 0);
  EXPECT_EQ(StrToLong("12 "), 0);
  EXPECT_EQ(StrToLong("2147483647"), 2147483647);
  EXPECT_EQ(StrToLong("2147483648"), 0);
  EXPECT_EQ(StrToLong("-2147483648"), -2147483647 - 1);

  EXPECT_EQ(NumberField(42, 6), "42    ");
  EXPECT_EQ(NumberField(1234567, 3), "1234567");
  EXPECT_EQ(PercentNumber(7.5), "7.5");
  EXPECT_EQ(PercentNumber(42), "42.0");
  EXPECT_EQ(PercentNumber(100), "100.0");
  EXPECT_EQ(PercentNumber(0), "0.0");

  EXPECT_EQ(TabSpaces(1), std::string(7, ' '));
  EXPECT_EQ(TabSpaces(8), std::string(8, ' '));
  EXPECT_EQ(TabSpaces(9), std::string(7, ' '));
}

TEST(CharTextTest, ReplaceCharAndDigits) {
  std::string path = "DIR/SUB/FILE";
  ReplaceChar(path, '/', '\\');
  EXPECT_EQ(path, "DIR\\SUB\\FILE");
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('a'));
  for (char c : std::string("09AFaf")) EXPECT_TRUE(IsHexDigit(c)) << c;
  for (char c : std::string("GgZ/:@`")) EXPECT_FALSE(IsHexDigit(c)) << c;
}

TEST(CharTextTest, UpperAsciiTouchesOnlyLatinLetters) {
  EXPECT_EQ(UpperAscii("readme.txt az@[`{"), "README.TXT AZ@[`{");
  // CP437 letters above 127 stay as they are (typed names compare in ASCII).
  EXPECT_EQ(UpperAscii("\x81\x84\xA4"), "\x81\x84\xA4");
  EXPECT_EQ(UpperAscii('q'), 'Q');
  EXPECT_EQ(UpperAscii('~'), '~');
}

}  // namespace
}  // namespace mx
