// Microsoft Cabinet files.
#include "door/formats/libarchive_reader.h"

namespace mx {
namespace {

constexpr std::string_view kExtensions[] = {"CAB"};
constexpr std::uint8_t kMethods[] = {kMethodCab};

// "MSCF" and the four reserved zero bytes after it.
Bid CabBid(const FileProbe& probe) {
  const bool mark = probe.Head().substr(0, 8) == std::string_view("MSCF\0\0\0\0", 8);
  return !probe.IsProgram() && mark ? Bid{bid::kLongSignature, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kCabFormat{
    .kind = ArchiveKind::Cab,
    .name = "CAB",
    .extensions = kExtensions,
    .bid = &CabBid,
    .open = &OpenLib<LibFormat::Cab>,
    .methods = kMethods,
    .extract = &ExtractLib<LibFormat::Cab>,
    .test = &TestLib<LibFormat::Cab>,
};

}  // namespace mx
