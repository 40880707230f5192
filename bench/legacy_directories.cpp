// Lists generated ARJ, LZH (levels 0 and 2) and ARC archives of 1,000 to
// 100,000 entries with the door's readers, once with 16 bytes of data per
// entry and once with 1 MiB (left as holes in a sparse file), and reports
// entries per second (best of five) and the heap high-water mark while
// listing. The readers skip file data with a seek, so the two data sizes
// should cost the same and the heap should not grow with the entry count.
//
//   bench_legacy_directories [entries...]      default: 1000 10000 100000
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "directory_walk.h"
#include "door/formats/archive_reader.h"
#include "platform/crc.h"
#include "shared/heap_usage.h"
#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace {

using mx::test::PutU16;
using mx::test::PutU32;

constexpr std::uint32_t kDosStamp = (0x1E22u << 16) | 0x63C0u;  // 1995-01-02 12:30

std::string EntryName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%07d.TXT", i);
  return name;
}

std::string ArjHeader(std::uint8_t fileType, const std::string& name, std::uint32_t size) {
  std::string basic;
  basic += '\x1E';
  basic += "\x0B\x01";
  basic += '\0';  // host OS: MS-DOS
  basic += '\0';
  basic += '\x01';
  basic += static_cast<char>(fileType);
  basic += '\0';
  PutU32(basic, kDosStamp);
  PutU32(basic, size);
  PutU32(basic, size * 3);
  PutU32(basic, 0x12345678);
  PutU16(basic, 0);
  PutU16(basic, 0x20);
  PutU16(basic, 0);
  basic += name + '\0' + '\0';
  std::string out = "\x60\xEA";
  PutU16(out, static_cast<unsigned>(basic.size()));
  out += basic;
  PutU32(out, mx::Crc32(basic.data(), basic.size()));
  PutU16(out, 0);
  return out;
}

std::string LzhHeader(int level, const std::string& name, std::uint32_t size) {
  std::string h = "-lh5-";
  PutU32(h, size);
  PutU32(h, size * 3);
  PutU32(h, level == 2 ? 789049800u : kDosStamp);
  h += '\x20';
  h += static_cast<char>(level);
  if (level == 2) {
    PutU16(h, 0xBEEF);
    h += 'M';
    PutU16(h, static_cast<unsigned>(name.size() + 3));
    h += '\x01' + name;
    PutU16(h, 0);
    std::string out;
    PutU16(out, static_cast<unsigned>(h.size() + 2));
    return out + h;
  }
  h += static_cast<char>(name.size());
  h += name;
  PutU16(h, 0xBEEF);
  return std::string(1, static_cast<char>(h.size())) + '\0' + h;
}

std::string ArcHeader(const std::string& name, std::uint32_t size) {
  std::string h = "\x1A\x08";
  std::string field = name;
  field.resize(13, '\0');
  h += field;
  PutU32(h, size);
  PutU16(h, kDosStamp >> 16);
  PutU16(h, kDosStamp & 0xFFFF);
  PutU16(h, 0xBEEF);
  PutU32(h, size * 3);
  return h;
}

// Writes head, then per entry its header and `dataSize` bytes (a hole when
// large), then the tail.
void WriteArchive(const std::string& path, int count, std::uint32_t dataSize, const std::string& head,
                  const std::function<std::string(const std::string&, std::uint32_t)>& header,
                  const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string smallData(dataSize <= 64 ? dataSize : 0, 'd');
  for (int i = 0; i < count; ++i) {
    out << header(EntryName(i), dataSize);
    if (dataSize <= 64) {
      out << smallData;
    } else {
      out.seekp(dataSize, std::ios::cur);
    }
  }
  out << tail;
}

struct Format {
  const char* label;
  mx::ArchiveKind kind;
  std::string head;
  std::function<std::string(const std::string&, std::uint32_t)> header;
  std::string tail;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 10000, 100000};

  const std::vector<Format> formats = {
      {"ARJ", mx::ArchiveKind::Arj, ArjHeader(2, "BENCH.ARJ", 0),
       [](const std::string& n, std::uint32_t s) { return ArjHeader(0, n, s); }, std::string("\x60\xEA\0\0", 4)},
      {"LZH lv0", mx::ArchiveKind::Lzh, "", [](const std::string& n, std::uint32_t s) { return LzhHeader(0, n, s); },
       std::string(1, '\0')},
      {"LZH lv2", mx::ArchiveKind::Lzh, "", [](const std::string& n, std::uint32_t s) { return LzhHeader(2, n, s); },
       std::string(1, '\0')},
      {"ARC", mx::ArchiveKind::Arc, "", ArcHeader, std::string("\x1A\0", 2)},
  };
  const mx::test::TempDir temp("legacybench");
  const std::filesystem::path& dir = temp.path();
  std::printf("%-8s %8s %10s | %12s %10s\n", "format", "entries", "data each", "entries/s", "heap peak");
  for (const Format& format : formats) {
    for (const int count : counts) {
      for (const std::uint32_t dataSize : {16u, 1u << 20}) {
        const std::string path = (dir / "bench.dat").string();
        WriteArchive(path, count, dataSize, format.head, format.header, format.tail);
        double best = 0;
        std::size_t heapPeak = 0;
        for (int run = 0; run < 5; ++run) {
          mx::ResetHeapPeak();
          const std::int64_t before = mx::HeapBytesInUse();
          const auto start = std::chrono::steady_clock::now();
          const std::optional<long> listed = mx::bench::CountDirectoryEntries(format.kind, path);
          if (!listed) return 2;
          const long entries = *listed;
          const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          if (entries != count) {
            std::fprintf(stderr, "%s: listed %ld of %d entries\n", format.label, entries, count);
            return 1;
          }
          if (run == 0 || seconds < best) best = seconds;
          heapPeak = std::max(heapPeak, static_cast<std::size_t>(mx::HeapPeakBytes() - before));
        }
        std::printf("%-8s %8d %10s | %12.0f %9zuB\n", format.label, count, dataSize > 64 ? "1 MiB" : "16 B",
                    count / best, heapPeak);
        std::filesystem::remove(path);
      }
    }
  }
  return 0;
}
