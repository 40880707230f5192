// mxnewcfg: writes a first-run MOSSLYNX.CFG for a door home directory
// without MXCONFIG's screens, with the archivers installed on this system
// ready to run. For the demo and for trying the door out.
//
//   mxnewcfg DIR [--sysop N]... [--download N]... [--work-dir DIR]
//                [--max-read-lines N]
//
// --sysop and --download set bit N (the record number of the profile in the
// BBS's SECLEVEL.DAT, from 0) of sysopLevels and downloadLevels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/first_run_config.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mxnewcfg DIR [--sysop N]... [--download N]... [--work-dir DIR] [--max-read-lines N]\n");
  return 2;
}

bool ToNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string dir = argv[1];
  mx::DoorConfig config;
  const char* path = std::getenv("PATH");
  mx::setDefaultConfig(config, mx::ConfigPlace{dir, dir, path ? path : ""});

  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    long n = 0;
    if (option == "--sysop" && ToNumber(value, n)) {
      config.sysopLevels.Set(static_cast<int>(n));
    } else if (option == "--download" && ToNumber(value, n)) {
      config.downloadLevels.Set(static_cast<int>(n));
    } else if (option == "--max-read-lines" && ToNumber(value, n)) {
      config.maxReadLines = static_cast<std::int32_t>(n);
    } else if (option == "--work-dir") {
      config.workDir = value;
    } else {
      return Usage();
    }
  }

  // Where the shell finds programs: the PATH alone.
  const mx::PathSearch search{"/nonexistent", "", path ? path : "", false};
  for (const mx::ArchiverFound& a : mx::ReadyFoundArchivers(config, search)) {
    std::printf("%-12s %-10s %s\n", mx::kArchiverSlotLabels[static_cast<std::size_t>(a.slot)], a.program.c_str(),
                a.found ? "ready" : "NOT FOUND");
  }
  if (!mx::WriteConfigFile(config, dir)) {
    std::fprintf(stderr, "mxnewcfg: cannot write %s/%s\n", dir.c_str(), mx::kConfigFileName);
    return 1;
  }
  std::printf("%s/%s written\n", dir.c_str(), mx::kConfigFileName);
  return 0;
}
