#include "shared/file_utils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/owned_fd.h"
#include "shared/safe_file.h"
#include "shared/text_scan.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

// A temporary file that is deleted unless it was kept.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};


ssize_t ReadSome(int fd, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string_view CopyMessage(int code) {
  switch (code) {
    case kCopyOk: return "File copy successful!";
    case kCopyOpenSource: return "Unable to open source file for file copy";
    case kCopyOpenTarget: return "Unable to open destination file for file copy";
    case kCopyRead: return "Error reading from source file for file copy";
    case kCopyWrite: return "Error writing to destination file for file copy";
    case kCopyGetStamp: return "Error getting date/time stamp for source file during file copy";
    case kCopySetStamp: return "Error setting date/time stamp for destination file during file copy";
    case kCopyClose: return "Error closing destination file during file copy";
    default: return "Undefined file copy error";
  }
}

int CopyCore(const std::string& source, const std::string& target, std::span<char> buffer) {
  struct stat sourceInfo {};
  if (::stat(source.c_str(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return kCopyOpenSource;
  OwnedFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return kCopyOpenSource;

  struct stat targetInfo {};
  if (::stat(target.c_str(), &targetInfo) == 0 && S_ISDIR(targetInfo.st_mode)) return kCopyOpenTarget;

  // Written beside the target (same file system, so the rename is atomic).
  std::string pattern = JoinPath(DirectoryPart(target), "." + BaseName(target) + ".mxcopy-XXXXXX");
  OwnedFd out(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!out.valid()) return kCopyOpenTarget;
  TempFile temp(pattern);

  for (;;) {
    ssize_t n = ReadSome(in.get(), buffer.data(), buffer.size());
    if (n < 0) return kCopyRead;
    if (n == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) return kCopyWrite;
  }

  struct stat stamp {};
  if (::fstat(in.get(), &stamp) != 0) return kCopyGetStamp;
  const struct timespec times[2] = {stamp.st_atim, stamp.st_mtim};
  if (::futimens(out.get(), times) != 0) return kCopySetStamp;
  // The source's permission bits (set-id bits are not copied); errors ignored.
  (void)::fchmod(out.get(), stamp.st_mode & 0777);

  // A copy whose data may not have reached the disk is no copy.
  if (::fsync(out.get()) != 0 || out.Close() != 0) return kCopyClose;
  if (::rename(temp.path().c_str(), target.c_str()) != 0) return kCopyClose;
  temp.Keep();
  return kCopyOk;
}

Result<void> CopyFile(std::string_view source, std::string_view targetDir) {
  std::string dir(targetDir);
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string target = dir + BaseName(source);

  std::vector<char> buffer;
  try {
    buffer.resize(kCopyBufferSize);
  } catch (const std::bad_alloc&) {
    return Error::Status("Not enough memory for file copy");
  }
  const int code = CopyCore(std::string(source), target, buffer);
  if (code != kCopyOk) return Error::Status(std::string(CopyMessage(code)));
  return {};
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::int64_t FileSizeOf(const std::string& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return 0;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

void DeleteFileQuiet(const std::string& path) { (void)::unlink(path.c_str()); }

std::string CurrentDir() {
  std::unique_ptr<char, decltype(&std::free)> dir(::getcwd(nullptr, 0), &std::free);
  return dir ? std::string(dir.get()) : std::string();
}

namespace {

// Where a line end that starts at `br` (a CR or LF inside [.., end)) is
// over; nullptr when a CR is the window's last byte and the text goes on,
// so that the LF that may follow is not yet known.
const char* PastLineEnd(const char* br, const char* end, bool textEnds) {
  if (*br == '\n') return br + 1;
  if (br + 1 < end) return br + (br[1] == '\n' ? 2 : 1);
  return textEnds ? end : nullptr;
}

}  // namespace

std::int64_t FindTextLine(const std::string& path, std::string_view upperText) {
  upperText = upperText.substr(0, 67);
  if (upperText.empty()) return 0;
  // Not a regular file (a FIFO would wait for a writer): nothing to search.
  OwnedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;

  const CaseFreeFinder finder(upperText);
  // A window always starts at a line start, so every line whose first
  // 255 characters could hold a match begins inside it.
  constexpr std::size_t kWindow = 1 << 20;
  std::vector<char> buffer(kWindow);
  std::int64_t windowStart = 0;
  std::int64_t line = 1;     // number of the line that starts at `counted`
  bool inLongLine = false;   // the window starts inside a line already searched
  for (;;) {
    const std::int64_t got =
        ReadFull(fd.get(), std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), kWindow), windowStart);
    if (got <= 0) return 0;
    const char* b = buffer.data();
    const char* e = b + got;
    bool textEnds = got < static_cast<std::int64_t>(kWindow);
    if (const void* z = std::memchr(b, kTextEndByte, static_cast<std::size_t>(got))) {
      e = static_cast<const char*>(z);
      textEnds = true;
    }
    const char* counted = b;
    const char* from = b;
    if (inLongLine) {
      const char* br = FindLineBreak(b, e);
      const char* next = br < e ? PastLineEnd(br, e, textEnds) : nullptr;
      if (!next) {
        if (textEnds) return 0;
        // Keep a last CR for the next window, which then sees its LF.
        windowStart += (br < e ? br : e - 1) - b;
        continue;
      }
      inLongLine = false;
      ++line;
      counted = from = next;
    }
    bool moved = false;
    while (!moved) {
      const char* hit = finder.Find(from, e);
      if (!hit) break;
      const char* start = hit;
      while (start > counted && start[-1] != '\n' && start[-1] != '\r') --start;
      line += CountLineEnds(counted, start, *start);
      counted = start;
      if (hit + finder.size() - start <= static_cast<std::ptrdiff_t>(kMaxText)) return line;
      // Past the part of the line that counts: on with the next line.
      const char* br = FindLineBreak(hit, e);
      const char* next = br < e ? PastLineEnd(br, e, textEnds) : nullptr;
      if (!next) {
        if (textEnds) return 0;
        inLongLine = true;
        windowStart += (br < e ? br : e - 1) - b;
        moved = true;
        break;
      }
      ++line;
      counted = from = next;
    }
    if (moved) continue;
    if (textEnds) return 0;
    // The next window starts at the last line start whose line end is
    // known (a CR in the last byte waits for its LF).
    const char* start = e - 1;
    while (start > counted && !(start[-1] == '\n' || (start[-1] == '\r' && *start != '\n'))) --start;
    if (start > counted || (start == counted && counted != b)) {
      line += CountLineEnds(counted, start, *start);
      windowStart += start - b;
    } else {
      // One line fills the window: its first 255 characters were searched.
      inLongLine = true;
      windowStart += (e - 1) - b;
    }
  }
}

std::int32_t CharsPerSecond(std::int32_t connectRate) {
  switch (connectRate) {
    case 300: return 30;
    case 1200: return 110;
    case 2400: return 220;
    case 4800: return 440;
    case 9600: return 960;
    case 14400: return 1500;
    case 19200: return 1800;
    default: return 3500;
  }
}

std::chrono::seconds TransferSeconds(const std::string& path, std::int32_t connectRate) {
  return std::chrono::seconds(FileSizeOf(path) / CharsPerSecond(connectRate));
}

}  // namespace mx
