// The one list of the formats the door knows. A new format defines its
// descriptor in its own file and adds one line here (and one to the extern
// list). Order matters only between equal bids: the first wins.
#include "door/formats/format_table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {

extern const FormatDescriptor kGifFormat, kZipFormat, kArjFormat, kLzhFormat, kArcFormat, kPakFormat, kUc2Format,
    kSevenZipFormat, kRarFormat, kTarFormat, kCompressedFormat, kCabFormat, kIsoFormat;

namespace {

constexpr std::array kFormats = {
    &kGifFormat,
    &kZipFormat,
    &kArjFormat,
    &kLzhFormat,
    &kArcFormat,
    &kPakFormat,
    &kUc2Format,
    &kSevenZipFormat,
    &kRarFormat,
    &kTarFormat,
    &kCompressedFormat,
    &kCabFormat,
    &kIsoFormat,
};

std::string ExtensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

FileProbe::FileProbe(int fd, std::string path, std::uint64_t fileSize)
    : fd_(fd), path_(std::move(path)), upperName_(UpperAscii(BaseName(path_))), fileSize_(fileSize) {
  extension_ = ExtensionOf(upperName_);
}

std::string_view FileProbe::Start(std::size_t size) const {
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, fileSize_));
  if (size > asked_ && !readError_) {
    // Read what was not read yet; a file that shrank keeps what is there.
    start_.resize(size);
    std::size_t done = std::min(asked_, start_.size());
    while (done < size) {
      const ssize_t got = ::pread(fd_, start_.data() + done, size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        readError_ = Error::Fault(FaultCode::ReadError, "Read error in " + path_ + ": " + std::strerror(errno));
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    start_.resize(done);
    asked_ = size;
  }
  return std::string_view(start_).substr(0, size);
}

std::size_t FileProbe::Find(std::string_view signature, std::size_t window) const {
  std::string_view buffer;
  try {
    buffer = Start(window);
  } catch (const std::bad_alloc&) {
    return 0;  // no search buffer: nothing found
  }
  const std::size_t p = buffer.find(signature, 1);
  return p == std::string_view::npos ? 0 : p;
}

std::span<const FormatDescriptor* const> Formats() { return kFormats; }

const FormatDescriptor* FindFormat(ArchiveKind kind) {
  for (const FormatDescriptor* f : kFormats) {
    if (f->kind == kind) return f;
  }
  return nullptr;
}

Detection BestBid(const FileProbe& probe) {
  Detection best;
  for (const FormatDescriptor* f : kFormats) {
    const Bid b = f->bid(probe);
    if (b.confidence > best.bid.confidence) best = {f, b};
  }
  return best;
}

bool HasExtension(const FormatDescriptor& format, std::string_view upperExtension) {
  return std::find(format.extensions.begin(), format.extensions.end(), upperExtension) != format.extensions.end();
}

std::string_view ExtractFailureText(ExtractFailure failure) {
  switch (failure) {
    case ExtractFailure::None: return "";
    case ExtractFailure::NotFound: return "That file is not in this archive.";
    case ExtractFailure::TooLarge: return "This file is too large to extract here.";
    case ExtractFailure::Encrypted: return "This file is encrypted; it cannot be extracted without its password.";
    case ExtractFailure::Unsupported: return "This file is packed with a method the door cannot unpack.";
    case ExtractFailure::MultiVolume: return "This file continues in another volume of the archive.";
    case ExtractFailure::Damaged: return "This file is damaged in the archive and cannot be extracted.";
    case ExtractFailure::CannotWrite: return "Unable to write the file into the work directory.";
  }
  return "";
}

OpenedReader OpenArchiveReader(ArchiveKind kind, const std::string& path, std::uint32_t startOffset) {
  const FormatDescriptor* f = FindFormat(kind);
  if (f == nullptr || f->open == nullptr) {
    return Error::Because(OpenFailure::NoReader, "No directory reader for this kind of file");
  }
  return f->open(path, startOffset);
}

}  // namespace mx
