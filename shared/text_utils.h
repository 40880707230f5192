#pragma once
// Text helpers shared by both programs: #NAME# macros, file-name wildcards,
// number formatting. Texts are CP437 byte strings of at most 255 characters.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

inline constexpr std::size_t kMaxText = 255;

// Replaces the first occurrence of `macro` (cut to 30 characters, compared
// case-sensitively) in `text` by `value`; the result is cut to 255. A text
// without the macro is left as it is. Call again to replace the next one.
void ReplaceMacro(std::string& text, std::string_view macro, std::string_view value);

// The door's 8.3 wildcard rule (both cut to 12 characters): "*.*" matches
// everything; otherwise name and extension parts (split at the first ".")
// are compared separately. An empty mask part matches any part; "*" ends
// the part with a match; "?" stands for exactly one character; other
// characters must be equal (case-sensitive); where the mask part ends, the
// name part must end too. So "R*" matches every name starting with R, and
// "*.TXT" matches README.TXT but neither READ.TX nor READ.TXTX.
bool WildcardMatch(std::string_view name, std::string_view mask);

// The decimal value after leading blanks (an optional sign allowed); 0 when
// the rest is not a valid 32-bit number.
std::int32_t StrToLong(std::string_view text);

// hh:mm:ss, each part at least two digits, cut to 8 characters; a
// negative time shows as 00:00:00.
std::string SecondsToClock(std::chrono::seconds time);

// The number left-aligned and filled with blanks up to `width`; longer
// numbers are not cut.
std::string NumberField(std::int64_t number, int width);

// Fixed point with one decimal and at least 3 characters: 7.5, 42.0, 100.0.
std::string PercentNumber(double value);

void ReplaceChar(std::string& text, char from, char to);

// The text without leading blanks and tabs, nor trailing blanks, tabs and
// CR (a settings line written on DOS keeps its CR before the LF).
std::string_view TrimBlanks(std::string_view text);

// The blanks from 1-based column `position` to the next tab stop:
// 8 - (position mod 8).
std::string TabSpaces(int position);

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// ASCII upper case (a-z only), as the door compares typed text and names.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperAscii(std::string_view text);

}  // namespace mx
