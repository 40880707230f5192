#pragma once
// Little-endian fields of stored records, read and written one by one from a
// byte buffer (never by casting a struct over it).
#include <algorithm>
#include <array>
#include <concepts>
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

// The two directions of one field list. A record describes its layout once,
// as a function template over the direction:
//
//   template <typename R, typename Io> void Fields(R& r, Io& io) {
//     io.U16(kCountOffset, r.count);
//     io.PString(kNameOffset, kNameMax, r.name);
//   }
//
// Decode runs it with a Reader (R the record, filled from the bytes), Encode
// with a Writer (R const, its members written into the bytes). Reader and
// Writer take the same calls; both accept only a member of the field's own
// type, so a list that names a 16-bit field for a 32-bit member fails to
// compile instead of cutting the value in one direction.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : b_(bytes) {}
  void U8(std::size_t at, std::uint8_t& v) const { v = b_[at]; }
  // A flag byte: any value but 0 is set (written as 1).
  void Bool(std::size_t at, bool& v) const { v = b_[at] != 0; }
  void U16(std::size_t at, std::uint16_t& v) const { v = GetU16(b_, at); }
  void U32(std::size_t at, std::uint32_t& v) const { v = GetU32(b_, at); }
  // A signed 32-bit field (two's complement).
  void I32(std::size_t at, std::int32_t& v) const { v = static_cast<std::int32_t>(GetU32(b_, at)); }
  void PString(std::size_t at, std::size_t max, std::string& v) const { v = GetPString(b_, at, max); }
  // A block of bytes kept as they are.
  template <std::size_t N>
  void Raw(std::size_t at, std::array<std::uint8_t, N>& v) const {
    std::copy_n(b_.begin() + static_cast<std::ptrdiff_t>(at), N, v.begin());
  }

 private:
  std::span<const std::uint8_t> b_;
};

class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> bytes) : b_(bytes) {}
  void U8(std::size_t at, std::same_as<std::uint8_t> auto v) const { b_[at] = v; }
  void Bool(std::size_t at, std::same_as<bool> auto v) const { b_[at] = v ? 1 : 0; }
  void U16(std::size_t at, std::same_as<std::uint16_t> auto v) const { PutU16(b_, at, v); }
  void U32(std::size_t at, std::same_as<std::uint32_t> auto v) const { PutU32(b_, at, v); }
  void I32(std::size_t at, std::same_as<std::int32_t> auto v) const {
    PutU32(b_, at, static_cast<std::uint32_t>(v));
  }
  void PString(std::size_t at, std::size_t max, const std::string& v) const { PutPString(b_, at, max, v); }
  template <std::size_t N>
  void Raw(std::size_t at, const std::array<std::uint8_t, N>& v) const {
    std::copy(v.begin(), v.end(), b_.begin() + static_cast<std::ptrdiff_t>(at));
  }

 private:
  std::span<std::uint8_t> b_;
};

}  // namespace mx::le
