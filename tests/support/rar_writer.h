#pragma once
// Small RAR archives with stored (uncompressed) files, built from the
// published format descriptions (RAR 4's technote, RAR 5's archive format
// page). No Debian package writes RAR; unar and lsar read these back.
#include <cstdint>
#include <string>
#include <vector>

namespace mx::test {

struct RarFile {
  std::string name;  // whole stored name, "/" between folders
  std::string data;
  std::uint32_t unixTime = 789049800;  // 2 January 1995 12:30 UTC
  bool encrypted = false;               // RAR 5 only: an encryption record, data as given
  bool continues = false;               // the file goes on in the next volume (this one is a volume)
};

// Marker, main header, one stored file header and its data per file, end
// of archive. RAR 4 names are stored with "\" as DOS hosts write them.
std::string Rar4Stored(const std::vector<RarFile>& files);
std::string Rar5Stored(const std::vector<RarFile>& files);

}  // namespace mx::test
