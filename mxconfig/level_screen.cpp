// The download and sysop security screens: marks on the BBS's security
// profiles, in SECLEVEL.DAT's record order (item k is record k, which is
// what bit k of a LevelSet stands for).
#include <algorithm>
#include <optional>
#include <vector>

#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "shared/bbs_config.h"
#include "shared/bbs_file_lookup.h"
#include "shared/exit_status.h"
#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {

namespace {

struct ProfileNames {
  std::vector<std::string> names;
  bool cutShort = false;  // the file ends inside a record
};

// The names from the first record on, up to a record with an empty name or
// the end of the file. Nothing when a file cannot be read; the message
// says why.
std::optional<ProfileNames> ReadProfileNames(const std::string& home, std::string& message) {
  const Result<MakewildRecord> makewild = LoadMakewild(home);
  if (!makewild) {
    message = makewild.error().fault() ? JoinPath(home, "MAKEWILD.DAT") + " is too short"
                                       : "Unable to open " + JoinPath(home, "MAKEWILD.DAT");
    return std::nullopt;
  }
  const auto path = LocateBbsFile(home, "SECLEVEL.DAT");
  OwnedFd fd = path ? OpenForReading(*path) : OwnedFd();
  if (!fd.valid()) {
    message = "Unable to open " + JoinPath(home, "SECLEVEL.DAT");
    return std::nullopt;
  }
  const auto recordLength = static_cast<std::int64_t>(SecLevelRecordLength(*makewild));
  ProfileNames result;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(recordLength));
  for (int k = 0; k < LevelSet::kBits; ++k) {
    const std::int64_t got = ReadFull(fd.get(), record, k * recordLength);
    if (got < 0) {
      message = "Unable to read SECLEVEL.DAT";
      return std::nullopt;
    }
    if (got == 0) break;
    if (got < recordLength) {
      result.cutShort = true;
      break;
    }
    const auto profile =
        SecurityProfile::Decode(std::span<const std::uint8_t, kSecurityProfileBytes>(record.data(), kSecurityProfileBytes));
    if (profile.name.empty()) break;
    result.names.push_back(profile.name);
  }
  return result;
}

}  // namespace

void LevelScreen(Ui& ui, const std::string& bbsHomeDir, LevelSet& levels) {
  if (!BbsHomeDirIsSet(bbsHomeDir)) {
    // A board without Wildcat files has no profiles to mark.
    MessageBox(ui, kNoWildcatNote);
    return;
  }
  // A file that cannot be read is reported and the screen returns: every
  // other edit of the session stays.
  std::string message;
  const auto profiles = ReadProfileNames(bbsHomeDir, message);
  if (!profiles) {
    MessageBox(ui, message);
    return;
  }
  if (profiles->cutShort) {
    MessageBox(ui, "SECLEVEL.DAT ends inside a record: " + std::to_string(profiles->names.size()) +
                       " whole profiles are listed");
  }
  const int n = static_cast<int>(profiles->names.size());
  const int h = std::min(n + 1, 15);
  PickList list(ui, {{.row = 5, .col = 5}, {.row = 5 + h, .col = 22}}, 0x1E, 0x3F, " SEC LEVELS ");
  for (const std::string& name : profiles->names) list.Add(name);
  list.marks = levels;
  list.Run(true);
  levels = list.marks;
}

}  // namespace mx
