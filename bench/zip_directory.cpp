// Reads the directory of generated ZIP archives of 1,000 to 50,000 entries with
// ZipReader and, in the same run, lists the same files with `zipinfo -1`.
// Reports entries per second (best of several runs), the reader's heap
// high-water mark and the peak resident size of both.
//
// Peak resident size: a child started with vfork/posix_spawn inherits the
// spawning process's high-water mark across exec, so wait4 here would report
// this program's own size. Each program is therefore also run once under
// GNU time (`/usr/bin/time -f %M`, package "time"), which forks from a small
// process and reports its child's wait4 figure.
//
//   bench_zip_directory [entries...]      default: 1000 10000 50000
//
// The archives hold small stored files with names of 13 to 25 characters in
// a few folders; a second set has every entry's sizes in a trailing data
// descriptor, the case where the reader takes them from the central directory.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "directory_walk.h"
#include "door/formats/archive_reader.h"
#include "platform/crc.h"
#include "shared/heap_usage.h"
#include "support/child_run.h"
#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace {

using mx::test::PutU16;
using mx::test::PutU32;

// Writes a ZIP of `count` stored entries; with `descriptor` the local headers
// carry zeros and each file's CRC and sizes follow its data.
void WriteZip(const std::string& path, int count, bool descriptor) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string central, local;
  std::uint32_t offset = 0;
  const std::uint32_t dosTime = (12u << 11) | (30u << 5), dosDate = (15u << 9) | (1u << 5) | 2u;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "FOLDER%02d/FILE%0*d.TXT", i % 37, 1 + i % 12, i);
    const std::string data = "entry " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.') + "\r\n";
    const std::uint32_t crc = mx::Crc32(data.data(), data.size());
    const auto size = static_cast<std::uint32_t>(data.size());
    const auto nameLength = static_cast<unsigned>(std::strlen(name));
    local.clear();
    PutU32(local, 0x04034b50);
    PutU16(local, 20);
    PutU16(local, descriptor ? 8 : 0);
    PutU16(local, 0);
    PutU16(local, dosTime);
    PutU16(local, dosDate);
    PutU32(local, descriptor ? 0 : crc);
    PutU32(local, descriptor ? 0 : size);
    PutU32(local, descriptor ? 0 : size);
    PutU16(local, nameLength);
    PutU16(local, 0);
    local += name;
    local += data;
    if (descriptor) {
      PutU32(local, 0x08074b50);
      PutU32(local, crc);
      PutU32(local, size);
      PutU32(local, size);
    }
    out.write(local.data(), static_cast<std::streamsize>(local.size()));

    PutU32(central, 0x02014b50);
    PutU16(central, 20);
    PutU16(central, 20);
    PutU16(central, descriptor ? 8 : 0);
    PutU16(central, 0);
    PutU16(central, dosTime);
    PutU16(central, dosDate);
    PutU32(central, crc);
    PutU32(central, size);
    PutU32(central, size);
    PutU16(central, nameLength);
    PutU16(central, 0);
    PutU16(central, 0);
    PutU16(central, 0);
    PutU16(central, 0);
    PutU32(central, 0);
    PutU32(central, offset);
    central += name;
    offset += static_cast<std::uint32_t>(local.size());
  }
  std::string end;
  PutU32(end, 0x06054b50);
  PutU16(end, 0);
  PutU16(end, 0);
  PutU16(end, static_cast<unsigned>(count & 0xFFFF));
  PutU16(end, static_cast<unsigned>(count & 0xFFFF));
  PutU32(end, static_cast<std::uint32_t>(central.size()));
  PutU32(end, offset);
  PutU16(end, 0);
  out.write(central.data(), static_cast<std::streamsize>(central.size()));
  out.write(end.data(), static_cast<std::streamsize>(end.size()));
}

// The child mode: list one archive, print entries and heap high-water mark.
int ReadMode(const char* path) {
  mx::ResetHeapPeak();
  const std::int64_t before = mx::HeapBytesInUse();
  const std::optional<long> listed = mx::bench::CountDirectoryEntries(mx::ArchiveKind::Zip, path);
  if (!listed) return 2;
  const long entries = *listed;
  std::printf("%ld %lld\n", entries, static_cast<long long>(mx::HeapPeakBytes() - before));
  return 0;
}

// Runs a program with its output read back and timed; a failure ends the
// benchmark.
mx::test::PipedRun Spawn(const std::vector<std::string>& argv, bool keepOutput) {
  mx::test::PipedRun run = mx::test::RunPiped(argv, keepOutput);
  if (run.exitCode != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(3);
  }
  return run;
}

// Peak resident size in kB from GNU time, or -1 when it is not installed.
long TimedRss(const std::filesystem::path& dir, std::vector<std::string> argv) {
  if (::access("/usr/bin/time", X_OK) != 0) return -1;
  const std::string report = (dir / "rss.txt").string();
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
  Spawn(argv, false);
  long kb = -1;
  if (FILE* f = std::fopen(report.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
    std::fclose(f);
  }
  return kb;
}

mx::test::PipedRun Best(const std::vector<std::string>& argv, bool keepOutput, int times) {
  mx::test::PipedRun best;
  for (int i = 0; i < times; ++i) {
    mx::test::PipedRun r = Spawn(argv, keepOutput);
    if (i == 0 || r.seconds < best.seconds) best = std::move(r);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadMode(argv[2]);

  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 10000, 50000};

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const mx::test::TempDir temp("zipbench");
  const std::filesystem::path& dir = temp.path();
  constexpr int kTimes = 5;

  std::printf("%-10s %8s | %12s %9s %10s | %12s %10s | %s\n", "archive", "entries", "reader e/s", "heap peak",
              "reader rss", "zipinfo e/s", "zipinfo rss", "reader/zipinfo time");
  for (const bool descriptor : {false, true}) {
    for (const int count : counts) {
      const std::string zip = (dir / (std::to_string(count) + (descriptor ? "d" : "") + ".zip")).string();
      WriteZip(zip, count, descriptor);
      const mx::test::PipedRun reader = Best({self, "--read", zip}, true, kTimes);
      long entries = 0;
      std::size_t heapPeak = 0;
      std::sscanf(reader.out.c_str(), "%ld %zu", &entries, &heapPeak);
      if (entries != count) {
        std::fprintf(stderr, "reader listed %ld of %d entries\n", entries, count);
        return 1;
      }
      const mx::test::PipedRun zipinfo = Best({"zipinfo", "-1", zip}, false, kTimes);
      const long readerRss = TimedRss(dir, {self, "--read", zip});
      const long zipinfoRss = TimedRss(dir, {"zipinfo", "-1", zip});
      std::printf("%-10s %8d | %12.0f %8zuB %8ldkB | %12.0f %8ldkB | %.2f\n", descriptor ? "descriptor" : "plain",
                  count, count / reader.seconds, heapPeak, readerRss, count / zipinfo.seconds, zipinfoRss,
                  reader.seconds / zipinfo.seconds);
      std::filesystem::remove(zip);
    }
  }
  return 0;
}
