#include "platform/crc.h"

#include <array>

namespace mx {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ 0x1021) : static_cast<std::uint16_t>(c << 1);
    table[i] = c;
  }
  return table;
}

constexpr auto kCrc32Table = MakeCrc32Table();
constexpr auto kCrc16Table = MakeCrc16Table();

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t previous) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t c = ~previous;
  for (std::size_t i = 0; i < size; ++i) c = kCrc32Table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint16_t Crc16Xmodem(const void* data, std::size_t size, std::uint16_t previous) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t c = previous;
  for (std::size_t i = 0; i < size; ++i)
    c = static_cast<std::uint16_t>((c << 8) ^ kCrc16Table[((c >> 8) ^ p[i]) & 0xFF]);
  return c;
}

}  // namespace mx
