#pragma once
// MOSSLYNX.CFG: the one 1964-byte record that holds everything the sysop sets
// up for the door. MXCONFIG writes it; the door reads it once at start-up
// from its own directory. Both programs use this one definition.
//
//   offset width  field
//        0     2  version            u16, 51 = current format
//        2    68  doorDir            string[67]
//       70    68  bbsHomeDir         string[67]  (Wildcat home: MAKEWILD.DAT)
//      138    68  workDir            string[67]  (base of MX$WORK.<node>)
//      206    68  virusScanCommand   string[67]
//      274  1428  archiverCommands   21 x string[67], slot k at 274 + 68k
//     1702     4  maxReadLines       s32, 0 or less = no limit
//     1706     6  bbsIdName          string[5]
//     1712   126  downloadLevels     LevelSet
//     1838   126  sysopLevels        LevelSet
//     1964        end, no padding
//
// string[N] is a length byte and N bytes; only `length` of them count.
// Numbers are little-endian. Text is CP437 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mx {

inline constexpr std::size_t kDoorConfigSize = 1964;
inline constexpr std::uint16_t kDoorConfigVersion = 51;
inline constexpr std::size_t kConfigPathChars = 67;   // string[67] fields
inline constexpr std::size_t kBbsIdNameChars = 5;
inline constexpr std::size_t kLevelSetBytes = 126;
inline constexpr int kArchiverSlotCount = 21;
inline constexpr const char* kConfigFileName = "MOSSLYNX.CFG";

// One bit per record of the BBS's SECLEVEL.DAT, counted from 0 in file
// order: bit n is bit (n mod 8) of byte (n div 8), least significant first.
struct LevelSet {
  std::array<std::uint8_t, kLevelSetBytes> bytes{};

  static constexpr int kBits = static_cast<int>(kLevelSetBytes) * 8;
  bool Contains(int n) const {
    return n >= 0 && n < kBits && (bytes[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1;
  }
  void Set(int n, bool on = true) {
    if (n < 0 || n >= kBits) return;
    auto& b = bytes[static_cast<std::size_t>(n / 8)];
    auto mask = static_cast<std::uint8_t>(1u << (n % 8));
    b = on ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
  }
  bool operator==(const LevelSet&) const = default;
};

// The archiver command-line slots, in record order.
enum ArchiverSlot : int {
  kZipExtract = 0,
  kZipArchive = 1,
  kZipInteg = 2,
  kZipDelete = 3,
  kZipAdd = 4,
  kArjExtract = 5,
  kArjArchive = 6,
  kArjInteg = 7,
  kArjDelete = 8,
  kArjAdd = 9,
  kLzhExtract = 10,
  kLzhArchive = 11,
  kLzhDelete = 12,
  kLzhAdd = 13,
  kUc2List = 14,
  kUc2Extract = 15,
  kUc2Archive = 16,
  kUc2Delete = 17,
  kUc2Add = 18,
  kArcExtract = 19,
  kPakExtract = 20,
};

// The configured lines of one archive format, by what each does (-1: the
// format has no such line). The record's 21 slots are fixed; every slot
// belongs to exactly one row. The door's table of formats points each
// format that has lines at its row, and MXCONFIG's labels are made from the
// rows, so a slot's meaning is written down once.
struct ArchiverSlots {
  std::string_view format;  // "ZIP": the first word of the slots' labels
  int extract = -1;
  int pack = -1;   // a new archive of the marked files ("archive")
  int test = -1;   // integrity test ("integ")
  int remove = -1; // delete entries ("delete")
  int add = -1;
  int list = -1;   // an external lister (UC2 only)
};
inline constexpr ArchiverSlots kZipSlots{"ZIP", kZipExtract, kZipArchive, kZipInteg, kZipDelete, kZipAdd, -1};
inline constexpr ArchiverSlots kArjSlots{"ARJ", kArjExtract, kArjArchive, kArjInteg, kArjDelete, kArjAdd, -1};
inline constexpr ArchiverSlots kLzhSlots{"LZH", kLzhExtract, kLzhArchive, -1, kLzhDelete, kLzhAdd, -1};
inline constexpr ArchiverSlots kUc2Slots{"UC2", kUc2Extract, kUc2Archive, -1, kUc2Delete, kUc2Add, kUc2List};
inline constexpr ArchiverSlots kArcSlots{"ARC", kArcExtract, -1, -1, -1, -1, -1};
inline constexpr ArchiverSlots kPakSlots{"PAK", kPakExtract, -1, -1, -1, -1, -1};
inline constexpr std::array<const ArchiverSlots*, 6> kArchiverSlotRows = {&kZipSlots, &kArjSlots, &kLzhSlots,
                                                                          &kUc2Slots, &kArcSlots, &kPakSlots};

// The label of a slot on the archiver edit screen ("ZIP extract" ...): its
// row's format and what the line does; empty for a number that is no slot.
std::string ArchiverSlotLabel(int slot);
// The default line of each slot (see door_config.cpp for which tool serves
// which slot).
extern const std::array<const char*, kArchiverSlotCount> kDefaultArchiverCommands;
// A virus scan line for a Linux scanner, shown as an example to the sysop
// (the field itself stays empty by default).
extern const char* const kVirusScanExample;
// The recommended scan lines MXCONFIG shows under the virus scan field: a
// label of at most 11 characters and a line of at most 54, each line
// leaving the scanner's findings in REPORT.TXT in the work directory.
struct VirusScanExample {
  const char* label;
  const char* line;
};
extern const std::array<VirusScanExample, 3> kVirusScanExamples;

struct DoorConfig {
  std::uint16_t version = 0;
  std::string doorDir;
  std::string bbsHomeDir;
  std::string workDir;
  std::string virusScanCommand;
  std::array<std::string, kArchiverSlotCount> archiverCommands;
  std::int32_t maxReadLines = 0;
  std::string bbsIdName;
  LevelSet downloadLevels;
  LevelSet sysopLevels;

  // The record as last read (zeros for a new one). The bytes past a string's
  // length mean nothing, but a rewrite leaves them as they were, so a
  // configuration read and saved unchanged keeps every byte.
  std::array<std::uint8_t, kDoorConfigSize> stored{};
};

// Field by field from and to the stored bytes. A string's length byte larger
// than its field is taken as the field's size; a longer value is cut.
DoorConfig DecodeDoorConfig(std::span<const std::uint8_t, kDoorConfigSize> bytes);
std::array<std::uint8_t, kDoorConfigSize> EncodeDoorConfig(const DoorConfig& config);

// The door's read: MOSSLYNX.CFG in homeDir, read-only. A missing file is
// the error "Unable to open configuration file <path>" (its note says why),
// one shorter than a record "You are using an old configuration file,
// please reconfigure.", a read error a fault. Longer files are fine: only
// the first record counts; `version` is not looked at. doorDir becomes
// homeDir with a trailing "/" whatever the file says.
Result<DoorConfig> readDoorConfig(const std::string& homeDir);

// (The per-node work directory built from workDir is door/core/work_dir.h.)

// --- MXCONFIG's side ---

// Where MXCONFIG runs: its current directory (where MOSSLYNX.CFG lives), its
// own program directory and the PATH (both searched for MAKEWILD.DAT).
struct ConfigPlace {
  std::string currentDir;
  std::string programDir;
  std::string pathVar;
  static ConfigPlace FromProcess();  // getcwd, /proc/self/exe, $PATH
};

// Fills the record for a first run: all zero bytes, version 51, doorDir the
// current directory, bbsHomeDir the directory where MAKEWILD.DAT is found
// (empty when it is found nowhere: a board without Wildcat files), the default
// command lines, bbsIdName "MOSSL".
void setDefaultConfig(DoorConfig& config, const ConfigPlace& place);
// Puts the 21 default lines into their slots.
void setDefaultCommandLines(DoorConfig& config);
// A bbsHomeDir that names no directory yet (empty, or the lone "/" that
// setDefaultConfig leaves when MAKEWILD.DAT was not found).
bool BbsHomeDirIsSet(std::string_view bbsHomeDir);

enum class ConfigLoad { Loaded, Created };
// Reads MOSSLYNX.CFG from place.currentDir; when it cannot be opened, builds
// a new one with setDefaultConfig (nothing reported). A file shorter than a
// record: writeLine gets "Unable to properly open MOSSLYNX.CFG. Please
// delete your old copy of", "Mosslynx before installing this version." and
// an empty line, then the error "Old or unusable MOSSLYNX.CFG file found";
// the file is left untouched.
Result<ConfigLoad> loadConfig(DoorConfig& config, const ConfigPlace& place,
                              const std::function<void(std::string_view)>& writeLine);
// Writes the record (version 51, workDir empty) as exactly 1964 bytes into
// MOSSLYNX.CFG in dir, replacing the file. I/O errors are faults.
Result<void> saveConfig(DoorConfig& config, const std::string& dir);
// The same record written so that a failure leaves the old file whole: a
// new file beside it, renamed over it. The error says why it cannot be
// written (a read-only directory, a full disk).
Result<void> SaveConfigFile(DoorConfig& config, const std::string& dir);

// A version below 51 is a configuration of an older release.
bool IsOldConfig(const DoorConfig& config);
// The record part of the upgrade: virusScanCommand and workDir emptied, the
// command lines reset to the defaults. (MXCONFIG then runs its PATH search.)
void UpgradeConfig(DoorConfig& config);

}  // namespace mx
