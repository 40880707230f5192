#pragma once
// A ZMODEM hex header as a receiver sends it, built here from the protocol
// description rather than by the sender under test: ZPAD ZPAD ZDLE 'B', the
// type and four position bytes and their CRC-16 in lower-case hex, CR 0x8A,
// and XON except after ZACK and ZFIN.
#include <array>
#include <cstdint>
#include <string>

#include "platform/crc.h"

namespace mx::test {

inline constexpr int kZmodemZack = 3;
inline constexpr int kZmodemZfin = 8;

inline std::string ZmodemHexHeader(int type, const std::array<std::uint8_t, 4>& p) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint8_t raw[5] = {static_cast<std::uint8_t>(type), p[0], p[1], p[2], p[3]};
  const std::uint16_t crc = Crc16Xmodem(raw, 5);
  std::string h = "**\x18" "B";
  auto put = [&](std::uint8_t b) {
    h.push_back(kHex[b >> 4]);
    h.push_back(kHex[b & 15]);
  };
  for (auto b : raw) put(b);
  put(static_cast<std::uint8_t>(crc >> 8));
  put(static_cast<std::uint8_t>(crc));
  h += "\r\x8a";
  if (type != kZmodemZack && type != kZmodemZfin) h.push_back('\x11');
  return h;
}

}  // namespace mx::test
