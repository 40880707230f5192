#pragma once
// The caller and the visit as the BBS's drop files and the caller's security
// profile describe them. Filled once at start-up (ReadDropFiles); afterwards
// read-only except downloadCount and downloadBytes (set by downloads) and
// totalUploads (raised from 0 to 1 by MayDownload).
#include <cstdint>
#include <optional>
#include <string>

#include "shared/bbs_config.h"

namespace mx {

enum class GraphicsMode : std::uint8_t { Ansi = 0, None = 1, Rip = 2 };

// The DOOR.SYS lines the door reads and keeps but does not act on.
struct DoorSysExtras {
  std::string parityDataBits;             // line 3
  bool screenDisplay = false;             // line 6
  bool printerOn = false;                 // line 7
  bool pageBell = false;                  // line 8
  bool callerAlarm = false;               // line 9
  std::string homePhone;                  // line 12, string[12]
  std::string dataPhone;                  // line 13, string[12]
  std::string password;                   // line 14, string[20]
  std::uint16_t timesOn = 0;              // line 16
  std::string lastDate;                   // line 17, string[8]
  std::uint32_t secondsLeft = 0;          // line 18
  bool expert = false;                    // line 22
  std::string conferences;                // line 23, string[255]
  std::uint16_t conference = 0;           // line 24
  std::string expirationDate;             // line 25, string[8]
  std::uint16_t recordNumber = 0;         // line 26
  char defaultProtocol = 0;               // line 27
  std::uint32_t dailyDownloadLimit = 0;   // line 31
  std::string birthDate;                  // line 32, string[8]
  std::string mainPath;                   // line 33
  std::string sysopName;                  // line 35, string[30]
  std::string sysopAlias;                 // line 36, string[30]
  std::string eventTime;                  // line 37, string[5]
  bool errorCorrecting = false;           // line 38
  bool ansiInNg = false;                  // line 39
  bool recordLocking = false;             // line 40
  std::uint8_t defaultColour = 0;         // line 41
  std::int32_t timeCredits = 0;           // line 42 (may be negative)
  std::string lastNewFilesScan;           // line 43, string[8]
  std::string timeOfCall;                 // line 44, string[5]
  std::string timeOfLastCall;             // line 45, string[5]
  std::uint16_t dailyFileLimit = 0;       // line 46
  std::string comment;                    // line 50, string[30]
  std::uint16_t doorsOpened = 0;          // line 51
  std::uint16_t messagesLeft = 0;         // line 52
};

struct CallerInfo {
  std::uint8_t comPort = 0;          // line 1: COM1: -> 1; 0 = local
  bool localMode = false;            // comPort 0, or no DOOR.SYS
  std::uint32_t baudRate = 0;        // line 2
  std::uint16_t node = 0;            // line 4
  std::uint32_t portRate = 0;        // line 5, the locked DTE rate
  std::string userName;              // line 10, string[30]
  std::string location;              // line 11, string[30]
  std::string securityName;          // line 15, string[12]
  std::uint16_t minutesLeft = 0;     // line 19
  GraphicsMode graphics = GraphicsMode::Ansi;  // line 20: GR 0, RIP 2, else 1
  std::uint8_t screenLines = 0;      // line 21 minus one
  std::uint16_t totalUploads = 0;    // line 28
  std::uint16_t totalDownloads = 0;  // line 29
  std::uint32_t downloadKToday = 0;  // line 30
  std::string genPath;               // line 34: the BBS directory, ending in "/"
  std::string genPathPlaceholder;    // line 34 as written when it was a DOS path (genPath is then startDir)
  std::uint16_t filesToday = 0;      // line 47
  // Kilobyte totals grow past 65535 on a busy board; they are kept whole so
  // the kilobyte ratio compares the real figures.
  std::uint32_t uploadedK = 0;       // line 48
  std::uint32_t downloadedK = 0;     // line 49
  std::uint8_t dataBits = 8;         // SYSINFO.DAT line 3
  std::uint16_t baseAddress = 0;     // WCBASEID
  std::uint16_t irq = 0;             // WCIRQID
  // The visit's own downloads, the one count that the download limits, the
  // standing and the user record all read.
  std::uint16_t downloadCount = 0;   // files sent during the visit
  std::uint32_t downloadBytes = 0;   // bytes sent during the visit
  SecurityProfile profile;           // all zero without a profile
  std::optional<int> profileIndex;   // record of profile in SECLEVEL.DAT

  DoorSysExtras extras;
  std::string startDir;              // where the drop files were read, ending in "/"
  bool haveDoorSys = false;          // DOOR.SYS was found and read
  int doorSysLines = 0;              // lines DOOR.SYS held (up to 52)
  // The caller's security level as a number, when the drop file gives one
  // (DOOR.SYS line 15 holding only digits, DOOR32.SYS line 8).
  std::optional<long> securityLevel;

  // DOOR32.SYS, read when there is no DOOR.SYS.
  bool haveDoor32Sys = false;
  int door32SysLines = 0;
  enum class CommType : std::uint8_t { Local = 0, Serial = 1, Telnet = 2 };
  CommType door32Comm = CommType::Local;  // line 1
  int lineHandle = -1;                     // line 2: the inherited descriptor
};

}  // namespace mx
