// One compressed file (.gz .bz2 .xz .zst .lz .Z): listed as the one entry
// named after the file without its suffix, or as the tar it holds.
#include "door/formats/compression_mark.h"
#include "door/formats/libarchive_reader.h"

namespace mx {

int CompressionMarkConfidence(const FileProbe& probe) {
  if (probe.IsProgram()) return 0;
  const std::string_view h = probe.Head();
  const auto starts = [&](std::string_view mark) { return h.substr(0, mark.size()) == mark; };
  // xz's six bytes; bzip2's "BZh", a block-size digit and the first block's
  // (or the empty stream's end) mark.
  if (starts(std::string_view("\xFD" "7zXZ\0", 6))) return bid::kLongSignature;
  if (h.size() >= 10 && starts("BZh") && h[3] >= '1' && h[3] <= '9' &&
      (h.substr(4, 6) == "1AY&SY" || h.substr(4, 6) == "\x17\x72\x45\x38\x50\x90")) {
    return bid::kLongSignature;
  }
  // zstd's frame magic; lzip's letters with the version byte 1 after them.
  if (starts("\x28\xB5\x2F\xFD") || starts(std::string_view("LZIP\x01", 5))) return bid::kFourByteSignature;
  // gzip with its one method (deflate, 8); compress's 1F 9D.
  if (starts("\x1F\x8B\x08") || starts("\x1F\x9D")) return bid::kTwoByteSignature;
  return 0;
}

bool NamesCompressedTar(const FileProbe& probe) {
  const std::string& ext = probe.Extension();
  for (std::string_view e : {"TGZ", "TBZ", "TBZ2", "TXZ", "TZST", "TLZ", "TAZ"}) {
    if (ext == e) return true;
  }
  const std::string& name = probe.UpperName();
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && name.substr(0, dot).ends_with(".TAR");
}

namespace {

constexpr std::string_view kExtensions[] = {"GZ", "BZ2", "XZ", "ZST", "LZ", "Z"};
constexpr std::uint8_t kMethods[] = {kMethodGzip, kMethodBzip2, kMethodXz,       kMethodZstd,
                                     kMethodLzip, kMethodLzma,  kMethodCompress, kMethodUnknown};

Bid CompressedBid(const FileProbe& probe) { return Bid{CompressionMarkConfidence(probe), 0}; }

}  // namespace

extern const FormatDescriptor kCompressedFormat{
    .kind = ArchiveKind::Compressed,
    .name = "compressed file",
    .extensions = kExtensions,
    .bid = &CompressedBid,
    .open = &OpenLib<LibFormat::Compressed>,
    .methods = kMethods,
    .extract = &ExtractLib<LibFormat::Compressed>,
    .test = &TestLib<LibFormat::Compressed>,
};

}  // namespace mx
