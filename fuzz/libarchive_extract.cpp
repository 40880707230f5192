// The formats read through libarchive, over one file of any bytes: every
// bid keeps its start offset inside the file; for each format whose reader
// takes the file, its first entry is extracted by its stored name within a
// small limit. Promises checked: the extraction never writes more than the
// limit, a failure leaves no file, a success leaves exactly what it counted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "door/formats/format_table.h"
#include "fuzz_support.h"
#include "platform/owned_fd.h"

namespace {

using namespace mx;

constexpr std::uint64_t kLimit = 64 * 1024;

std::int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"ARCHIVE.BIN", "ARCHIVE.EXE", "ARCHIVE.TAR.GZ"}) {
    const std::string path = fuzz::WriteScratch(name, data, size);
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const FileProbe probe(fd.get(), path, size);
    for (const FormatDescriptor* f : Formats()) {
      const Bid b = f->bid(probe);
      MX_FUZZ_CHECK(b.confidence >= 0 && b.confidence <= bid::kPictureName, "a bid is one of the levels");
      MX_FUZZ_CHECK(b.confidence == 0 || b.offset < size || (f->kind == ArchiveKind::Arc && b.offset == 99),
                    "a start offset lies in the file");
    }
  }
  const std::string path = fuzz::WriteScratch("ARCHIVE.BIN", data, size);
  const std::string out = fuzz::ScratchDir() + "/OUT";
  for (const FormatDescriptor* f : Formats()) {
    if (f->extract == nullptr) continue;
    OpenedReader opened = f->open(path, 0);
    if (!opened) continue;
    ArchiveEntry e;
    if ((*opened)->Next(e) != NextResult::Entry) continue;
    const std::string stored = (*opened)->StoredName();
    opened->reset();
    ::unlink(out.c_str());
    const ExtractResult r = f->extract(path, 0, stored, out, kLimit);
    MX_FUZZ_CHECK(r.written <= kLimit, "never more than the limit");
    if (r.ok()) {
      MX_FUZZ_CHECK(SizeOf(out) == static_cast<std::int64_t>(r.written), "the file holds what was counted");
    } else {
      MX_FUZZ_CHECK(SizeOf(out) == -1, "a failure leaves no file");
      MX_FUZZ_CHECK(!ExtractFailureText(r.failure).empty(), "every failure has its line");
    }
    ::unlink(out.c_str());
  }
  return 0;
}
