// The formats read through libarchive, side by side with the Debian tools in
// one run:
//   - the directory of a 7z and of a .tar.gz of 1,000 to 50,000 entries
//     against `7z l` and `bsdtar -tf` (entries per second, the reader's heap
//     high-water mark, peak resident size under GNU time);
//   - the door's first listing of the 7z (cache built, every line formatted
//     with the build's prompts) against `7z l`;
//   - reading the last entry of a 1 GB .tar.xz (a sparse 1 GB file and a
//     small one, so it compresses to almost nothing and builds quickly)
//     against `bsdtar -xOf`.
//
//   bench_libarchive_formats [entries...]    default: 1000 10000 50000
//   bench_libarchive_formats --no-big ...    leaves out the 1 GB .tar.xz
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "directory_walk.h"
#include "door/archive/archive_view.h"
#include "door/formats/format_table.h"
#include "door/records/prompt_store.h"
#include "shared/heap_usage.h"
#include "support/child_run.h"
#include "support/null_door_io.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kTimes = 5;

mx::ArchiveKind KindOf(const std::string& k) {
  return k == "7z" ? mx::ArchiveKind::SevenZip : mx::ArchiveKind::Tar;
}

// The child modes: list one archive (entries and heap high-water mark), or
// extract one entry to a file.
int ReadMode(const std::string& kind, const char* path) {
  mx::ResetHeapPeak();
  const std::int64_t before = mx::HeapBytesInUse();
  const std::optional<long> listed = mx::bench::CountDirectoryEntries(KindOf(kind), path);
  if (!listed) return 2;
  const long entries = *listed;
  std::printf("%ld %lld\n", entries, static_cast<long long>(mx::HeapPeakBytes() - before));
  return 0;
}

int ExtractMode(const char* path, const char* entry, const char* out) {
  ::unlink(out);  // the extraction creates its file new
  const mx::ExtractResult r =
      mx::FindFormat(mx::ArchiveKind::Tar)->extract(path, 0, entry, out, std::uint64_t{1} << 40);
  return r.ok() ? 0 : 2;
}

void Sh(const fs::path& dir, const std::string& line) {
  const std::string cmd = "cd '" + dir.string() + "' && " + line;
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", line.c_str());
    std::exit(3);
  }
}

mx::test::PipedRun Best(const std::vector<std::string>& argv, bool keepOutput, int times) {
  mx::test::PipedRun best;
  for (int i = 0; i < times; ++i) {
    mx::test::PipedRun r = mx::test::RunPiped(argv, keepOutput);
    if (r.exitCode != 0) {
      std::fprintf(stderr, "%s failed\n", argv[0].c_str());
      std::exit(3);
    }
    if (i == 0 || r.seconds < best.seconds) best = std::move(r);
  }
  return best;
}

long TimedRss(const fs::path& dir, std::vector<std::string> argv) {
  if (::access("/usr/bin/time", X_OK) != 0) return -1;
  const std::string report = (dir / "rss.txt").string();
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
  Best(argv, false, 1);
  long kb = -1;
  if (FILE* f = std::fopen(report.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
    std::fclose(f);
  }
  return kb;
}

// `count` small files in folders of a tree below dir/src.
void WriteTree(const fs::path& src, int count) {
  fs::remove_all(src);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "folder%02d/file-with-a-long-name-%06d.txt", i % 37, i);
    const fs::path p = src / name;
    if (i < 37) fs::create_directories(p.parent_path());
    std::ofstream(p) << "entry " << i << std::string(static_cast<std::size_t>(i % 50), '.') << "\r\n";
  }
}

// The door's first listing of `archive`: best seconds of several.
double FirstListing(const std::string& archive, const fs::path& work, int count) {
  auto store = mx::PromptStore::Open(MX_HOME_DIR);
  mx::DoorConfig config;
  mx::ArchiveViewSettings settings;
  settings.workDir = work.string();
  settings.prompt = [&](int n) { return store ? store->GetPrompt(n).value() : std::string(); };
  settings.config = &config;
  double best = 1e9;
  for (int r = 0; r < kTimes; ++r) {
    mx::test::CountingDoorIo io;
    mx::ArchiveView view(io, settings);
    view.SetTargetFile(archive);
    const auto start = Clock::now();
    const mx::Result<bool> listed = view.ListArchive("*.*", false);
    if (!listed.has_value() || !*listed || view.EntryCount() != count) {
      std::fprintf(stderr, "door listing failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return ReadMode(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "--extract") == 0) return ExtractMode(argv[2], argv[3], argv[4]);

  bool big = true;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-big") == 0) {
      big = false;
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {1000, 10000, 50000};

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const mx::test::TempDir temp("libarchive-bench");
  const fs::path& dir = temp.path();
  const fs::path work = dir / "MX$WORK.1";
  fs::create_directories(work);

  std::printf("%-7s %8s | %12s %10s %10s | %12s %10s | %s\n", "format", "entries", "ours e/s", "new peak",
              "ours rss", "tool e/s", "tool rss", "ours/tool time");
  double listing = 0, sevenZipList = 0;
  int listed = 0;
  for (const int count : counts) {
    WriteTree(dir / "src", count);
    Sh(dir / "src", "7z a -bd -y -mx=1 ../T.7z . >/dev/null && bsdtar -czf ../T.tar.gz .");
    for (const std::string kind : {"7z", "tar.gz"}) {
      const std::string archive = (dir / ("T." + kind)).string();
      const mx::test::PipedRun ours = Best({self, "--read", kind, archive}, true, kTimes);
      long entries = 0;
      long long heap = 0;
      std::sscanf(ours.out.c_str(), "%ld %lld", &entries, &heap);
      if (entries != count) {
        std::fprintf(stderr, "%s: listed %ld of %d entries\n", kind.c_str(), entries, count);
        return 1;
      }
      const std::vector<std::string> tool =
          kind == "7z" ? std::vector<std::string>{"7z", "l", archive} : std::vector<std::string>{"bsdtar", "-tf", archive};
      const mx::test::PipedRun theirs = Best(tool, false, kTimes);
      const long oursRss = TimedRss(dir, {self, "--read", kind, archive});
      const long toolRss = TimedRss(dir, tool);
      std::printf("%-7s %8d | %12.0f %9lldB %8ldkB | %12.0f %8ldkB | %.2f\n", kind.c_str(), count,
                  count / ours.seconds, heap, oursRss, count / theirs.seconds, toolRss, ours.seconds / theirs.seconds);
      if (kind == "7z" && count == counts.back()) {
        sevenZipList = theirs.seconds;
        listing = FirstListing(archive, work, count);
        listed = count;
        fs::remove_all(work);
        fs::create_directories(work);
      }
    }
  }
  fs::remove_all(dir / "src");
  std::printf("\nfirst listing through the door, 7z of %d entries: %.1f ms; 7z l %.1f ms; door / 7z l %.2f\n", listed,
              listing * 1e3, sevenZipList * 1e3, listing / sevenZipList);

  if (big) {
    // 1 GB of one sparse file (zeros to tar, which stores them as data) and a
    // small last entry.
    Sh(dir, "mkdir -p big && cd big && truncate -s 1G BIG.DAT && printf 'the last entry\\n' > LAST.TXT && "
            "tar -cf - BIG.DAT LAST.TXT | xz -0 -T2 > ../BIG.tar.xz && cd .. && rm -rf big");
    const std::string archive = (dir / "BIG.tar.xz").string();
    const std::string out = (dir / "LAST.OUT").string();
    const mx::test::PipedRun ours = Best({self, "--extract", archive, "LAST.TXT", out}, false, 3);
    const mx::test::PipedRun theirs = Best({"bsdtar", "-xOf", archive, "LAST.TXT"}, true, 3);
    if (theirs.out != "the last entry\n") {
      std::fprintf(stderr, "bsdtar read something else\n");
      return 1;
    }
    std::printf("last entry of a 1 GB .tar.xz (%.1f MB packed): ours %.2f s, bsdtar -xOf %.2f s, ours / bsdtar %.2f\n",
                static_cast<double>(fs::file_size(archive)) / 1e6, ours.seconds, theirs.seconds,
                ours.seconds / theirs.seconds);
  }
  return 0;
}
