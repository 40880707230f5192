// The ANSI interpreter over any bytes. Promises checked: the cursor stays
// inside the text window; the screen keeps its size; text split into any
// pieces (here: one byte a call, and the first byte choosing a window)
// leaves the same screen and cursor as the whole text in one call.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen.h"

namespace {

using namespace mx;

void CheckCursor(const Screen& s) {
  const ScreenPos at = s.Cursor();
  const ScreenRect window = s.Window();
  MX_FUZZ_CHECK(at.row >= window.Top() && at.row <= window.Bottom(), "the cursor row lies in the window");
  MX_FUZZ_CHECK(at.col >= window.Left() && at.col <= window.Right() + 1,
                "the cursor column lies in the window (or just past its last column)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: a window of the screen, as the door sets one above its
  // status line.
  const int bottom = 1 + data[0] % 25;
  const int top = 1 + (data[0] / 25) % bottom;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  Screen whole, pieces;
  const ScreenRect window{{.row = top, .col = 1}, {.row = bottom, .col = 80}};
  whole.SetWindow(window);
  pieces.SetWindow(window);
  AnsiInterpreter a(whole), b(pieces);
  a.Write(text);
  CheckCursor(whole);
  for (char c : text) {
    b.Write(static_cast<std::uint8_t>(c));
    CheckCursor(pieces);
  }
  MX_FUZZ_CHECK(whole.Rows() == 25 && whole.Cols() == 80, "the screen keeps its size");
  MX_FUZZ_CHECK(whole.SaveBlock(whole.Whole()).cells == pieces.SaveBlock(pieces.Whole()).cells,
                "a text in pieces shows as the whole text");
  MX_FUZZ_CHECK(whole.Cursor() == pieces.Cursor() &&
                    whole.Attr() == pieces.Attr(),
                "a text in pieces leaves the cursor and colour of the whole text");
  return 0;
}
