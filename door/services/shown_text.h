#pragma once
// Showing outside text (archive entry names, typed paths) inside a prompt
// without letting it act on the caller's terminal or on the door's @-codes.
#include <initializer_list>
#include <string>
#include <string_view>

#include "door/services/door_io.h"

namespace mx {

// `text` with every control byte (below 32, and 127: ESC, CR, BEL ...)
// replaced by "?", so it can only put characters on the screen.
std::string PlainShown(std::string_view text);

// For outside text that must be written into a file shown later through
// the @-codes (the graph file): PlainShown, and every "@" that would open a
// code ("@X@" or "@XY@") becomes "?", so the text shows as it is, minus
// those characters.
std::string NoDoorCodes(std::string_view text);

struct ShownValue {
  std::string_view macro;  // "#FILENAME#" ...
  std::string_view value;  // outside text
};

// Fills the first occurrence of each macro of `templ` (a prompt with
// @-codes) and writes the result: the prompt's own text through DoorWrite,
// the values through SendText as plain characters (PlainShown), so an "@"
// in a value is never taken for a code and a value is never searched for
// another macro.
void WriteWithValues(DoorIo& io, std::string_view templ, std::initializer_list<ShownValue> values);

}  // namespace mx
