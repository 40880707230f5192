#include "shared/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/home_dir.h"

namespace mx {

OwnedFd OpenForReading(const std::string& path) {
  // Non-blocking so that a pipe in a file's place cannot stall the program
  // at open; on regular files the flag changes nothing.
  return OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  const OwnedFd fd = OpenForReading(path);
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  const std::int64_t got =
      ReadFull(fd.get(), std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()), 0);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

std::int64_t ReadFull(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    ssize_t n = offset < 0 ? ::read(fd, buffer.data() + got, buffer.size() - got)
                           : ::pread(fd, buffer.data() + got, buffer.size() - got,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool WriteFull(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

std::string Describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// The file a path finally names (links followed); the path itself when it
// does not exist yet or cannot be resolved.
std::string ResolveTarget(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  return path;
}


}  // namespace

Result<void> ReplaceFileWhole(const std::string& path, std::string_view bytes,
                              const BeforeReplaceHook& beforeReplace) {
  const std::string target = ResolveTarget(path);
  const std::string dir = DirectoryPart(target);

  mode_t mode = 0666;
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;

  std::string tmpl = target + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  OwnedFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return Error::Fault(FaultCode::WriteError, Describe("cannot create a temporary file beside", target, errno));
  }
  const std::string tmp(name.data());
  // Removes the temporary file on every way out except a completed rename.
  struct TempGuard {
    const std::string& p;
    bool keep = false;
    ~TempGuard() {
      if (!keep) ::unlink(p.c_str());
    }
  } guard{tmp};

  if (existed) {
    // Keep the owner's bits (and group and owner where we may: a BBS file
    // often belongs to the BBS account).
    if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
      // Not permitted for other users' files; the bits below still apply.
    }
    ::fchmod(fd.get(), mode);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);
  }

  if (!WriteFull(fd.get(), bytes)) {
    return Error::Fault(FaultCode::WriteError, Describe("cannot write", tmp, errno));
  }
  if (::fsync(fd.get()) != 0) {
    return Error::Fault(FaultCode::WriteError, Describe("cannot sync", tmp, errno));
  }
  if (fd.Close() != 0) {
    return Error::Fault(FaultCode::WriteError, Describe("cannot close", tmp, errno));
  }
  if (beforeReplace && !beforeReplace()) {
    return Error::Fault(FaultCode::WriteError, "replacing " + target + " was stopped");
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return Error::Fault(FaultCode::WriteError, Describe("cannot replace", target, errno));
  }
  guard.keep = true;
  // The rename is durable once the directory is on disk too.
  OwnedFd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.valid()) ::fsync(dfd.get());
  return {};
}

}  // namespace mx
