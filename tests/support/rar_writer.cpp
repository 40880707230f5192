#include "support/rar_writer.h"

#include <ctime>

#include "platform/crc.h"
#include "support/le_bytes.h"

namespace mx::test {
namespace {

// RAR 4: HEAD_CRC (low 16 bits of the CRC-32 of the rest), HEAD_TYPE,
// HEAD_FLAGS, HEAD_SIZE, then the type's fields.
std::string Rar4Block(std::uint8_t type, std::uint16_t flags, const std::string& fields) {
  std::string rest;
  rest += static_cast<char>(type);
  PutU16(rest, flags);
  PutU16(rest, static_cast<std::uint32_t>(2 + 2 + 1 + 2 + fields.size()));
  rest += fields;
  return Le16(Crc32(rest.data(), rest.size()) & 0xFFFF) + rest;
}

std::uint32_t DosTime(std::uint32_t unixTime) {
  const std::time_t t = unixTime;
  std::tm l{};
  localtime_r(&t, &l);
  const std::uint32_t date = static_cast<std::uint32_t>(((l.tm_year - 80) << 9) | ((l.tm_mon + 1) << 5) | l.tm_mday);
  const std::uint32_t time = static_cast<std::uint32_t>((l.tm_hour << 11) | (l.tm_min << 5) | (l.tm_sec / 2));
  return date << 16 | time;
}

// RAR 5's variable-length numbers: seven bits a byte, low first, the high
// bit set on every byte but the last.
std::string Vint(std::uint64_t v) {
  std::string s;
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    s += static_cast<char>(b);
  } while (v != 0);
  return s;
}

// RAR 5: CRC-32 of what follows it, header size, then type, flags and the
// type's fields (`body`).
std::string Rar5Block(const std::string& body) {
  const std::string sized = Vint(body.size()) + body;
  return Le32(Crc32(sized.data(), sized.size())) + sized;
}

}  // namespace

std::string Rar4Stored(const std::vector<RarFile>& files) {
  std::string out("Rar!\x1A\x07\x00", 7);
  bool volume = false;
  for (const RarFile& f : files) volume = volume || f.continues;
  // Main header: two reserved fields; 0x0001 a volume of a set.
  out += Rar4Block(0x73, volume ? 0x0001 : 0, std::string(6, '\0'));
  for (const RarFile& f : files) {
    std::string name = f.name;
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    std::string h;
    PutU32(h, static_cast<std::uint32_t>(f.data.size()));  // PACK_SIZE
    PutU32(h, static_cast<std::uint32_t>(f.data.size()));  // UNP_SIZE
    h += '\0';                                              // HOST_OS: MS-DOS
    PutU32(h, Crc32(f.data.data(), f.data.size()));         // FILE_CRC
    PutU32(h, DosTime(f.unixTime));                         // FTIME
    h += static_cast<char>(20);                             // UNP_VER 2.0
    h += static_cast<char>(0x30);                           // METHOD: store
    PutU16(h, static_cast<std::uint32_t>(name.size()));
    PutU32(h, 0x20);  // ATTR: archive
    h += name;
    // 0x8000: the data size (PACK_SIZE) follows the header; 0x02: the
    // file continues in the next volume.
    out += Rar4Block(0x74, static_cast<std::uint16_t>(0x8000 | (f.continues ? 0x02 : 0)), h) + f.data;
  }
  out += Rar4Block(0x7B, 0x4000, "");
  return out;
}

std::string Rar5Stored(const std::vector<RarFile>& files) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  bool volume = false;
  for (const RarFile& f : files) volume = volume || f.continues;
  out += Rar5Block(Vint(1) + Vint(0) + Vint(volume ? 1 : 0));  // main: type 1, no flags, archive flags (1: volume)
  for (const RarFile& f : files) {
    std::string extra;
    if (f.encrypted) {
      // File encryption record (type 1): version 0 (AES-256), flags 0, KDF
      // count, 16 salt bytes, 16 IV bytes.
      const std::string record = Vint(1) + Vint(0) + Vint(0) + static_cast<char>(15) + std::string(32, '\x5A');
      extra = Vint(record.size()) + record;
    }
    std::string body = Vint(2);                          // file header
    // Flags: data area, extra area, 0x10 data continue in the next volume.
    body += Vint((extra.empty() ? 0x2 : 0x3) | (f.continues ? 0x10 : 0));
    if (!extra.empty()) body += Vint(extra.size());
    body += Vint(f.data.size());                         // data size
    body += Vint(0x2 | 0x4);                             // file flags: mtime and CRC32 present
    body += Vint(f.data.size());                         // unpacked size
    body += Vint(0x20);                                  // attributes
    body += Le32(f.unixTime);
    body += Le32(Crc32(f.data.data(), f.data.size()));
    body += Vint(0);                                     // compression: version 0, store
    body += Vint(0);                                     // host OS: Windows
    body += Vint(f.name.size()) + f.name;
    body += extra;
    out += Rar5Block(body) + f.data;
  }
  out += Rar5Block(Vint(5) + Vint(0) + Vint(0));  // end of archive
  return out;
}

}  // namespace mx::test
