#include "door/formats/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "door/formats/unix_stamp.h"
#include "platform/crc.h"
#include "platform/owned_fd.h"
#include "shared/home_dir.h"
#include "shared/le_fields.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// The archive file from the format's start offset on, as libarchive reads
// it: its positions count from that offset.
class Source {
 public:
  static std::unique_ptr<Source> Open(const std::string& path, std::uint32_t startOffset) {
    // O_NONBLOCK so that a FIFO given as the archive cannot hang the open.
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (st.st_size < static_cast<off_t>(startOffset)) return nullptr;
    auto s = std::make_unique<Source>();
    s->fd_ = std::move(fd);
    s->start_ = startOffset;
    s->length_ = st.st_size - static_cast<std::int64_t>(startOffset);
    s->buffer_.resize(kBlock);
    return s;
  }

  std::int64_t Length() const { return length_; }
  // Up to `size` bytes at `at` (counted from the start offset).
  std::size_t ReadAt(std::int64_t at, void* out, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd_.get(), static_cast<char*>(out) + done, size - done,
                                  start_ + at + static_cast<std::int64_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  static la_ssize_t Read(struct archive*, void* self, const void** block) {
    auto* s = static_cast<Source*>(self);
    for (;;) {
      const ssize_t got = ::pread(s->fd_.get(), s->buffer_.data(), s->buffer_.size(), s->start_ + s->position_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      s->position_ += got;
      *block = s->buffer_.data();
      return got;
    }
  }

  static la_int64_t Skip(struct archive*, void* self, la_int64_t request) {
    auto* s = static_cast<Source*>(self);
    const la_int64_t n = std::clamp<la_int64_t>(request, 0, s->length_ - s->position_);
    s->position_ += n;
    return n;
  }

  static la_int64_t Seek(struct archive*, void* self, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(self);
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position_ : s->length_;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return ARCHIVE_FATAL;
    s->position_ = base + offset;
    return s->position_;
  }

 private:
  OwnedFd fd_;
  std::int64_t start_ = 0;
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// libarchive turns the names it reads (7z's UTF-16, RAR's UTF-8) into the
// thread's character set; the door runs in the C locale, where a name
// outside ASCII would be lost. While a header is read this thread uses
// C.UTF-8, so every name arrives as UTF-8 bytes; the door's own locale is
// left alone.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) previous_ = ::uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_ != static_cast<locale_t>(0)) ::uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// One pass over an archive: libarchive's reader with the format's modules,
// reading from the Source.
class Session {
 public:
  static std::unique_ptr<Session> Open(LibFormat format, const std::string& path, std::uint32_t startOffset) {
    auto s = std::make_unique<Session>();
    s->path_ = path;
    s->source_ = Source::Open(path, startOffset);
    if (!s->source_) return nullptr;
    s->a_.reset(archive_read_new());
    if (!s->a_) return nullptr;
    struct archive* a = s->a_.get();
    switch (format) {
      case LibFormat::SevenZip: archive_read_support_format_7zip(a); break;
      case LibFormat::Rar:
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        break;
      case LibFormat::Tar:
        archive_read_support_filter_all(a);
        archive_read_support_format_tar(a);
        break;
      case LibFormat::Compressed:
        // A tar inside is listed as one; anything else is the one entry.
        archive_read_support_filter_all(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_raw(a);
        break;
      case LibFormat::Cab: archive_read_support_format_cab(a); break;
      case LibFormat::Iso: archive_read_support_format_iso9660(a); break;
    }
    Source* src = s->source_.get();
    archive_read_set_callback_data(a, src);
    archive_read_set_read_callback(a, &Source::Read);
    archive_read_set_skip_callback(a, &Source::Skip);
    archive_read_set_seek_callback(a, &Source::Seek);
    const Utf8Names names;
    if (archive_read_open1(a) != ARCHIVE_OK) return nullptr;
    return s;
  }

  struct archive* get() { return a_.get(); }
  const Source& source() const { return *source_; }
  bool Raw() { return archive_format(a_.get()) == ARCHIVE_FORMAT_RAW; }

  // The next regular file (folders, links and devices hold no data to
  // read). ARCHIVE_OK, ARCHIVE_EOF, or an error code.
  int NextFile(struct archive_entry*& entry, std::string& stored) {
    const Utf8Names names;
    for (;;) {
      const int r = archive_read_next_header(a_.get(), &entry);
      // A warning (a name libarchive could not convert) still gives the entry.
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return r;
      if (archive_entry_filetype(entry) != AE_IFREG) continue;
      if (Raw()) {
        stored = CompressedEntryName(path_);
      } else {
        const char* name = archive_entry_pathname_utf8(entry);
        if (name == nullptr) name = archive_entry_pathname(entry);
        stored = name != nullptr ? name : "";
        std::replace(stored.begin(), stored.end(), '\\', '/');
        // "./" in front (as tar writes for a folder given as ".") is no part
        // of the name a caller sees.
        while (stored.rfind("./", 0) == 0) stored.erase(0, 2);
      }
      return ARCHIVE_OK;
    }
  }

 private:
  std::string path_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<struct archive, ArchiveFree> a_;
};

// A gzip file ends with the CRC-32 and the size (mod 2^32) of its data.
struct GzipTrailer {
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
};

std::optional<GzipTrailer> ReadGzipTrailer(const Session& s) {
  std::array<std::uint8_t, 8> t{};
  if (s.source().Length() < 18 || s.source().ReadAt(s.source().Length() - 8, t.data(), t.size()) != t.size()) {
    return std::nullopt;
  }
  return GzipTrailer{le::GetU32(t, 0), le::GetU32(t, 4)};
}

bool IsGzip(struct archive* a) { return archive_filter_count(a) > 1 && archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP; }

std::uint8_t MethodIndexOf(LibFormat format, struct archive* a) {
  switch (format) {
    case LibFormat::SevenZip: return kMethod7z;
    case LibFormat::Rar: return archive_format(a) == ARCHIVE_FORMAT_RAR_V5 ? kMethodRar5 : kMethodRar4;
    case LibFormat::Cab: return kMethodCab;
    case LibFormat::Iso: return kMethodIso;
    case LibFormat::Tar:
    case LibFormat::Compressed: break;
  }
  if (archive_filter_count(a) <= 1) return 0;  // a plain tar stores
  switch (archive_filter_code(a, 0)) {
    case ARCHIVE_FILTER_GZIP: return kMethodGzip;
    case ARCHIVE_FILTER_BZIP2: return kMethodBzip2;
    case ARCHIVE_FILTER_XZ: return kMethodXz;
    case ARCHIVE_FILTER_ZSTD: return kMethodZstd;
    case ARCHIVE_FILTER_LZIP: return kMethodLzip;
    case ARCHIVE_FILTER_LZMA: return kMethodLzma;
    case ARCHIVE_FILTER_COMPRESS: return kMethodCompress;
    default: return kMethodUnknown;
  }
}

// The one cause a caller is told, from what libarchive reported.
ExtractFailure FailureOf(struct archive* a, struct archive_entry* entry) {
  if (entry != nullptr && archive_entry_is_encrypted(entry)) return ExtractFailure::Encrypted;
  const char* text = archive_error_string(a);
  const std::string message = UpperAscii(text != nullptr ? text : "");
  const auto has = [&](std::string_view s) { return message.find(s) != std::string::npos; };
  if (has("ENCRYPT") || has("PASSPHRASE") || has("PASSWORD")) return ExtractFailure::Encrypted;
  if (has("VOLUME")) return ExtractFailure::MultiVolume;
  if (has("UNSUPPORTED") || has("NOT SUPPORTED")) return ExtractFailure::Unsupported;
  return ExtractFailure::Damaged;
}

class LibArchiveReader final : public ArchiveReader {
 public:
  LibArchiveReader(LibFormat format, std::unique_ptr<Session> session)
      : format_(format), session_(std::move(session)) {}

  NextResult Next(ArchiveEntry& out) override {
    if (Finished()) return EndResult();
    struct archive_entry* e = nullptr;
    std::string stored;
    const int r = session_->NextFile(e, stored);
    if (r == ARCHIVE_EOF) return Finish(NextResult::End);
    if (r != ARCHIVE_OK) return Finish(NextResult::Damaged);
    struct archive* a = session_->get();
    if (!methodKnown_) {
      method_ = MethodIndexOf(format_, a);
      methodKnown_ = true;
    }

    BeginEntry(out);
    KeepStoredName(stored);
    const std::string_view whole = StoredName();
    const std::size_t slash = whole.rfind('/');
    out.name.assign(whole.substr(slash == std::string_view::npos ? 0 : slash + 1).substr(0, 12));
    if (whole.size() > 12) out.other = EntryNote::Path;
    out.methodIndex = method_;
    out.crc = 0;
    bool sizeKnown = archive_entry_size_is_set(e) != 0;
    std::uint64_t size = sizeKnown ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e))) : 0;
    out.compSize = 0;
    if (session_->Raw()) {
      // One compressed file: its packed size is the file, and gzip keeps
      // the data's CRC and size (mod 2^32) in its trailer.
      out.compSize = static_cast<std::uint32_t>(std::min<std::int64_t>(session_->source().Length(), UINT32_MAX));
      if (IsGzip(a)) {
        if (auto t = ReadGzipTrailer(*session_)) {
          out.crc = t->crc;
          size = t->size;
          sizeKnown = true;
        }
      }
    } else if (method_ == 0 || method_ == kMethodIso) {
      out.compSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));  // stored as it is
    }
    out.origSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));

    const EntryNote before = out.other;
    if (archive_entry_mtime_is_set(e)) {
      const la_int64_t t = std::clamp<la_int64_t>(archive_entry_mtime(e), 0, UINT32_MAX);
      SetEntryUnixTime(out, static_cast<std::uint32_t>(t));
    } else {
      out.date = -1;
      out.time = -1;
      ComputeRatio(out);
      ValidateEntry(out);
    }
    // A size the format does not give is no empty file.
    if (!sizeKnown && out.other == EntryNote::Invalid && !out.name.empty() && out.name[0] != '-' &&
        out.name[0] != '/') {
      out.other = before;
    }
    return NextResult::Entry;
  }

 private:
  LibFormat format_;
  std::unique_ptr<Session> session_;
  bool methodKnown_ = false;
  std::uint8_t method_ = kMethodUnknown;
};

// Removes the destination unless the extraction got through.
struct PartialFile {
  std::string path;
  bool keep = false;
  ~PartialFile() {
    if (!keep) ::unlink(path.c_str());
  }
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SameStoredName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] == '\\' ? '/' : a[i];
    const char y = b[i] == '\\' ? '/' : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string CompressedEntryName(const std::string& archivePath) {
  const std::string name = BaseName(archivePath);
  const std::string upper = UpperAscii(name);
  for (std::string_view suffix : {".GZ", ".BZ2", ".XZ", ".ZST", ".LZ", ".LZMA", ".Z"}) {
    if (upper.size() > suffix.size() && upper.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

OpenedReader OpenLibArchive(LibFormat format, const std::string& path, std::uint32_t startOffset) {
  auto session = Session::Open(format, path, startOffset);
  if (!session) return Error::Because(OpenFailure::CannotOpen, "Cannot open " + path);
  return OpenedReader(std::make_unique<LibArchiveReader>(format, std::move(session)));
}

ExtractResult ExtractLibArchive(LibFormat format, const std::string& archive, std::uint32_t startOffset,
                                std::string_view storedName, const std::string& destination,
                                std::uint64_t byteLimit) {
  auto session = Session::Open(format, archive, startOffset);
  if (!session) return {ExtractFailure::Damaged};
  struct archive* a = session->get();
  struct archive_entry* e = nullptr;
  for (std::string stored;;) {
    const int r = session->NextFile(e, stored);
    if (r == ARCHIVE_EOF) return {ExtractFailure::NotFound};
    if (r != ARCHIVE_OK) return {FailureOf(a, nullptr)};
    if (SameStoredName(stored, storedName)) break;
  }
  if (archive_entry_is_data_encrypted(e)) return {ExtractFailure::Encrypted};
  if (archive_entry_size_is_set(e) && static_cast<std::uint64_t>(archive_entry_size(e)) > byteLimit) {
    return {ExtractFailure::TooLarge};
  }

  OwnedFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return {ExtractFailure::CannotWrite};
  PartialFile partial{destination};
  std::vector<std::uint8_t> block(kBlock);
  ExtractResult result;
  for (;;) {
    const la_ssize_t n = archive_read_data(a, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) return {FailureOf(a, e), result.written};
    // The limit holds whatever the header claimed.
    if (result.written + static_cast<std::uint64_t>(n) > byteLimit) return {ExtractFailure::TooLarge, result.written};
    if (!WriteAll(out.get(), block.data(), static_cast<std::size_t>(n))) return {ExtractFailure::CannotWrite};
    result.written += static_cast<std::uint64_t>(n);
  }
  if (::close(out.Release()) != 0) return {ExtractFailure::CannotWrite};
  partial.keep = true;
  return result;
}

TestOutcome TestLibArchive(LibFormat format, const std::string& archive, std::uint32_t startOffset,
                           std::uint64_t entryLimit) {
  auto session = Session::Open(format, archive, startOffset);
  if (!session) return TestOutcome::Failed;
  struct archive* a = session->get();
  std::vector<std::uint8_t> block(kBlock);
  struct archive_entry* e = nullptr;
  for (std::string stored;;) {
    const int r = session->NextFile(e, stored);
    if (r == ARCHIVE_EOF) return TestOutcome::Passed;
    if (r != ARCHIVE_OK || archive_entry_is_data_encrypted(e)) return TestOutcome::Failed;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, block.data(), block.size());
      if (n == 0) break;
      if (n < 0) return TestOutcome::Failed;
      crc = Crc32(block.data(), static_cast<std::size_t>(n), crc);
      size += static_cast<std::uint64_t>(n);
      if (size > entryLimit) return TestOutcome::Failed;
    }
    if (session->Raw() && IsGzip(a)) {
      auto t = ReadGzipTrailer(*session);
      if (!t || t->crc != crc || t->size != static_cast<std::uint32_t>(size)) return TestOutcome::Failed;
    }
  }
}

}  // namespace mx
