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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "door/formats/archive_reader.h"
#include "platform/crc.h"
#include "shared/heap_usage.h"

extern char** environ;

namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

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
    Put32(local, 0x04034b50);
    Put16(local, 20);
    Put16(local, descriptor ? 8 : 0);
    Put16(local, 0);
    Put16(local, dosTime);
    Put16(local, dosDate);
    Put32(local, descriptor ? 0 : crc);
    Put32(local, descriptor ? 0 : size);
    Put32(local, descriptor ? 0 : size);
    Put16(local, nameLength);
    Put16(local, 0);
    local += name;
    local += data;
    if (descriptor) {
      Put32(local, 0x08074b50);
      Put32(local, crc);
      Put32(local, size);
      Put32(local, size);
    }
    out.write(local.data(), static_cast<std::streamsize>(local.size()));

    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, descriptor ? 8 : 0);
    Put16(central, 0);
    Put16(central, dosTime);
    Put16(central, dosDate);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, nameLength);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += name;
    offset += static_cast<std::uint32_t>(local.size());
  }
  std::string end;
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<unsigned>(count & 0xFFFF));
  Put16(end, static_cast<unsigned>(count & 0xFFFF));
  Put32(end, static_cast<std::uint32_t>(central.size()));
  Put32(end, offset);
  Put16(end, 0);
  out.write(central.data(), static_cast<std::streamsize>(central.size()));
  out.write(end.data(), static_cast<std::streamsize>(end.size()));
}

// The child mode: list one archive, print entries and heap high-water mark.
int ReadMode(const char* path) {
  mx::ResetHeapPeak();
  const std::int64_t before = mx::HeapBytesInUse();
  long entries = 0;
  {
    auto reader = mx::OpenArchiveReader(mx::ArchiveKind::Zip, path, 0).reader;
    if (!reader) return 2;
    mx::ArchiveEntry entry;
    while (reader->Next(entry) == mx::NextResult::Entry) ++entries;
  }
  std::printf("%ld %lld\n", entries, static_cast<long long>(mx::HeapPeakBytes() - before));
  return 0;
}

struct Run {
  double seconds = 0;
  std::string out;
};

// Starts a program with its output read back, timing it and taking its peak
// resident size from wait4.
Run Spawn(const std::vector<std::string>& argv, bool keepOutput) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) std::exit(3);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(3);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  Run run;
  char buf[65536];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
    if (keepOutput) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0]);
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

Run Best(const std::vector<std::string>& argv, bool keepOutput, int times) {
  Run best;
  for (int i = 0; i < times; ++i) {
    Run r = Spawn(argv, keepOutput);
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
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mx_zipbench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  constexpr int kTimes = 5;

  std::printf("%-10s %8s | %12s %9s %10s | %12s %10s | %s\n", "archive", "entries", "reader e/s", "heap peak",
              "reader rss", "zipinfo e/s", "zipinfo rss", "reader/zipinfo time");
  for (const bool descriptor : {false, true}) {
    for (const int count : counts) {
      const std::string zip = (dir / (std::to_string(count) + (descriptor ? "d" : "") + ".zip")).string();
      WriteZip(zip, count, descriptor);
      const Run reader = Best({self, "--read", zip}, true, kTimes);
      long entries = 0;
      std::size_t heapPeak = 0;
      std::sscanf(reader.out.c_str(), "%ld %zu", &entries, &heapPeak);
      if (entries != count) {
        std::fprintf(stderr, "reader listed %ld of %d entries\n", entries, count);
        return 1;
      }
      const Run zipinfo = Best({"zipinfo", "-1", zip}, false, kTimes);
      const long readerRss = TimedRss(dir, {self, "--read", zip});
      const long zipinfoRss = TimedRss(dir, {"zipinfo", "-1", zip});
      std::printf("%-10s %8d | %12.0f %8zuB %8ldkB | %12.0f %8ldkB | %.2f\n", descriptor ? "descriptor" : "plain",
                  count, count / reader.seconds, heapPeak, readerRss, count / zipinfo.seconds, zipinfoRss,
                  reader.seconds / zipinfo.seconds);
      std::filesystem::remove(zip);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
