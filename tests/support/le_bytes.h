#pragma once
// Little-endian fields for hand-built archives and records, appended byte
// by byte.
#include <cstdint>
#include <string>

namespace mx::test {

inline void PutU16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

inline void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The same fields as values, for building bytes in one expression.
inline std::string Le16(std::uint32_t value) {
  std::string s;
  PutU16(s, value);
  return s;
}

inline std::string Le32(std::uint32_t value) {
  std::string s;
  PutU32(s, value);
  return s;
}

}  // namespace mx::test
