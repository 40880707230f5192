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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/crc.h"
#include "shared/prompt_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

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
    Put16(local, 10);
    Put16(local, 0);
    Put16(local, 0);
    Put16(local, dosTime);
    Put16(local, dosDate);
    Put32(local, crc);
    Put32(local, static_cast<std::uint32_t>(data.size()));
    Put32(local, static_cast<std::uint32_t>(data.size()));
    Put16(local, static_cast<unsigned>(name.size()));
    Put16(local, 0);
    local += name + data;
    central += std::string("PK\x01\x02", 4);
    Put16(central, 20);
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, dosTime);
    Put16(central, dosDate);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(data.size()));
    Put32(central, static_cast<std::uint32_t>(data.size()));
    Put16(central, static_cast<unsigned>(name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += name;
  }
  std::string end("PK\x05\x06", 4);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<unsigned>(std::min(count, 0xFFFF)));
  Put16(end, static_cast<unsigned>(std::min(count, 0xFFFF)));
  Put32(end, static_cast<std::uint32_t>(central.size()));
  Put32(end, static_cast<std::uint32_t>(local.size()));
  Put16(end, 0);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << local << central << end;
}

// Counts what the caller would be sent; answers every question at once.
class CountingIo : public mx::DoorIo {
 public:
  std::size_t bytes = 0;
  void DoorWrite(std::string_view t) override { bytes += t.size(); }
  void SendChar(char, bool) override { ++bytes; }
  void SendText(std::string_view t, bool) override { bytes += t.size(); }
  void ShowError(std::string_view t) override { bytes += t.size(); }
  void MoveCursor(bool, int) override {}
  void ShowInputField(int) override {}
  bool PagePause(std::string_view, std::string_view, char&) override { return false; }
  void ResetPageCount() override {}
  void PressEnter(std::string_view) override {}
  void UpdateStatusLine() override {}
  bool CheckCarrier(bool) override { return true; }
  char GetKey(bool, bool) override { return '\r'; }
  char AskKey(std::string_view, char d) override { return d; }
  std::string InputLine(int, std::string_view, bool) override { return {}; }
  bool AbortRequested() override { return false; }
  void ShowMenuFile(std::string_view) override {}
  bool LocalMode() const override { return true; }
  bool AnsiMode() const override { return true; }
  int MinutesLeft() override { return 60; }
  void CommSuspend() override {}
  void CommResume() override {}
  void Delay(int) override {}
};

// Runs argv with its output read from a pipe (and counted); seconds taken.
double RunCounted(const std::vector<std::string>& argv, std::size_t& outBytes) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buf[65536];
  outBytes = 0;
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) outBytes += static_cast<std::size_t>(n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0]);
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int runs = 7;
  std::string tmpl = (fs::temp_directory_path() / "mx-bench-listing-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path dir = tmpl;
  const fs::path work = dir / "MX$WORK.1";
  fs::create_directories(work);
  const std::string zip = (dir / "BIG.ZIP").string();
  WriteZip(zip, count);

  auto store = mx::PromptStore::Open(MX_HOME_DIR);
  if (!store) std::fprintf(stderr, "note: no MXTEXT.DAT in %s, listing with empty prompts\n", MX_HOME_DIR);
  mx::DoorConfig config;
  mx::ArchiveViewSettings settings;
  settings.workDir = work.string();
  settings.prompt = [&](int n) { return store ? store->GetPrompt(n) : std::string(); };
  settings.config = &config;

  double bestList = 1e9, bestFind = 1e9, bestUnzip = 1e9;
  std::size_t listBytes = 0, unzipBytes = 0, cacheBytes = 0;
  for (int r = 0; r < runs; ++r) {
    CountingIo io;
    mx::ArchiveView view(io, settings);
    view.SetTargetFile(zip);
    auto start = Clock::now();
    if (!view.ListArchive("*.*", false)) {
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
    if (!view.FindEntry(last, e) || e.name != last) {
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
  fs::remove_all(dir);
  return 0;
}
