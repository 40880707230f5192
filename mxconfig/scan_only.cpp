// mxconfig --scan-only DIR: a first-run configuration without screens, for
// scripted installs. The same search as the interactive program locates
// the archivers.
//
//   mxconfig --scan-only DIR [--sysop N]... [--download N]... [--work-dir DIR]
//                            [--max-read-lines N]
//
// --sysop and --download set bit N (the record number of the profile in the
// BBS's SECLEVEL.DAT, from 0) of sysopLevels and downloadLevels.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "mxconfig/screens.h"
#include "shared/archiver_search.h"
#include "shared/first_run_config.h"
#include "shared/home_dir.h"

namespace mx {

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mxconfig --scan-only DIR [--sysop N]... [--download N]... [--work-dir DIR] "
               "[--max-read-lines N]\n");
  return 2;
}

bool ToNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int RunScanOnly(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::error_code ec;
  const std::string dir = std::filesystem::absolute(argv[2], ec).lexically_normal().string();
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "mxconfig: %s is not a directory\n", argv[2]);
    return 1;
  }
  const char* path = std::getenv("PATH");
  const ConfigPlace place{dir, ProgramHomeDir(argv[0]), path ? path : ""};
  DoorConfig config;
  setDefaultConfig(config, place);

  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    long n = 0;
    if (option == "--sysop" && ToNumber(value, n) && n >= 0 && n < LevelSet::kBits) {
      config.sysopLevels.Set(static_cast<int>(n));
    } else if (option == "--download" && ToNumber(value, n) && n >= 0 && n < LevelSet::kBits) {
      config.downloadLevels.Set(static_cast<int>(n));
    } else if (option == "--max-read-lines" && ToNumber(value, n)) {
      config.maxReadLines = static_cast<std::int32_t>(n);
    } else if (option == "--work-dir") {
      config.workDir = value;
    } else {
      return Usage();
    }
  }

  for (const SearchResult& r : SearchArchivers(config, ArchiverPathSearch(place))) std::printf("%s\n", r.text.c_str());
  std::string error;
  if (!WriteConfigFile(config, dir, error)) {
    std::fprintf(stderr, "mxconfig: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s written\n", JoinPath(dir, kConfigFileName).c_str());
  return 0;
}

}  // namespace mx
