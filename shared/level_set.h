#pragma once
// A set of security profiles as the sysop marks them in MXCONFIG: 126 bytes,
// 1008 bits. Bit n (bit n mod 8 of byte n div 8, least significant first)
// stands for the profile in record n of SECLEVEL.DAT, counted from 0 - a
// position in that file, not a security level number. The configuration
// record stores two of these (download rights and sysop rights) byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mx {

inline constexpr std::size_t kLevelSetBytes = 126;
inline constexpr int kLevelSetBits = static_cast<int>(kLevelSetBytes * 8);  // 1008

struct LevelSet {
  std::array<std::uint8_t, kLevelSetBytes> bytes{};

  bool Has(int n) const {
    if (n < 0 || n >= kLevelSetBits) return false;
    return (bytes[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1U;
  }
  // Bits outside 0..1007 do not exist; setting one does nothing.
  void Set(int n, bool on = true) {
    if (n < 0 || n >= kLevelSetBits) return;
    auto& b = bytes[static_cast<std::size_t>(n / 8)];
    const auto bit = static_cast<std::uint8_t>(1U << (n % 8));
    b = on ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
  }
  bool operator==(const LevelSet&) const = default;
};

// The bit for profile `n`; false when there is no profile or n is above 1007.
inline bool InLevelSet(const LevelSet& set, std::optional<int> n) {
  return n.has_value() && set.Has(*n);
}

}  // namespace mx
