#include "door/records/drop_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <optional>

#include "shared/bbs_file_lookup.h"
#include "shared/safe_file.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

// A real DOOR.SYS is well under 2 KB; a file that goes on and on is not
// read past this.
constexpr std::size_t kMaxDropFileBytes = 1 << 20;
constexpr std::size_t kMaxKeptLine = 1024;

template <typename T>
T Saturate(std::int64_t v) {
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAscii(s[i]) != prefix[i]) return false;
  }
  return true;
}

// Line 1 names the port as "COM1:"; some BBS software leaves out the colon.
// The number after "COM" is the port either way; no number means local.
std::uint8_t ComPortOf(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (StartsWithNoCase(rest, "COM")) rest.remove_prefix(3);
  return Saturate<std::uint8_t>(LeadingNumber(rest));
}

GraphicsMode GraphicsOf(std::string_view line) {
  if (line == "GR") return GraphicsMode::Ansi;
  if (line == "RIP") return GraphicsMode::Rip;
  return GraphicsMode::None;
}

// An environment value: blanks around it removed, then the whole text as a
// decimal number, or hexadecimal after "$" or "0x" (how port addresses are
// usually written). 0 when unset, not a number, or beyond 16 bits.
std::uint16_t EnvNumber(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return 0;
  std::string_view s(raw);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 8) return 0;
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  return v > 0xFFFF ? 0 : static_cast<std::uint16_t>(v);
}

std::string CurrentDirectory() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

void ApplyDoorSys(const std::vector<std::string>& lines, CallerInfo& c) {
  // Line n (1-based); a line the file does not have reads as empty.
  auto line = [&](int n) -> std::string_view {
    return n <= static_cast<int>(lines.size()) ? std::string_view(lines[static_cast<std::size_t>(n - 1)])
                                               : std::string_view();
  };
  auto num = [&](int n) { return LeadingNumber(line(n)); };
  auto yes = [&](int n) { return line(n) == "Y"; };
  auto present = [&](int n) { return n <= static_cast<int>(lines.size()); };
  DoorSysExtras& x = c.extras;

  c.comPort = ComPortOf(line(1));
  c.localMode = c.comPort == 0;
  c.baudRate = Saturate<std::uint32_t>(num(2));
  x.parityDataBits = Cut(line(3), 30);
  c.node = Saturate<std::uint16_t>(num(4));
  c.portRate = Saturate<std::uint32_t>(num(5));
  x.screenDisplay = yes(6);
  x.printerOn = yes(7);
  x.pageBell = yes(8);
  x.callerAlarm = yes(9);
  c.userName = Cut(line(10), 30);
  c.location = Cut(line(11), 30);
  x.homePhone = Cut(line(12), 12);
  x.dataPhone = Cut(line(13), 12);
  x.password = Cut(line(14), 20);
  c.securityName = Cut(line(15), 12);
  x.timesOn = Saturate<std::uint16_t>(num(16));
  x.lastDate = Cut(line(17), 8);
  x.secondsLeft = Saturate<std::uint32_t>(num(18));
  c.minutesLeft = Saturate<std::uint16_t>(num(19));
  // A file that stops before line 20 leaves the field at 0 (ANSI).
  c.graphics = present(20) ? GraphicsOf(line(20)) : GraphicsMode::Ansi;
  // The page length is one less than the caller's screen; a screen of 0
  // lines (or no number) stays 0 rather than turning into 255.
  c.screenLines = Saturate<std::uint8_t>(num(21) > 0 ? num(21) - 1 : 0);
  x.expert = yes(22);
  x.conferences = Cut(line(23), 255);
  x.conference = Saturate<std::uint16_t>(num(24));
  x.expirationDate = Cut(line(25), 8);
  x.recordNumber = Saturate<std::uint16_t>(num(26));
  x.defaultProtocol = line(27).empty() ? '\0' : line(27).front();
  c.totalUploads = Saturate<std::uint16_t>(num(28));
  c.totalDownloads = Saturate<std::uint16_t>(num(29));
  c.downloadKToday = Saturate<std::uint32_t>(num(30));
  x.dailyDownloadLimit = Saturate<std::uint32_t>(num(31));
  x.birthDate = Cut(line(32), 8);
  x.mainPath = std::string(line(33));
  c.genPath = std::string(line(34));
  x.sysopName = Cut(line(35), 30);
  x.sysopAlias = Cut(line(36), 30);
  x.eventTime = Cut(line(37), 5);
  x.errorCorrecting = yes(38);
  x.ansiInNg = yes(39);
  x.recordLocking = yes(40);
  x.defaultColour = Saturate<std::uint8_t>(num(41));
  x.timeCredits = Saturate<std::int32_t>(num(42));
  x.lastNewFilesScan = Cut(line(43), 8);
  x.timeOfCall = Cut(line(44), 5);
  x.timeOfLastCall = Cut(line(45), 5);
  x.dailyFileLimit = Saturate<std::uint16_t>(num(46));
  c.filesToday = Saturate<std::uint16_t>(num(47));
  c.uploadedK = Saturate<std::uint32_t>(num(48));
  c.downloadedK = Saturate<std::uint32_t>(num(49));
  x.comment = Cut(line(50), 30);
  x.doorsOpened = Saturate<std::uint16_t>(num(51));
  x.messagesLeft = Saturate<std::uint16_t>(num(52));
}

// A text that is a plain decimal number (blanks around it allowed).
std::optional<long> PlainNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char ch : text)
    if (ch < '0' || ch > '9') return std::nullopt;
  return static_cast<long>(LeadingNumber(text));
}

// DOOR32.SYS (11 lines, from Mystic, Synchronet, ENiGMA ...):
//   1 comm type (0 local, 1 serial, 2 telnet)   7 handle / alias
//   2 comm or socket handle                     8 security level
//   3 baud rate                                 9 time left in minutes
//   4 BBS name and version                     10 emulation (0 ASCII, 1 ANSI,
//   5 user record position (from 1)                2 Avatar, 3 RIP, 4 Max)
//   6 real name                                11 node number
void ApplyDoor32Sys(const std::vector<std::string>& lines, CallerInfo& c) {
  auto line = [&](int n) -> std::string_view {
    return n <= static_cast<int>(lines.size()) ? std::string_view(lines[static_cast<std::size_t>(n - 1)])
                                               : std::string_view();
  };
  auto num = [&](int n) { return LeadingNumber(line(n)); };
  const std::int64_t comm = num(1);
  c.door32Comm = comm == 2   ? CallerInfo::CommType::Telnet
                 : comm == 1 ? CallerInfo::CommType::Serial
                             : CallerInfo::CommType::Local;
  c.localMode = c.door32Comm == CallerInfo::CommType::Local;
  c.comPort = c.localMode ? 0 : 1;
  c.lineHandle = PlainNumber(line(2)).value_or(-1);
  c.baudRate = Saturate<std::uint32_t>(num(3));
  c.portRate = c.baudRate;
  c.userName = Cut(line(6).empty() ? line(7) : line(6), 30);
  c.securityName = Cut(line(8), 12);
  c.securityLevel = PlainNumber(line(8));
  c.minutesLeft = Saturate<std::uint16_t>(num(9));
  const std::int64_t emulation = num(10);
  c.graphics = emulation == 0 ? GraphicsMode::None : emulation == 3 ? GraphicsMode::Rip : GraphicsMode::Ansi;
  c.node = Saturate<std::uint16_t>(num(11));
  // No screen length in this file: a 24-line terminal, the usual default.
  c.screenLines = 23;
}

// A drive letter and colon in front, or a backslash anywhere: a DOS path.
bool IsDosPath(std::string_view p) {
  const bool drive = p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  return drive || p.find('\\') != std::string_view::npos;
}

}  // namespace

std::int64_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 1;
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v < kLimit) v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

bool ReadDropFileLines(const std::string& path, int maxLines, std::size_t maxLineLength,
                       std::vector<std::string>& lines) {
  lines.clear();
  OwnedFd fd = OpenForReading(path);
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::string current;
  bool inLine = false;   // bytes of an unfinished line were seen
  bool afterCr = false;  // the last byte was a CR: an LF now ends nothing more
  std::size_t total = 0;
  std::array<std::uint8_t, 4096> buf{};
  auto endLine = [&] {
    lines.push_back(std::move(current));
    current.clear();
    inLine = false;
  };
  bool done = false;
  while (!done && static_cast<int>(lines.size()) < maxLines && total < kMaxDropFileBytes) {
    const std::int64_t got = ReadFull(fd.get(), buf);
    if (got < 0) return false;
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    for (std::int64_t i = 0; i < got && static_cast<int>(lines.size()) < maxLines; ++i) {
      const char ch = static_cast<char>(buf[static_cast<std::size_t>(i)]);
      if (ch == '\x1a') {  // DOS end-of-file mark
        done = true;
        break;
      }
      if (ch == '\n') {
        if (!afterCr) endLine();
        afterCr = false;
        continue;
      }
      afterCr = false;
      if (ch == '\r') {
        endLine();
        afterCr = true;
        continue;
      }
      inLine = true;
      if (current.size() < maxLineLength) current += ch;
    }
  }
  if (inLine && static_cast<int>(lines.size()) < maxLines) endLine();
  return true;
}

Result<CallerInfo> ReadDropFiles(std::string_view startDir) {
  CallerInfo c;
  c.startDir = WithTrailingSlash(startDir.empty() ? CurrentDirectory() : std::string(startDir));

  std::vector<std::string> lines;
  auto doorSys = LocateBbsFile(c.startDir, "DOOR.SYS");
  if (doorSys && ReadDropFileLines(*doorSys, kDoorSysLines, kMaxKeptLine, lines)) {
    c.haveDoorSys = true;
    c.doorSysLines = static_cast<int>(lines.size());
    ApplyDoorSys(lines, c);
    c.securityLevel = PlainNumber(c.securityName);
  } else if (auto door32 = LocateBbsFile(c.startDir, "DOOR32.SYS");
             door32 && ReadDropFileLines(*door32, kDoor32SysLines, kMaxKeptLine, lines)) {
    c.haveDoor32Sys = true;
    c.door32SysLines = static_cast<int>(lines.size());
    ApplyDoor32Sys(lines, c);
  } else {
    c.localMode = true;
    c.userName = "LOCAL";
    c.location = "UNKNOWN";
    c.securityName = "UNKNOWN";
    c.graphics = GraphicsMode::Ansi;
    c.screenLines = 22;
    c.minutesLeft = 100;
  }
  // The BBS directory must not depend on where the door stands later (it
  // enters its work directory): empty or relative means the node directory.
  // A DOS path ("X:\GEN\", as ENiGMA writes) names nothing on this
  // machine: the node directory stands in for it, and the visit says so.
  if (IsDosPath(c.genPath)) {
    c.genPathPlaceholder = c.genPath;
    c.genPath.clear();
  }
  if (c.genPath.empty()) c.genPath = c.startDir;
  else if (c.genPath.front() != '/') c.genPath = c.startDir + c.genPath;
  c.genPath = WithTrailingSlash(c.genPath);

  c.dataBits = 8;
  if (auto sysinfo = LocateBbsFile(c.startDir, "SYSINFO.DAT")) {
    std::vector<std::string> info;
    if (ReadDropFileLines(*sysinfo, 3, kMaxKeptLine, info) && info.size() >= 3) {
      // Only a data bit count a serial line can have; anything else keeps 8.
      const std::int64_t bits = LeadingNumber(info[2]);
      if (bits >= 5 && bits <= 8) c.dataBits = static_cast<std::uint8_t>(bits);
    }
  }

  c.baseAddress = EnvNumber("WCBASEID");
  c.irq = EnvNumber("WCIRQID");

  Result<ProfileLookup> found = FindProfile(c.genPath, c.securityName);
  if (!found) return found.error();
  c.profile = std::move(found->profile);
  c.profileIndex = found->index;
  return c;
}

bool MayDownload(CallerInfo& c) {
  if (c.totalUploads == 0) c.totalUploads = 1;
  const SecurityProfile& p = c.profile;
  // The drop file's figures stood at the start of the visit: what this
  // visit has sent since counts as well, or a caller at the limit could
  // download again and again before the user record is updated.
  const std::uint64_t visitK = c.downloadBytes / 1024;
  const std::uint64_t totalDownloads = std::uint64_t{c.totalDownloads} + c.downloadCount;
  const std::uint64_t kDownloaded = std::uint64_t{c.downloadedK} + visitK;
  const std::uint64_t filesToday = std::uint64_t{c.filesToday} + c.downloadCount;
  const std::uint64_t kToday = std::uint64_t{c.downloadKToday} + visitK;
  bool answer = true;
  const bool fileRatioExceeded = p.fileRatio != 0 && std::uint64_t{p.fileRatio} * c.totalUploads <= totalDownloads;
  const bool kRatioExceeded =
      !fileRatioExceeded && p.kRatio != 0 && std::uint64_t{c.uploadedK} * p.kRatio <= kDownloaded;
  if ((fileRatioExceeded || kRatioExceeded) && p.ratioEnforcement == SecurityProfile::kEnforceRatios)
    answer = false;
  const DailyLimits limits = DailyLimitsOf(c);
  if (limits.files != 0 && filesToday >= limits.files) answer = false;
  if (limits.k != 0 && kToday >= limits.k) answer = false;
  return answer;
}

DailyLimits DailyLimitsOf(const CallerInfo& c) {
  if (c.profileIndex) return {c.profile.dailyFileLimit, c.profile.dailyKLimit};
  return {c.extras.dailyFileLimit, c.extras.dailyDownloadLimit};
}

}  // namespace mx
