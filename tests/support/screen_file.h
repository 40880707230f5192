#pragma once
// Whole screens written out as text files, for the tests that check a
// drawing cell by cell. A file holds three grids of the screen's rows, each
// row between bars: the characters (CP437 shown as their Unicode glyphs),
// then each cell's attribute as two hex digits, the high one (background and
// blink) in the second grid, the low one (foreground) in the third.
//
// ExpectScreenAsWritten compares a screen with its file as text and, on a
// mismatch, prints both and where they differ. When a drawing is meant to
// change, run the test with MX_REWRITE_SCREENS=1 in the environment: each
// compared screen is written to its file instead (look at the difference
// with git before committing it).
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace mx::test {

// The folder of the written-out screens (tests/fixtures/screens).
std::filesystem::path ScreenFileDir();

// The screen in the file's form.
std::string ScreenToText(const Screen& screen);

// Adds a test failure, with both screens, unless `screen` is the one in
// ScreenFileDir()/<name>.txt, every cell's character and attribute.
void ExpectScreenAsWritten(const Screen& screen, std::string_view name);

}  // namespace mx::test
