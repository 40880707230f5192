// How the paged file display prepares one line of a file.
#include <gtest/gtest.h>

#include <string>

#include "door/core/simple_pager.h"

namespace mx {
namespace {

struct LineCase {
  std::string in;
  std::string out;
};

class PagerLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PagerLines, PreparesTheLine) { EXPECT_EQ(PagerLine(GetParam().in), GetParam().out); }

const std::string k90(90, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, PagerLines,
    ::testing::Values(
        // A tab moves on to the next 1-based column that is a multiple of 8.
        LineCase{"\tA", std::string(7, ' ') + "A"}, LineCase{"ABCDEFG\tH", "ABCDEFG" + std::string(8, ' ') + "H"},
        LineCase{"AB\tC\tD", "AB" + std::string(5, ' ') + "C" + std::string(7, ' ') + "D"},
        // Form feeds and bells would clear the caller's screen or ring it.
        LineCase{"page\fbreak\a", "page break "},
        // Plain lines wider than the screen are cut; lines with codes are
        // not, as codes take no columns.
        LineCase{k90, std::string(79, 'x')}, LineCase{"@0E@" + k90, "@0E@" + k90},
        LineCase{"\x1b[1m" + k90, "\x1b[1m" + k90},
        LineCase{"@" + std::string(300, 'y'), "@" + std::string(254, 'y')},
        LineCase{"@" + std::string(40, '\t'), "@" + std::string(254, ' ')}));

}  // namespace
}  // namespace mx
