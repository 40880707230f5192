#pragma once
// Code page 437, the character set of every text inside the programs and on
// the caller's line, and its mapping to Unicode for terminals that speak
// UTF-8 (the sysop's terminal, a terminal emulator in the tests).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

// The glyph a PC shows for a CP437 byte, control range included (0x01 is
// the smiling face, 0x7F the house); 0x00 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte whose glyph is `cp`; U+0000 maps to 0x00. nullopt when
// CP437 has no such glyph.
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);

enum class Cp437Controls {
  Glyphs,  // every byte becomes its glyph (text shown on a grid)
  Keep,    // 0x00-0x1F and 0x7F stay as they are (a byte stream for a terminal)
};

// CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text, Cp437Controls controls = Cp437Controls::Glyphs);

// Appends CP437 text as UTF-8 for a byte stream to a UTF-8 terminal: bytes
// below 0x80 (ASCII, controls, escape sequences) stay as they are, the rest
// become their glyphs. Table-driven: it runs on everything a UTF-8 caller sees.
void AppendCp437AsUtf8(std::string& out, std::string_view cp437);

// UTF-8 text as CP437; characters CP437 lacks, and malformed bytes, become
// `replacement`.
std::string Utf8ToCp437(std::string_view utf8, char replacement = '?');

// Upper case as the DOS country table for code page 437 has it: a..z and
// the CP437 letters with an upper-case form (ü -> Ü, é -> É, ä -> Ä ...).
char UpCase437(char c);

// The same for every byte value, for scans that upper-case in bulk.
const std::uint8_t* UpCase437Table();

void AppendUtf8(std::string& out, char32_t cp);

// Decodes one UTF-8 character from `s` at `pos` and moves `pos` past it;
// U+FFFD for a malformed or cut-off sequence (one byte consumed).
char32_t DecodeUtf8(std::string_view s, std::size_t& pos);

// Length of the UTF-8 sequence a lead byte starts (1 for ASCII and for bytes
// that cannot start a sequence).
int Utf8SequenceLength(std::uint8_t lead);

}  // namespace mx
