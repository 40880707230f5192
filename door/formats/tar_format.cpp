// tar, plain or in any compression libarchive reads.
#include "door/formats/compression_mark.h"
#include "door/formats/libarchive_reader.h"

namespace mx {
namespace {

constexpr std::size_t kHeader = 512;
constexpr std::size_t kChecksumAt = 148, kChecksumWidth = 8, kMagicAt = 257;

// A ustar header: "ustar" at 257 and the checksum of the 512 bytes (its own
// field counted as blanks) in octal at 148.
bool IsUstarHeader(std::string_view h) {
  if (h.size() < kHeader || h.substr(kMagicAt, 5) != "ustar") return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < kHeader; ++i) {
    sum += i >= kChecksumAt && i < kChecksumAt + kChecksumWidth ? ' ' : static_cast<std::uint8_t>(h[i]);
  }
  unsigned stored = 0;
  bool digits = false;
  for (std::size_t i = kChecksumAt; i < kChecksumAt + kChecksumWidth; ++i) {
    const char c = h[i];
    if (c >= '0' && c <= '7') {
      stored = stored * 8 + static_cast<unsigned>(c - '0');
      digits = true;
    } else if (c == ' ' || c == '\0') {
      if (digits) break;
    } else {
      return false;
    }
  }
  return digits && stored == sum;
}

constexpr std::string_view kExtensions[] = {"TAR", "TGZ", "TBZ", "TBZ2", "TXZ", "TZST", "TLZ", "TAZ"};
constexpr std::uint8_t kMethods[] = {0,           kMethodGzip, kMethodBzip2,    kMethodXz,     kMethodZstd,
                                     kMethodLzip, kMethodLzma, kMethodCompress, kMethodUnknown};

Bid TarBid(const FileProbe& probe) {
  if (probe.IsProgram()) return {};
  if (CompressionMarkConfidence(probe) > 0) {
    return NamesCompressedTar(probe) ? Bid{bid::kCompressedTarName, 0} : Bid{};
  }
  return IsUstarHeader(probe.Start(kHeader)) ? Bid{bid::kDistantSignature, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kTarFormat{
    .kind = ArchiveKind::Tar,
    .name = "tar",
    .extensions = kExtensions,
    .bid = &TarBid,
    .open = &OpenLib<LibFormat::Tar>,
    .methods = kMethods,
    .extract = &ExtractLib<LibFormat::Tar>,
    .test = &TestLib<LibFormat::Tar>,
};

}  // namespace mx
