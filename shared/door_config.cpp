#include "shared/door_config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "shared/exit_status.h"
#include "shared/find_on_path.h"
#include "shared/home_dir.h"
#include "shared/le_fields.h"
#include "shared/safe_file.h"

namespace mx {

std::string ArchiverSlotLabel(int slot) {
  for (const ArchiverSlots* row : kArchiverSlotRows) {
    const std::pair<int, const char*> uses[] = {{row->extract, "extract"}, {row->pack, "archive"},
                                                {row->test, "integ"},      {row->remove, "delete"},
                                                {row->add, "add"},         {row->list, "list"}};
    for (const auto& [s, word] : uses) {
      if (s == slot && s >= 0) return std::string(row->format) + " " + word;
    }
  }
  return {};
}

// Default command lines, naming Debian's archivers. Each begins with "!"
// until MXCONFIG's PATH search finds the program. The door fills every
// placeholder with a single-quoted value and runs the line with /bin/sh -c
// in the work directory, stdin from /dev/null, no controlling terminal.
// #ARCHIVE# is always an absolute path; a typed path always carries a
// directory part ("./" or "/" in front when it had none), so no value can
// start with "-".
//
// slot tool (package)        what the line does; success test the door applies
// ---- --------------------- -----------------------------------------------
//  0   7z (p7zip-full)       x without -r: exactly the whole stored name
//                            (README.TXT never matches SUB/README.TXT); the
//                            door runs it in an empty folder and moves the
//                            file out. -spd: "*" and "?" in a name are plain
//                            characters; -aoa overwrites; -p- never asks for
//                            a password. Exit 0 and the file exists; exit 2
//                            (CRC error, encrypted) leaves a partial file,
//                            which is deleted. Names stored with "\" (buggy
//                            DOS zippers) are not matched.
//  1   zip (zip)             names from the list on stdin; -X: no Unix extras.
//                            Exit 0 and the new archive exists, else deleted.
//  2   unzip (unzip)         -t: exit 0 good, 2 CRC, 9 not a zip, 82 password;
//                            -P x so an encrypted entry fails, never prompts.
//  3   7z (p7zip-full)       d -spd without -r: each listed whole stored name
//                            (a folder's name would take all below it: the
//                            door refuses such a name).
//                            Exit 0 counts; 7z cannot rewrite a .EXE
//                            self-extractor (exit 2, archive unchanged).
//  4   zip (zip)             -j: stored without its folder, replaces same name.
//  5   arj (arj)             x -p: the whole stored name, matched with its
//                            folders (without -p arj matches the final name in
//                            any folder), case-sensitive, -y answers every
//                            question. Exit 0 and file exists; 3 = CRC.
//  6   arj (arj)             !list needs LF lines (a CR LF list adds nothing
//                            and still exits 0: the archive check catches it);
//                            folders kept as listed (no -e: the whole names);
//                            -2d writes DOS host and DOS time stamps.
//  7   arj (arj)             t: exit 0 good, 1 garbled, 3 CRC, 9 not ARJ.
//  8   arj (arj)             d -p: whole stored names from the LF list.
//  9   arj (arj)             a -e: stored without its folder; -2d as slot 6.
// 10   7z (p7zip-full)       as slot 0: header levels 0-2, lh0/5/6/7, DOS "\"
//                            folders (lhasa's lha lowercases names: not used).
//                            ARC and PAK (19, 20) hold no folders: their final
//                            name is the whole name.
// 11   jlha (jlha-utils)     the only Debian LZH writer; it has no list-file
//                            option, so xargs hands it the LF list lines as
//                            arguments. jlha exits 0 for a missing file: the
//                            new archive must exist.
// 12   jlha (jlha-utils)     d by exact stored name: entries stored in a
//                            folder are not removed (the reread listing shows
//                            them still there). Exit 0 when nothing matched.
// 13   jlha (jlha-utils)     jlha stores the path exactly as given, so the
//                            line changes into the file's folder and adds the
//                            bare name (the line is a shell script: f holds
//                            the quoted path; the search locates jlha, the
//                            command after the cd).
// 14-18 none                 no Linux tool reads or writes UC2: the lines keep
//                            the DOS program and their "!".
// 19   nomarch (nomarch)     -U keeps the stored upper-case names; all ARC
//                            methods but 7, 10, 11 (Debian's own arc cannot
//                            read back its squeezed files). Exit 0 when
//                            nothing matched (the file check catches that),
//                            1 on a CRC error with the bad file left: deleted.
// 20   unar (unar)           -f overwrites, -D no folder; reads PAK's methods
//                            10 and 11. Exit 1 on failure, with an empty file
//                            left: deleted. Exit 0 when nothing matched.
//
// Extract, pack, delete and add count as done only when the program exits
// with 0 (and, for extract and pack, the expected file exists); the
// integrity lines report through the exit level. The lines are short so
// that a located directory put in front still fits the 67 characters (the
// longest, slot 13, has 54 without its "!": room for a directory of 13).
// Slots 11 and 12 start with xargs, which runs jlha: the search writes
// jlha's own directory in front of it.
const std::array<const char*, kArchiverSlotCount> kDefaultArchiverCommands = {
    "!7z x -y -aoa -spd -p- -- #ARCHIVE# #FILENAME#",
    "!zip -q -X #ARCHIVE# -@ < #FILENAME#",
    "!unzip -tqq -P x #ARCHIVE#",
    "!7z d -spd #ARCHIVE# @#FILENAME#",
    "!zip -q -j -X #ARCHIVE# #FILENAME#",
    "!arj x -y -p -- #ARCHIVE# #FILENAME#",
    "!arj a -y -2d #ARCHIVE# !#FILENAME#",
    "!arj t -y #ARCHIVE#",
    "!arj d -y -p #ARCHIVE# !#FILENAME#",
    "!arj a -y -e -2d #ARCHIVE# #FILENAME#",
    "!7z x -y -aoa -spd -p- -- #ARCHIVE# #FILENAME#",
    "!xargs -r -d '\\n' jlha a #ARCHIVE# < #FILENAME#",
    "!xargs -r -d '\\n' jlha d #ARCHIVE# < #FILENAME#",
    "!f=#FILENAME#;cd \"${f%/*}\"&&jlha a #ARCHIVE# \"${f##*/}\"",
    "!UC.EXE ^#TEMPFILE# ~D #ARCHIVE#",
    "!UC.EXE E -F #ARCHIVE# #FILENAME#",
    "!UC.EXE A -F #ARCHIVE# @#FILENAME#",
    "!UC.EXE D -F #ARCHIVE# @#FILENAME#",
    "!UC.EXE A -F #ARCHIVE# #FILENAME#",
    "!nomarch -U -- #ARCHIVE# #FILENAME#",
    "!unar -q -f -D -- #ARCHIVE# #FILENAME#",
};

// ClamAV: exit 0 clean, 1 found, 2 error (no database, unreadable file).
// Its findings go to REPORT.TXT in the work directory, which the door shows.
const char* const kVirusScanExample = "/usr/bin/clamscan -r -i --no-summary #PATH# > REPORT.TXT";

// Without -r clamscan still scans the files directly in #PATH#, which is
// all the work directory holds. --log writes the report itself; the
// first line sends the "FOUND" lines there through the shell instead.
const std::array<VirusScanExample, 3> kVirusScanExamples = {{
    {"ClamAV", "/usr/bin/clamscan -i --no-summary #PATH# >REPORT.TXT"},
    {"ClamAV log", "/usr/bin/clamscan -i --log=REPORT.TXT #PATH#"},
    {"ClamAV all", "/usr/bin/clamscan --log=REPORT.TXT #PATH#"},
}};

namespace {

constexpr std::size_t kOffVersion = 0;
constexpr std::size_t kOffDoorDir = 2;
constexpr std::size_t kOffBbsHomeDir = 70;
constexpr std::size_t kOffWorkDir = 138;
constexpr std::size_t kOffVirusScan = 206;
constexpr std::size_t kOffArchivers = 274;
constexpr std::size_t kStringField = kConfigPathChars + 1;  // 68
constexpr std::size_t kOffMaxReadLines = 1702;
constexpr std::size_t kOffBbsIdName = 1706;
constexpr std::size_t kOffDownloadLevels = 1712;
constexpr std::size_t kOffSysopLevels = 1838;
static_assert(kOffArchivers + kArchiverSlotCount * kStringField == kOffMaxReadLines);
static_assert(kOffSysopLevels + kLevelSetBytes == kDoorConfigSize);

using Bytes = std::span<const std::uint8_t, kDoorConfigSize>;
using Out = std::array<std::uint8_t, kDoorConfigSize>;

// The record's one field list (le_fields.h): Decode reads it, Encode writes it.
template <typename Config, typename Io>
void DoorConfigFields(Config& c, const Io& io) {
  io.U16(kOffVersion, c.version);
  io.PString(kOffDoorDir, kConfigPathChars, c.doorDir);
  io.PString(kOffBbsHomeDir, kConfigPathChars, c.bbsHomeDir);
  io.PString(kOffWorkDir, kConfigPathChars, c.workDir);
  io.PString(kOffVirusScan, kConfigPathChars, c.virusScanCommand);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kArchiverSlotCount); ++k)
    io.PString(kOffArchivers + k * kStringField, kConfigPathChars, c.archiverCommands[k]);
  io.I32(kOffMaxReadLines, c.maxReadLines);
  io.PString(kOffBbsIdName, kBbsIdNameChars, c.bbsIdName);
  io.Raw(kOffDownloadLevels, c.downloadLevels.bytes);
  io.Raw(kOffSysopLevels, c.sysopLevels.bytes);
}

}  // namespace

DoorConfig DecodeDoorConfig(Bytes b) {
  DoorConfig c;
  std::copy(b.begin(), b.end(), c.stored.begin());
  DoorConfigFields(c, le::Reader(b));
  return c;
}

std::array<std::uint8_t, kDoorConfigSize> EncodeDoorConfig(const DoorConfig& c) {
  Out b = c.stored;
  DoorConfigFields(c, le::Writer(b));
  return b;
}

Result<DoorConfig> readDoorConfig(const std::string& homeDir) {
  std::string path = JoinPath(homeDir, kConfigFileName);
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return Error::Status("Unable to open configuration file " + path,
                         "Unable to open configuration file " + path + ": " + std::strerror(errno) +
                             (errno == ENOENT ? " (run mxconfig in that directory to write one)" : ""));
  }
  std::array<std::uint8_t, kDoorConfigSize> buf{};
  const std::int64_t n = ReadFull(fd.get(), buf);
  if (n < 0) return Error::Fault(FaultCode::ReadError, "read error on " + path);
  fd.Close();
  if (static_cast<std::size_t>(n) < kDoorConfigSize) {
    return Error::Status("You are using an old configuration file, please reconfigure.");
  }
  DoorConfig c = DecodeDoorConfig(buf);
  // The stored doorDir may be anything (a copied configuration): the door's
  // own files are where the door is.
  c.doorDir = homeDir.empty() || homeDir.back() != '/' ? homeDir + "/" : homeDir;
  return c;
}

ConfigPlace ConfigPlace::FromProcess() {
  ConfigPlace p;
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) != nullptr) p.currentDir = buf;
  p.programDir = ProgramHomeDir();
  if (const char* path = std::getenv("PATH")) p.pathVar = path;
  return p;
}

void setDefaultCommandLines(DoorConfig& c) {
  for (int k = 0; k < kArchiverSlotCount; ++k) {
    c.archiverCommands[static_cast<std::size_t>(k)] = kDefaultArchiverCommands[static_cast<std::size_t>(k)];
  }
}

bool BbsHomeDirIsSet(std::string_view dir) { return !dir.empty() && dir != "/"; }

void setDefaultConfig(DoorConfig& c, const ConfigPlace& place) {
  c = DoorConfig{};
  c.version = kDoorConfigVersion;
  c.workDir.clear();
  c.doorDir = place.currentDir;
  c.virusScanCommand.clear();
  PathSearch search{place.currentDir, place.programDir, place.pathVar, /*anyCase=*/true};
  auto found = FindOnPath("MAKEWILD.DAT", search);
  std::string home = found ? DirectoryPart(*found) : std::string();
  if (home.empty() || home.back() != '/') home += '/';
  if (!found || home.size() > kConfigPathChars) home.clear();  // none (not a Wildcat board), or too long: ask
  c.bbsHomeDir = home;
  setDefaultCommandLines(c);
  c.bbsIdName = "MOSSL";
}

Result<ConfigLoad> loadConfig(DoorConfig& c, const ConfigPlace& place,
                              const std::function<void(std::string_view)>& writeLine) {
  std::string path = JoinPath(place.currentDir, kConfigFileName);
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    setDefaultConfig(c, place);
    return ConfigLoad::Created;
  }
  std::array<std::uint8_t, kDoorConfigSize> buf{};
  const std::int64_t n = ReadFull(fd.get(), buf);
  fd.Close();
  if (n < 0 || static_cast<std::size_t>(n) < kDoorConfigSize) {
    if (writeLine) {
      writeLine("Unable to properly open MOSSLYNX.CFG. Please delete your old copy of");
      writeLine("Mosslynx before installing this version.");
      writeLine("");
    }
    return Error::Status("Old or unusable MOSSLYNX.CFG file found");
  }
  c = DecodeDoorConfig(buf);
  return ConfigLoad::Loaded;
}

Result<void> saveConfig(DoorConfig& c, const std::string& dir) {
  c.version = kDoorConfigVersion;
  c.workDir.clear();
  std::string path = JoinPath(dir, kConfigFileName);
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    return Error::Fault(FaultCodeForErrno(errno, FaultCode::AccessDenied), "cannot create " + path);
  }
  auto bytes = EncodeDoorConfig(c);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!WriteFull(fd.get(), text)) return Error::Fault(FaultCode::WriteError, "write error on " + path);
  if (fd.Close() != 0) return Error::Fault(FaultCode::WriteError, "write error on " + path);
  c.stored = bytes;
  return {};
}

Result<void> SaveConfigFile(DoorConfig& c, const std::string& dir) {
  DoorConfig next = c;
  next.version = kDoorConfigVersion;
  next.workDir.clear();
  const auto bytes = EncodeDoorConfig(next);
  const std::string text(bytes.begin(), bytes.end());
  if (Result<void> replaced = ReplaceFileWhole(JoinPath(dir, kConfigFileName), text); !replaced) return replaced;
  next.stored = bytes;
  c = std::move(next);
  return {};
}

bool IsOldConfig(const DoorConfig& c) { return c.version < kDoorConfigVersion; }

void UpgradeConfig(DoorConfig& c) {
  c.virusScanCommand.clear();
  c.workDir.clear();
  setDefaultCommandLines(c);
}

}  // namespace mx
