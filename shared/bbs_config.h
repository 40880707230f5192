#pragma once
// The two Wildcat! configuration files the system reads from the BBS
// directory: MAKEWILD.DAT (main configuration; only the BBS directory and the
// two counts that size a SECLEVEL.DAT record are used) and SECLEVEL.DAT
// (security profiles, one record each).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mx {

// --- MAKEWILD.DAT ---------------------------------------------------------

inline constexpr std::size_t kMakewildBytes = 4549;  // the block read from the file's start

struct MakewildRecord {
  static constexpr std::size_t kBbsDirOffset = 402;  // length byte, then up to 255 characters
  static constexpr std::size_t kCountBOffset = 1105;
  static constexpr std::size_t kCountAOffset = 1107;

  std::string bbsDirectory;  // a directory of the BBS, as the BBS stores it
  std::uint16_t countA = 0;
  std::uint16_t countB = 0;
  // The whole block; Encode writes the fields above over it, so the bytes
  // the system does not know survive a round trip.
  std::array<std::uint8_t, kMakewildBytes> raw{};

  static MakewildRecord Decode(std::span<const std::uint8_t, kMakewildBytes> bytes);
  std::array<std::uint8_t, kMakewildBytes> Encode() const;
};

// Reads the first 4549 bytes of `dir` + "MAKEWILD.DAT" (exact name, then any
// letter case). The error "Unable to open <dir>/MAKEWILD.DAT" when it
// cannot be opened. A file that opens but is shorter than the block is a
// fault (code 100): the BBS configuration is damaged and no figure in it
// can be trusted.
Result<MakewildRecord> LoadMakewild(std::string_view dir);

// The per-item access bits after a profile's fixed part: three bits an item.
// t(w) = ((3w - 1) div 8) + 1, the division truncated toward zero.
int AccessBitBytes(int items);
// 279 + t(A) + t(B).
std::size_t SecLevelRecordLength(const MakewildRecord& makewild);

// --- SECLEVEL.DAT ---------------------------------------------------------

inline constexpr std::size_t kSecurityProfileBytes = 279;  // the fixed part of a record
inline constexpr std::size_t kProfileNameMax = 10;

struct SecurityProfile {
  static constexpr std::size_t kNameOffset = 0;  // string[10]: length byte first
  static constexpr std::size_t kRatioEnforcementOffset = 199;
  static constexpr std::size_t kFileRatioOffset = 201;
  static constexpr std::size_t kDailyFileLimitOffset = 219;
  static constexpr std::size_t kDailyKLimitOffset = 221;
  static constexpr std::size_t kKRatioOffset = 223;
  static constexpr std::uint8_t kEnforceRatios = 2;

  std::string name;                    // compared with the caller's securityName
  std::uint8_t ratioEnforcement = 0;   // 2: an exceeded ratio refuses downloads
  std::uint8_t fileRatio = 0;          // downloads per upload; 0 = none
  std::uint16_t dailyFileLimit = 0;    // files a day; 0 = no limit
  std::uint16_t dailyKLimit = 0;       // kilobytes a day; 0 = no limit
  std::uint16_t kRatio = 0;            // kilobytes down per kilobyte up; 0 = none
  std::array<std::uint8_t, kSecurityProfileBytes> raw{};

  // A name length byte above 10 is taken as 10.
  static SecurityProfile Decode(std::span<const std::uint8_t, kSecurityProfileBytes> bytes);
  std::array<std::uint8_t, kSecurityProfileBytes> Encode() const;
};

struct ProfileLookup {
  SecurityProfile profile;          // all zero when no profile matched
  std::optional<int> index;         // record number in SECLEVEL.DAT, counted from 0
};

// The profile whose name equals `name` cut to 10 characters (exact,
// case-sensitive), from `dir` + "SECLEVEL.DAT" with the record length from
// `dir` + "MAKEWILD.DAT". Missing or unreadable files, an empty name or no
// match give no profile. A record cut short at the end of the file is no
// profile. The fault of a damaged MAKEWILD.DAT as for LoadMakewild.
Result<ProfileLookup> FindProfile(std::string_view dir, std::string_view name);

}  // namespace mx
