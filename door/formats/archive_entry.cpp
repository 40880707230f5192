#include "door/formats/archive_entry.h"

#include <algorithm>

#include "shared/le_fields.h"

namespace mx {
namespace {

// Record offsets (see the layout in archive_entry.h).
constexpr std::size_t kNameAt = 0, kNameMax = 12;
constexpr std::size_t kOrigSizeAt = 13;
constexpr std::size_t kCompSizeAt = 17;
constexpr std::size_t kMethodAt = 21;
constexpr std::size_t kDateAt = 22;
constexpr std::size_t kTimeAt = 26;
constexpr std::size_t kRatioAt = 30;
constexpr std::size_t kCrcAt = 31;
constexpr std::size_t kOtherAt = 35, kOtherMax = 8;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1600 to 1 January of `year`.
std::int32_t DaysBeforeYear(int year) {
  const int y = year - 1600;
  // Leap years in 1600..year-1: every 4th, minus centuries, plus every 400th.
  const int leaps = (y + 3) / 4 - (y + 99) / 100 + (y + 399) / 400;
  return y * 365 + leaps;
}

}  // namespace

const std::array<std::string_view, kMethodCount> MethodNames = {
    "Stored",   "Shrunk",   "Reduced",  "Imploded", "Tokenize", "Deflate",
    "MaxARJ",   "FastARJ",  "ARJ 2",    "ARJ 3",    "LH 1",     "LH 2",
    "LH 3",     "LH 4",     "LHA 5",    "Packed",   "Squeezed", "Crunched",
    "Squashed", "Crushed",  "Distill",  "Unknown",  "UC2 comp", "7-Zip",
    "RAR 4",    "RAR 5",    "CAB",      "gzip",     "bzip2",    "xz",
    "zstd",     "lzip",     "lzma",     "compress", "ISO 9660",
};

std::string_view NoteText(EntryNote note) {
  switch (note) {
    case EntryNote::None: return "";
    case EntryNote::Path: return "Path";
    case EntryNote::Invalid: return "Invalid";
    case EntryNote::Mark: return "Mark";
    case EntryNote::Read: return "Read";
  }
  return "";
}

EntryNote NoteFromText(std::string_view text) {
  for (EntryNote n : {EntryNote::Path, EntryNote::Invalid, EntryNote::Mark, EntryNote::Read}) {
    if (text == NoteText(n)) return n;
  }
  return EntryNote::None;
}

ArchiveEntry::Bytes ArchiveEntry::Encode() const {
  Bytes b{};
  le::PutPString(b, kNameAt, kNameMax, name);
  le::PutU32(b, kOrigSizeAt, origSize);
  le::PutU32(b, kCompSizeAt, compSize);
  b[kMethodAt] = methodIndex;
  le::PutU32(b, kDateAt, static_cast<std::uint32_t>(date));
  le::PutU32(b, kTimeAt, static_cast<std::uint32_t>(time));
  b[kRatioAt] = ratio;
  le::PutU32(b, kCrcAt, crc);
  le::PutPString(b, kOtherAt, kOtherMax, NoteText(other));
  return b;
}

ArchiveEntry ArchiveEntry::Decode(const Bytes& b) {
  ArchiveEntry e;
  // A length byte beyond its field (a damaged cache record) is taken as the
  // field's full width rather than reading into the next field.
  e.name = le::GetPString(b, kNameAt, kNameMax);
  e.origSize = le::GetU32(b, kOrigSizeAt);
  e.compSize = le::GetU32(b, kCompSizeAt);
  e.methodIndex = b[kMethodAt];
  e.date = static_cast<std::int32_t>(le::GetU32(b, kDateAt));
  e.time = static_cast<std::int32_t>(le::GetU32(b, kTimeAt));
  e.ratio = b[kRatioAt];
  e.crc = le::GetU32(b, kCrcAt);
  e.other = NoteFromText(le::GetPString(b, kOtherAt, kOtherMax));
  return e;
}

std::uint8_t ZipMethodIndex(std::uint16_t method) {
  switch (method) {
    case 0: return 0;
    case 1: return 1;
    case 2: case 3: case 4: case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return kMethodUnknown;
  }
}

std::uint8_t ArjMethodIndex(std::uint8_t method) {
  switch (method) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 8;
    case 3: return 9;
    case 4: return 7;
    default: return kMethodUnknown;
  }
}

std::uint8_t LzhMethodIndex(char digitAfterLh) {
  switch (digitAfterLh) {
    case '0': return 0;
    case '1': return 10;
    case '2': return 11;
    case '3': return 12;
    case '4': return 13;
    case '5': return 14;
    default: return kMethodUnknown;
  }
}

std::uint8_t ArcMethodIndex(std::uint8_t headerType) {
  switch (headerType) {
    case 1: case 2: return 0;
    case 3: return 15;
    case 4: return 16;
    case 5: case 6: case 7: case 8: return 17;
    case 9: return 18;
    case 10: return 19;
    case 11: return 20;
    default: return kMethodUnknown;
  }
}

std::int32_t DayNumber(int day, int month, int year) {
  if (year < 1600 || year > 3999 || month < 1 || month > 12) return -1;
  if (day < 1 || day > DaysInMonth(month, year)) return -1;
  std::int32_t n = DaysBeforeYear(year);
  for (int m = 1; m < month; ++m) n += DaysInMonth(m, year);
  return n + day - 1;
}

bool DayNumberToDate(std::int32_t dayNumber, int& day, int& month, int& year) {
  if (dayNumber < 0) return false;
  // Whole 400-year cycles (146097 days each) first, then single years.
  year = 1600 + 400 * (dayNumber / 146097);
  std::int32_t rest = dayNumber % 146097;
  for (;;) {
    const int len = IsLeapYear(year) ? 366 : 365;
    if (rest < len) break;
    rest -= len;
    ++year;
  }
  month = 1;
  while (rest >= DaysInMonth(month, year)) {
    rest -= DaysInMonth(month, year);
    ++month;
  }
  day = static_cast<int>(rest) + 1;
  return true;
}

void SetEntryTimes(ArchiveEntry& entry, std::uint32_t dosDateTime) {
  const std::uint32_t d = dosDateTime >> 16;
  const std::uint32_t t = dosDateTime & 0xFFFF;
  const int year = 1980 + static_cast<int>((d >> 9) & 0x7F);
  const int month = static_cast<int>((d >> 5) & 0x0F);
  const int day = static_cast<int>(d & 0x1F);
  entry.date = DayNumber(day, month, year);

  const std::int32_t hour = static_cast<std::int32_t>((t >> 11) & 0x1F) % 24;
  const std::int32_t minute = static_cast<std::int32_t>((t >> 5) & 0x3F);
  const std::int32_t second = static_cast<std::int32_t>(t & 0x1F) * 2;
  // Minutes up to 63 and seconds up to 62 can be stored: wrap into the day.
  entry.time = (hour * 3600 + minute * 60 + second) % 86400;

  ComputeRatio(entry);
  ValidateEntry(entry);
}

void ComputeRatio(ArchiveEntry& entry) {
  // The product is taken in 64 bits: CompSize * 100 would overflow 32 bits
  // above 42 MB.
  const std::uint64_t comp = entry.compSize;
  const std::uint64_t orig = entry.origSize;
  if (comp == 0 || orig == 0) {
    entry.ratio = 0;
    return;
  }
  // A file that grew in compression saved nothing: it is shown as 0 percent.
  // The byte cannot hold a negative number, and wrapping it (110 percent of
  // the size would give 246) prints nonsense, while 255 would claim the
  // ratio is unknown although both sizes are known.
  const std::uint64_t kept = comp * 100 / orig;
  entry.ratio = kept >= 100 ? 0 : static_cast<std::uint8_t>(100 - kept);
}

void ValidateEntry(ArchiveEntry& entry) {
  if (!entry.name.empty() && (entry.name[0] == '-' || entry.name[0] == '/')) entry.other = EntryNote::Invalid;
  if (entry.origSize == 0) entry.other = EntryNote::Invalid;
}

}  // namespace mx
