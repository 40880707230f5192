// The first listing of a large ZIP, cache build included, against
// `unzip -l` on the same file, in one run; then FindEntry by the name of the
// last entry, which reads the whole cache.
//
//   bench_first_listing [entries]      default: 50000
//
// The archive is generated: stored files with 8.3 names and a real central
// directory, so unzip reads it as it would any archive. The door's listing
// uses the prompt texts of the build's MXTEXT.DAT (the listing line with all
// its macros) and writes to a DoorIo that only counts the bytes; unzip's
// output goes to a pipe that is read and counted the same way. Figures are
// the best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/archive/archive_view.h"
#include "door/archive/listing_cache.h"
#include "door/records/prompt_store.h"
#include "platform/crc.h"
#include "support/child_run.h"
#include "support/le_bytes.h"
#include "support/null_door_io.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using mx::test::PutU16;
using mx::test::PutU32;

std::string EntryName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%07d.TXT", i);
  return buf;
}

void WriteZip(const std::string& path, int count) {
  std::string local, central;
  const unsigned dosTime = (12u << 11) | (30u << 5), dosDate = (15u << 9) | (1u << 5) | 2u;
  for (int i = 1; i <= count; ++i) {
    const std::string name = EntryName(i);
    const std::string data = "line " + std::to_string(i) + "\r\n";
    const std::uint32_t crc = mx::Crc32(data.data(), data.size());
    const auto offset = static_cast<std::uint32_t>(local.size());
    local += std::string("PK\x03\x04", 4);
    PutU16(local, 10);
    PutU16(local, 0);
    PutU16(local, 0);
    PutU16(local, dosTime);
    PutU16(local, dosDate);
    PutU32(local, crc);
    PutU32(local, static_cast<std::uint32_t>(data.size()));
    PutU32(local, static_cast<std::uint32_t>(data.size()));
    PutU16(local, static_cast<unsigned>(name.size()));
    PutU16(local, 0);
    local += name + data;
    central += std::string("PK\x01\x02", 4);
    PutU16(central, 20);
    PutU16(central, 10);
    PutU16(central, 0);
    PutU16(central, 0);
    PutU16(central, dosTime);
    PutU16(central, dosDate);
    PutU32(central, crc);
    PutU32(central, static_cast<std::uint32_t>(data.size()));
    PutU32(central, static_cast<std::uint32_t>(data.size()));
    PutU16(central, static_cast<unsigned>(name.size()));
    PutU16(central, 0);
    PutU16(central, 0);
    PutU16(central, 0);
    PutU16(central, 0);
    PutU32(central, 0);
    PutU32(central, offset);
    central += name;
  }
  std::string end("PK\x05\x06", 4);
  PutU16(end, 0);
  PutU16(end, 0);
  PutU16(end, static_cast<unsigned>(std::min(count, 0xFFFF)));
  PutU16(end, static_cast<unsigned>(std::min(count, 0xFFFF)));
  PutU32(end, static_cast<std::uint32_t>(central.size()));
  PutU32(end, static_cast<std::uint32_t>(local.size()));
  PutU16(end, 0);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << local << central << end;
}

// Runs argv with its output read from a pipe (and counted); seconds taken.
double RunCounted(const std::vector<std::string>& argv, std::size_t& outBytes) {
  const mx::test::PipedRun run = mx::test::RunPiped(argv, false);
  if (run.exitCode != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  outBytes = run.outBytes;
  return run.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int runs = 7;
  const mx::test::TempDir temp("bench-listing");
  const fs::path& dir = temp.path();
  const fs::path work = dir / "MX$WORK.1";
  fs::create_directories(work);
  const std::string zip = (dir / "BIG.ZIP").string();
  WriteZip(zip, count);

  auto store = mx::PromptStore::Open(MX_HOME_DIR);
  if (!store) std::fprintf(stderr, "note: no MXTEXT.DAT in %s, listing with empty prompts\n", MX_HOME_DIR);
  mx::DoorConfig config;
  mx::ArchiveViewSettings settings;
  settings.workDir = work.string();
  settings.prompt = [&](int n) { return store ? store->GetPrompt(n).value() : std::string(); };
  settings.config = &config;

  double bestList = 1e9, bestFind = 1e9, bestUnzip = 1e9;
  std::size_t listBytes = 0, unzipBytes = 0, cacheBytes = 0;
  for (int r = 0; r < runs; ++r) {
    mx::test::CountingDoorIo io;
    mx::ArchiveView view(io, settings);
    view.SetTargetFile(zip);
    auto start = Clock::now();
    const mx::Result<bool> listed = view.ListArchive("*.*", false);
    if (!listed.has_value() || !*listed) {
      std::fprintf(stderr, "listing failed\n");
      return 1;
    }
    bestList = std::min(bestList, std::chrono::duration<double>(Clock::now() - start).count());
    listBytes = io.bytes;
    cacheBytes = static_cast<std::size_t>(fs::file_size(work / mx::kListingCacheName));
    if (view.EntryCount() != count) {
      std::fprintf(stderr, "listed %d of %d entries\n", view.EntryCount(), count);
      return 1;
    }

    mx::ArchiveEntry e;
    const std::string last = EntryName(count);
    start = Clock::now();
    const mx::Result<bool> found = view.FindEntry(last, e);
    if (!found.has_value() || !*found || e.name != last) {
      std::fprintf(stderr, "FindEntry missed %s\n", last.c_str());
      return 1;
    }
    bestFind = std::min(bestFind, std::chrono::duration<double>(Clock::now() - start).count());

    bestUnzip = std::min(bestUnzip, RunCounted({"unzip", "-l", zip}, unzipBytes));
  }

  std::printf("entries                         %d\n", count);
  std::printf("first listing (cache built)     %8.2f ms   %zu bytes to the caller\n", bestList * 1e3, listBytes);
  std::printf("unzip -l                        %8.2f ms   %zu bytes of output\n", bestUnzip * 1e3, unzipBytes);
  std::printf("listing / unzip -l              %8.2f\n", bestList / bestUnzip);
  std::printf("FindEntry of the last name      %8.2f ms\n", bestFind * 1e3);
  std::printf("cache file                      %8zu bytes\n", cacheBytes);
  return 0;
}
