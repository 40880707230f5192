#pragma once
// Little-endian fields of stored records, read and written one by one from a
// byte buffer (never by casting a struct over it).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mx::le {

// The bytes of a text holding binary data (a file's head read into a string).
inline std::span<const std::uint8_t> BytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline void PutU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A length-prefixed string of at most `max` characters at `at` (length byte,
// then the characters). A length byte above `max` is taken as `max`.
inline std::string GetPString(std::span<const std::uint8_t> b, std::size_t at, std::size_t max) {
  std::size_t n = b[at];
  if (n > max) n = max;
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), n);
}
// Writes the length byte and the characters (cut to `max`); the bytes after
// the text inside the field are left as they are.
inline void PutPString(std::span<std::uint8_t> b, std::size_t at, std::size_t max, std::string_view s) {
  if (s.size() > max) s = s.substr(0, max);
  b[at] = static_cast<std::uint8_t>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
}

}  // namespace mx::le
