// The text reader's filter over any lines and search text. Promises
// checked, on the bytes DoorWrite makes of each filtered line (its own
// reading of the codes) as a real terminal emulator shows them: no control
// code reaches DoorWrite; every escape sequence is whole, of a kind the
// reader lets through and held to the screen; nothing conceals; no
// character is drawn in its own background colour, across all the lines.
//
// Input: the first byte, the colour the terminal starts in; the second,
// the length of the search text (0..7) that follows; the rest, lines
// split at LF.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/services/door_codes.h"
#include "door/services/door_services.h"
#include "door/viewers/text_filter.h"
#include "fuzz_support.h"
#include "platform/cp437.h"
#include "support/caller_terminal.h"

namespace {

using namespace mx;

// What DoorWrite sends the caller for `text`, and whether a control code
// was among it.
std::string CallerBytes(std::string_view text, bool& control) {
  std::string out;
  while (!text.empty()) {
    const DoorCode code = NextDoorCode(text);
    if (code.kind == DoorCode::Kind::Control) control = true;
    if (code.kind == DoorCode::Kind::Colour) {
      if (auto attr = ColourCodeAttribute(code.x, code.y)) out += AnsiColourSequence(*attr);
    }
    if (code.kind == DoorCode::Kind::Text) out.append(text.substr(0, code.length));
    text.remove_prefix(code.length);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto start = static_cast<std::uint8_t>(data[0] & 0x7F);
  const std::size_t searchLength = data[1] % 8;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  if (rest.size() < searchLength) return 0;
  std::string search(rest.substr(0, searchLength));
  for (char& c : search) c = UpCase437(c);
  rest.remove_prefix(searchLength);

  TextFilter filter(start);
  test::CallerTerminal terminal;
  // The terminal starts where the filter believes it is, unless those
  // colours already hide.
  if (TermPen::FromAttribute(start).HidesText()) filter.Reset(0x07);
  terminal.Feed(AnsiColourSequence(TermPen::FromAttribute(start).HidesText() ? 0x07 : start));
  for (int lines = 0; !rest.empty() && lines < 64; ++lines) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    bool control = false;
    const std::string bytes = CallerBytes(filter.Line(line.substr(0, 255), search), control);
    MX_FUZZ_CHECK(!control, "no control code reaches DoorWrite");
    MX_FUZZ_CHECK(test::SequenceFault(bytes).empty(), "every sequence whole, allowed and on the screen");
    terminal.Feed(bytes);
    MX_FUZZ_CHECK(terminal.HiddenCell().empty(), "no character in its own background colour");
    terminal.Feed("\r\n");
  }
  return 0;
}
