#include "door/formats/unix_stamp.h"

#include <ctime>

namespace mx {

void SetEntryUnixTime(ArchiveEntry& entry, std::uint32_t unixTime) {
  // Taken straight into day number and seconds, not through a packed DOS
  // value, so stamps before 1980 keep their date.
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) {
    entry.date = -1;
    entry.time = 0;
  } else {
    entry.date = DayNumber(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    entry.time = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) % 86400;
  }
  ComputeRatio(entry);
  ValidateEntry(entry);
}

}  // namespace mx
