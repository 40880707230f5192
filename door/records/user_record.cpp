#include "door/records/user_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <vector>

#include "shared/bbs_file_lookup.h"
#include "shared/le_fields.h"

namespace mx {

namespace {

// The exit status of each way the update can fail.
constexpr std::string_view kCannotOpen = "updateDoorExitProc(): Unable to open USERREC.BIN";
constexpr std::string_view kCannotRead = "updateDoorExitProc(): Unable to read USERREC.BIN";
constexpr std::string_view kCannotWrite = "updateDoorExitProc(): Unable to write USERREC.BIN";

template <typename T>
T AddCapped(T a, std::uint64_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(sum);
}

// A user file far beyond one record is not what the door expects to
// rewrite; it is left alone rather than read into memory.
constexpr std::int64_t kMaxUserFileBytes = 64LL << 20;

}  // namespace

namespace {

// The record's one field list (le_fields.h): Decode reads it, Encode writes it.
template <typename Record, typename Io>
void UserRecordFields(Record& r, const Io& io) {
  io.U16(UserRecord::kFilesTodayOffset, r.filesToday);
  io.U32(UserRecord::kTotalDownloadsOffset, r.totalDownloads);
  io.U32(UserRecord::kTotalDownloadKOffset, r.totalDownloadK);
  io.U32(UserRecord::kDownloadKTodayOffset, r.downloadKToday);
}

}  // namespace

UserRecord UserRecord::Decode(std::span<const std::uint8_t, kUserRecordBytes> bytes) {
  UserRecord r;
  std::copy(bytes.begin(), bytes.end(), r.raw.begin());
  UserRecordFields(r, le::Reader(bytes));
  return r;
}

std::array<std::uint8_t, kUserRecordBytes> UserRecord::Encode() const {
  auto out = raw;
  UserRecordFields(*this, le::Writer(out));
  return out;
}

void UserRecord::AddDownloads(std::uint16_t files, std::uint32_t bytes) {
  const std::uint32_t k = bytes / 1024;
  filesToday = AddCapped(filesToday, files);
  totalDownloads = AddCapped(totalDownloads, files);
  totalDownloadK = AddCapped(totalDownloadK, k);
  downloadKToday = AddCapped(downloadKToday, k);
}

Result<UserRecordUpdate> UpdateUserRecord(std::string_view dir, const CallerInfo& caller,
                                          const BeforeReplaceHook& beforeReplace) {
  if (caller.downloadCount == 0) return UserRecordUpdate::NothingToDo;

  auto path = LocateBbsFile(dir, "USERREC.BIN");
  if (!path) {
    // Only a Wildcat board (the caller's profile came from SECLEVEL.DAT)
    // keeps USERREC.BIN; elsewhere its absence is no fault.
    if (!caller.profileIndex) return UserRecordUpdate::NoUserFile;
    return Error::Status(std::string(kCannotOpen), "USERREC.BIN not found in " + std::string(dir));
  }
  // Opened for writing although only read here: a file the door may not
  // write is refused, not replaced behind its permissions' back.
  OwnedFd fd(::open(path->c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.valid()) return Error::Status(std::string(kCannotOpen), "cannot open " + *path);

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxUserFileBytes)
    return Error::Status(std::string(kCannotRead), *path + " is not a user record file");
  // A file without any write permission is read-only to the door, as the
  // read-only attribute was on DOS, even for a door run as root.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Error::Status(std::string(kCannotOpen), *path + " is read-only");
  std::vector<std::uint8_t> content(static_cast<std::size_t>(st.st_size));
  const std::int64_t got = ReadFull(fd.get(), content, 0);
  if (got < static_cast<std::int64_t>(kUserRecordBytes))
    return Error::Status(std::string(kCannotRead), *path + " holds no whole record");
  content.resize(static_cast<std::size_t>(got));

  UserRecord record = UserRecord::Decode(std::span<const std::uint8_t, kUserRecordBytes>(content.data(), kUserRecordBytes));
  record.AddDownloads(caller.downloadCount, caller.downloadBytes);
  const auto encoded = record.Encode();
  std::copy(encoded.begin(), encoded.end(), content.begin());

  const Result<void> replaced = ReplaceFileWhole(
      *path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), beforeReplace);
  if (!replaced) return Error::Status(std::string(kCannotWrite), replaced.error().message());
  return UserRecordUpdate::Updated;
}

bool UserRecordLeftAlone(const CallerInfo& caller) {
  return caller.downloadCount != 0 && !caller.profileIndex && !LocateBbsFile(caller.startDir, "USERREC.BIN");
}

}  // namespace mx
