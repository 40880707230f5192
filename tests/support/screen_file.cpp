#include "screen_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "platform/cp437.h"
#include "temp_dir.h"

namespace mx::test {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// One grid: every row of the screen between bars, a character per cell.
template <typename CellText>
void AppendGrid(std::string& out, const Screen& screen, std::string_view heading, CellText cellText) {
  out.append(heading).append(":\n");
  for (int r = 1; r <= screen.Rows(); ++r) {
    out += '|';
    for (int c = 1; c <= screen.Cols(); ++c) out += cellText(screen.At({r, c}));
    out += "|\n";
  }
}

bool Rewriting() {
  const char* v = std::getenv("MX_REWRITE_SCREENS");
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

// The rows of two texts that differ, numbered from 1 within each grid.
std::string Differences(const std::string& expected, const std::string& actual, int rowsPerGrid) {
  static constexpr const char* kGrids[] = {"characters", "attribute high digit", "attribute low digit"};
  std::istringstream e(expected), a(actual);
  std::string out;
  for (int line = 0;; ++line) {
    std::string el, al;
    const bool more = static_cast<bool>(std::getline(e, el));
    if (!std::getline(a, al) && !more) break;
    if (el == al) continue;
    const int grid = line / (rowsPerGrid + 1);
    const int row = line % (rowsPerGrid + 1);
    out += grid < 3 && row > 0 ? std::string(kGrids[grid]) + " row " + std::to_string(row)
                               : "line " + std::to_string(line + 1);
    out += "\n  expected " + el + "\n  drawn    " + al + "\n";
  }
  return out;
}

}  // namespace

std::filesystem::path ScreenFileDir() { return std::filesystem::path(MX_SOURCE_DIR) / "tests" / "fixtures" / "screens"; }

std::string ScreenToText(const Screen& screen) {
  std::string out;
  AppendGrid(out, screen, "Characters", [](Cell cell) { return Cp437ToUtf8(std::string(1, static_cast<char>(cell.ch))); });
  AppendGrid(out, screen, "Attributes, high hex digit (background, blink)",
             [](Cell cell) { return kHex[cell.attr >> 4]; });
  AppendGrid(out, screen, "Attributes, low hex digit (foreground)", [](Cell cell) { return kHex[cell.attr & 0x0F]; });
  return out;
}

void ExpectScreenAsWritten(const Screen& screen, std::string_view name) {
  const std::filesystem::path file = ScreenFileDir() / (std::string(name) + ".txt");
  const std::string drawn = ScreenToText(screen);
  if (Rewriting()) {
    WriteFile(file, drawn);
    std::cout << "[ rewrote  ] " << file.string() << "\n";
    return;
  }
  const std::string expected = ReadFile(file);
  if (expected == drawn) return;
  ADD_FAILURE() << "the screen differs from " << file.string()
                << (expected.empty() ? " (missing or empty)" : "") << "\n"
                << Differences(expected, drawn, screen.Rows()) << "--- expected:\n"
                << expected << "--- drawn:\n"
                << drawn << "(MX_REWRITE_SCREENS=1 writes the drawn screen to the file)";
}

}  // namespace mx::test
