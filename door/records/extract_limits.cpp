/*
 * Reads the sysop's extraction limits and turns them into the number of bytes one entry may take.
 * LoadExtractLimits fetches the file and hands its text to ParseExtractLimits, which sends each
 * value through ParseSize and stops at the first bad line. ExtractRoom then combines the parsed
 * limits with what FreeBytes reports at that moment, so its figure is worked out anew on each
 * call.
 */
#include "door/records/extract_limits.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "shared/safe_file.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

// Digits with an optional K, M or G (binary multiples); empty when it is
// not a size or does not fit 64 bits.
std::optional<std::uint64_t> ParseSize(std::string_view v) {
  if (v.empty()) return std::nullopt;
  unsigned shift = 0;
  switch (v.back()) {
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    default: break;
  }
  if (shift != 0) v.remove_suffix(1);
  // A lone "K" is empty by now and is refused. Fifteen digits stay below 10^15, so the
  // multiplication by ten cannot overflow.
  if (v.empty() || v.size() > 15) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Tested before shifting, as the shift would silently drop high bits: 17179869183G still fits,
  // 17179869184G does not.
  if (n > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return n << shift;
}

}  // namespace

Result<ExtractLimits> ParseExtractLimits(std::string_view text) {
  ExtractLimits limits;
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Steps past the line before any `continue`, or a skipped line would be read forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;
    auto fail = [&](std::string_view why) {
      return Error::Status(std::string(kLimitsFileName) + " line " + std::to_string(number) + ": " + std::string(why));
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected \"Key = size\"");
    const std::string key = UpperAscii(TrimBlanks(line.substr(0, eq)));
    const auto size = ParseSize(TrimBlanks(line.substr(eq + 1)));
    if (!size) return fail("not a size (digits, then K, M or G)");
    if (key == "MAXEXTRACTSIZE") {
      limits.maxEntryBytes = *size;
    } else if (key == "KEEPFREE") {
      limits.keepFreeBytes = *size;
    } else {
      return fail("unknown key");
    }
  }
  return limits;
}

Result<ExtractLimits> LoadExtractLimits(const std::string& homeDir) {
  const std::string path = JoinPath(homeDir, kLimitsFileName);
  const std::optional<std::string> text = ReadRegularFile(path);
  if (!text) {
    // Only a missing file means defaults; errno must reach this test unchanged by other calls.
    if (errno != ENOENT) return Error::Status(path + ": " + std::strerror(errno));
    return ExtractLimits{};
  }
  return ParseExtractLimits(*text);
}

std::optional<std::uint64_t> FreeBytes(const std::string& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::uint64_t ExtractRoom(const ExtractLimits& limits, const std::string& dir) {
  std::uint64_t room = limits.maxEntryBytes == 0 ? std::numeric_limits<std::uint64_t>::max() : limits.maxEntryBytes;
  if (const auto free = FreeBytes(dir)) {
    // Compared before subtracting because unsigned values would wrap: 100M free with 64M reserved
    // leaves 36M, 50M free leaves 0.
    room = std::min(room, *free > limits.keepFreeBytes ? *free - limits.keepFreeBytes : 0);
  }
  return room;
}

}  // namespace mx
