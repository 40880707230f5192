// ISO 9660 images (CD and DVD images, .ISO).
#include "door/formats/libarchive_reader.h"

namespace mx {
namespace {

constexpr std::string_view kExtensions[] = {"ISO"};
constexpr std::uint8_t kMethods[] = {kMethodIso};

// The first volume descriptor follows 16 system-area sectors of 2048 bytes:
// a type byte (0 boot record, 1 primary, 2 supplementary, 255 end), "CD001"
// and version 1.
constexpr std::size_t kDescriptorAt = 16 * 2048;

Bid IsoBid(const FileProbe& probe) {
  if (probe.IsProgram()) return {};
  const std::string_view d = probe.Start(kDescriptorAt + 7);
  if (d.size() < kDescriptorAt + 7) return {};
  const auto type = static_cast<std::uint8_t>(d[kDescriptorAt]);
  const bool known = type <= 3 || type == 255;
  return known && d.substr(kDescriptorAt + 1, 5) == "CD001" && d[kDescriptorAt + 6] == 1
             ? Bid{bid::kDistantSignature, 0}
             : Bid{};
}

}  // namespace

extern const FormatDescriptor kIsoFormat{
    .kind = ArchiveKind::Iso,
    .name = "ISO 9660",
    .extensions = kExtensions,
    .bid = &IsoBid,
    .open = &OpenLib<LibFormat::Iso>,
    .methods = kMethods,
    .extract = &ExtractLib<LibFormat::Iso>,
    .test = &TestLib<LibFormat::Iso>,
};

}  // namespace mx
