#pragma once
// How much the door may write into its work directory for one entry. Before
// any extraction the entry's declared size is checked against the smaller
// of the sysop's limit and the free space of the work directory's file
// system less a reserve; the door's own extraction also stops at that
// figure whatever the archive claims. The sysop sets both in MXLIMITS.TXT
// beside MOSSLYNX.CFG (whose record has no room for them):
//
//   # Extraction limits
//   MaxExtractSize = 512M   # one entry at most; K, M, G; 0 = no limit of its own
//   KeepFree = 64M          # space the work directory's file system keeps
//
// Keys in any case; blank lines and lines starting with "#" or ";" are
// skipped; a key left out keeps its default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mx {

inline constexpr std::string_view kLimitsFileName = "MXLIMITS.TXT";

struct ExtractLimits {
  std::uint64_t maxEntryBytes = 512ull << 20;  // 0: none of its own
  std::uint64_t keepFreeBytes = 64ull << 20;
};

// The text of MXLIMITS.TXT; the error names a line it cannot read and why.
Result<ExtractLimits> ParseExtractLimits(std::string_view text);

// MXLIMITS.TXT in `homeDir`; the defaults when there is none. A file that
// cannot be read or parsed is the error, with the reason.
Result<ExtractLimits> LoadExtractLimits(const std::string& homeDir);

// Bytes an unprivileged writer may still use on the file system of `dir`;
// empty when it cannot be asked.
std::optional<std::uint64_t> FreeBytes(const std::string& dir);

// The most one entry may take in `dir`: the sysop's limit and the free
// space less the reserve, the smaller of the two (0 when the reserve is
// not there any more). Free space that cannot be asked leaves the limit.
std::uint64_t ExtractRoom(const ExtractLimits& limits, const std::string& dir);

}  // namespace mx
