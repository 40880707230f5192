// The command loop's parsing rules: what letter, argument and entry read a
// typed line gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "door/core/command_loop.h"

namespace mx {
namespace {

struct ParseCase {
  const char* typed;
  std::string line;
  char letter;
  std::string argument;
  std::string typedArgument;
  bool readsEntry;
};

// The typed line as a C literal, so each case reads apart in the test list
// and in a failure ("l *.txt", "\x1by /tmp/...").
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.typed; *p != '\0'; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      *os << static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      *os << hex;
    }
  }
  *os << '"';
}

class CommandParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandParse, TakesTheLineApart) {
  const ParseCase& c = GetParam();
  const CommandLine got = ParseCommandLine(c.typed);
  EXPECT_EQ(got.line, c.line);
  EXPECT_EQ(got.letter, c.letter);
  EXPECT_EQ(got.argument, c.argument);
  EXPECT_EQ(got.typedArgument, c.typedArgument);
  EXPECT_EQ(got.readsEntry, c.readsEntry);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandParse,
    ::testing::Values(
        ParseCase{"", "", '\0', "", "", false},
        ParseCase{"   \t\x01", "", '\0', "", "", false},
        ParseCase{"q", "Q", 'Q', "", "", false},
        ParseCase{"quit", "QUIT", 'Q', "QUIT", "quit", false},
        // Three or more characters: after the first blank, or the whole line.
        ParseCase{"l *.txt", "L *.TXT", 'L', "*.TXT", "*.txt", false},
        ParseCase{"LZ*.*", "LZ*.*", 'L', "LZ*.*", "LZ*.*", false},
        ParseCase{"RX1", "RX1", 'R', "RX1", "RX1", false},
        ParseCase{"r readme.txt notes.doc", "R README.TXT NOTES.DOC", 'R', "README.TXT NOTES.DOC",
                  "readme.txt notes.doc", false},
        ParseCase{"  \x1b" "y /tmp/New File.txt", "Y /TMP/NEW FILE.TXT", 'Y', "/TMP/NEW FILE.TXT",
                  "/tmp/New File.txt", false},
        ParseCase{"C Y", "C Y", 'C', "Y", "Y", false},
        // One or two characters: no argument; a non-zero number reads that entry.
        ParseCase{"5", "5", '5', "", "", true},
        ParseCase{"12", "12", '1', "", "", true},
        ParseCase{"05", "05", '0', "", "", true},
        ParseCase{"0", "0", '0', "", "", false},
        ParseCase{"00", "00", '0', "", "", false},
        ParseCase{"AB", "AB", 'A', "", "", false},
        ParseCase{"5 ", "5 ", '5', "", "", false},
        ParseCase{"123", "123", '1', "123", "123", false},
        ParseCase{"L ", "L ", 'L', "", "", false},
        // CP437 letters are upper-cased as the country table has them; bytes
        // above 127 are not control characters.
        ParseCase{"\x81" "ber", "\x9a" "BER", '\x9a', "\x9a" "BER", "\x81" "ber", false}));

TEST(CommandTable, EveryLetterOnceWithSysopRightsOnlyForAddAndDelete) {
  std::string letters;
  for (const Command& c : kCommandTable) {
    EXPECT_EQ(letters.find(c.letter), std::string::npos) << c.letter;
    letters += c.letter;
    EXPECT_NE(c.handler, nullptr) << c.letter;
    const bool sysopOnly = c.letter == 'Y' || c.letter == 'Z';
    EXPECT_EQ(c.right == CommandRight::Sysop, sysopOnly) << c.letter;
  }
  EXPECT_EQ(FindCommand('5'), nullptr);
  EXPECT_EQ(FindCommand('\0'), nullptr);
  ASSERT_NE(FindCommand('?'), nullptr);
}

}  // namespace
}  // namespace mx
