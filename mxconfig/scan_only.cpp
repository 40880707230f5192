// mxconfig --scan-only DIR: the configuration without screens, for scripted
// installs. The same search as the interactive program locates the
// archivers.
//
//   mxconfig --scan-only DIR [--force] [--sysop N]... [--download N]...
//                            [--work-dir DIR] [--max-read-lines N]
//
// A new DIR gets the first-run configuration. An existing MOSSLYNX.CFG is
// read and searched again: lines still starting with "!" are located,
// every other field stays as the sysop set it, and the options given
// change only what they name. A file this release cannot read is left
// alone unless --force is given; --force writes a first-run configuration
// and keeps the old file as MOSSLYNX.BAK.
//
// --sysop and --download set bit N (the record number of the profile in the
// BBS's SECLEVEL.DAT, from 0) of sysopLevels and downloadLevels.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mxconfig/screens.h"
#include "mxconfig/archiver_search.h"
#include "shared/file_utils.h"
#include "mxconfig/first_run_config.h"
#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {

namespace {

constexpr const char* kBackupName = "MOSSLYNX.BAK";

int Usage() {
  std::fprintf(stderr, "%s", kUsageText);
  return 2;
}

// Digits only, no sign, no blanks: "12x", "-1" and "" are refused.
bool ToNumber(const char* text, long& value) {
  const std::string_view t = text;
  if (t.empty() || t.size() > 9) return false;
  value = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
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

  struct Option {
    std::string_view name;
    long number;
    const char* text;
  };
  std::vector<Option> options;
  bool force = false;
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--force") {
      force = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    long n = 0;
    const bool level = option == "--sysop" || option == "--download";
    if (level && !(ToNumber(value, n) && n < LevelSet::kBits)) return Usage();
    if (option == "--max-read-lines" && !ToNumber(value, n)) return Usage();
    if (!level && option != "--max-read-lines" && option != "--work-dir") return Usage();
    options.push_back({option, n, value});
  }

  const std::string file = JoinPath(dir, kConfigFileName);
  DoorConfig config;
  bool kept = false;
  if (FileExists(file) && !force) {
    const std::optional<std::string> bytes = ReadRegularFile(file);
    if (!bytes || bytes->size() < kDoorConfigSize) {
      std::fprintf(stderr,
                   "mxconfig: %s is no configuration this release can read; it is left as it is.\n"
                   "          --force writes a new one and keeps the old file as %s.\n",
                   file.c_str(), kBackupName);
      return 1;
    }
    config = DecodeDoorConfig(std::span<const std::uint8_t, kDoorConfigSize>(
        reinterpret_cast<const std::uint8_t*>(bytes->data()), kDoorConfigSize));
    if (IsOldConfig(config)) UpgradeConfig(config);
    kept = true;
  } else {
    if (FileExists(file)) {
      const std::optional<std::string> old = ReadRegularFile(file);
      const Result<void> kept = old ? ReplaceFileWhole(JoinPath(dir, kBackupName), *old)
                                    : Result<void>(Error::Status("unreadable"));
      if (!kept) {
        std::fprintf(stderr, "mxconfig: cannot keep %s as %s: %s\n", file.c_str(), kBackupName,
                     kept.error().message().c_str());
        return 1;
      }
      std::printf("%s kept as %s\n", file.c_str(), JoinPath(dir, kBackupName).c_str());
    }
    setDefaultConfig(config, place);
  }

  for (const Option& o : options) {
    if (o.name == "--sysop") config.sysopLevels.Set(static_cast<int>(o.number));
    if (o.name == "--download") config.downloadLevels.Set(static_cast<int>(o.number));
    if (o.name == "--max-read-lines") config.maxReadLines = static_cast<std::int32_t>(o.number);
    if (o.name == "--work-dir") config.workDir = o.text;
  }

  const std::vector<SearchResult> results = SearchArchivers(config, ArchiverPathSearch(place));
  for (const SearchResult& r : results) std::printf("%s\n", r.text.c_str());
  for (const std::string& note : SearchNotes(results)) std::printf("%s\n", note.c_str());
  if (const Result<void> written = WriteConfigFile(config, dir); !written) {
    std::fprintf(stderr, "mxconfig: %s\n", written.error().message().c_str());
    return 1;
  }
  std::printf(kept ? "%s updated: the archiver lines searched again, every other setting kept\n" : "%s written\n",
              file.c_str());
  return 0;
}

}  // namespace mx
