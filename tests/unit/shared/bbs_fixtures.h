#pragma once
// Byte-built BBS files for the drop-file and BBS-configuration tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/le_bytes.h"

namespace mx::test {

// A MAKEWILD.DAT of `size` bytes with counts A and B and the BBS directory.
inline std::string MakewildBytes(unsigned countA, unsigned countB, std::string_view bbsDir = "/bbs/",
                                 std::size_t size = 4549) {
  std::string b(size, '\0');
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7) & 0xFF);  // noise
  if (size >= 4549) {
    b[402] = static_cast<char>(bbsDir.size());
    b.replace(403, bbsDir.size(), bbsDir);
    b.replace(1105, 2, Le16(countB));
    b.replace(1107, 2, Le16(countA));
  }
  return b;
}

struct ProfileFields {
  std::string name;
  unsigned enforcement = 0, fileRatio = 0, dailyFiles = 0, dailyK = 0, kRatio = 0;
};

// One SECLEVEL.DAT record of `recordLength` bytes; the bytes the system does
// not read hold a pattern so that a shifted read shows.
inline std::string SeclevelRecord(const ProfileFields& p, std::size_t recordLength) {
  std::string r(recordLength, '\0');
  for (std::size_t i = 0; i < recordLength; ++i) r[i] = static_cast<char>(0xA0 + (i % 31));
  r[0] = static_cast<char>(p.name.size());
  r.replace(1, p.name.size(), p.name);
  for (std::size_t i = 1 + p.name.size(); i < 11; ++i) r[i] = ' ';
  r[199] = static_cast<char>(p.enforcement);
  r[201] = static_cast<char>(p.fileRatio);
  r.replace(219, 2, Le16(p.dailyFiles));
  r.replace(221, 2, Le16(p.dailyK));
  r.replace(223, 2, Le16(p.kRatio));
  return r;
}

inline std::string SeclevelFile(const std::vector<ProfileFields>& profiles, std::size_t recordLength) {
  std::string f;
  for (const auto& p : profiles) f += SeclevelRecord(p, recordLength);
  return f;
}

}  // namespace mx::test
