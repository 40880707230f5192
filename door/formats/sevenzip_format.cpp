// 7-Zip archives and their self-extractors.
#include "door/formats/libarchive_reader.h"
#include "platform/crc.h"
#include "shared/le_fields.h"

namespace mx {
namespace {

constexpr std::string_view kSignature("7z\xBC\xAF\x27\x1C", 6);
// A Windows self-extractor's stub is some hundred kilobytes.
constexpr std::size_t kSfxWindow = 1024 * 1024;

// The start header after the signature: version (2), the CRC-32 (4) of the
// 20 bytes that follow it (where the next header lies, its size and CRC).
// A stub's code may hold the six signature bytes; only the CRC tells.
bool StartHeaderAt(std::string_view data, std::size_t at) {
  if (at + 32 > data.size() || data.substr(at, 6) != kSignature) return false;
  const auto bytes = le::BytesOf(data);
  return Crc32(data.data() + at + 12, 20) == le::GetU32(bytes, at + 8);
}

constexpr std::string_view kExtensions[] = {"7Z"};
constexpr std::uint8_t kMethods[] = {kMethod7z};

Bid SevenZipBid(const FileProbe& probe) {
  if (!probe.IsProgram()) {
    return probe.Head().substr(0, 6) == kSignature ? Bid{bid::kLongSignature, 0} : Bid{};
  }
  // A 7-Zip self-extractor: the first start header behind the stub.
  return SelfExtractorBid(probe.Start(kSfxWindow), kSignature, &StartHeaderAt);
}

}  // namespace

extern const FormatDescriptor kSevenZipFormat{
    .kind = ArchiveKind::SevenZip,
    .name = "7-Zip",
    .extensions = kExtensions,
    .bid = &SevenZipBid,
    .open = &OpenLib<LibFormat::SevenZip>,
    .methods = kMethods,
    .extract = &ExtractLib<LibFormat::SevenZip>,
    .test = &TestLib<LibFormat::SevenZip>,
};

}  // namespace mx
