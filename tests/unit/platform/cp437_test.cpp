#include "platform/cp437.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <set>

namespace mx {
namespace {

// glibc's own IBM437 converter is the reference for the printable half.
std::string IconvFrom437(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv has no IBM437";
  std::string out(in.size() * 4, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

TEST(Cp437, HighHalfAgreesWithIconvAndEveryGlyphIsDistinct) {
  std::string high;
  for (int b = 0x20; b < 0x100; ++b)
    if (b != 0x7F) high.push_back(static_cast<char>(b));
  EXPECT_EQ(Cp437ToUtf8(high), IconvFrom437(high));
  // The byte-stream form (the UTF-8 caller's line) has its own table.
  EXPECT_EQ(Cp437ToUtf8(high, Cp437Controls::Keep), IconvFrom437(high));

  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b;
    EXPECT_EQ(UnicodeToCp437(cp), b) << "byte " << b;
  }
  // The control range has its PC glyphs.
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x1A), U'\u2192');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(UnicodeToCp437(U'\0'), 0);
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());  // no euro sign in 437
}

TEST(Cp437, ConversionsBothWays) {
  const std::string text = "\x1b[1mK\xE4se \x01\r\n\xDB";
  EXPECT_EQ(Cp437ToUtf8(text, Cp437Controls::Keep), "\x1b[1mK\u03A3se \x01\r\n\u2588");
  EXPECT_EQ(Cp437ToUtf8("\r\x01", Cp437Controls::Glyphs), "\u266A\u263A");
  EXPECT_EQ(Utf8ToCp437("K\u00E4se \u2588\u20AC"), "K\x84se \xDB?");
  // Malformed input: stray continuation, overlong form, cut-off character.
  EXPECT_EQ(Utf8ToCp437("a\x80" "b\xC0\xAF" "c\xE2\x96", '#'), "a#b##c##");
}

}  // namespace
}  // namespace mx
