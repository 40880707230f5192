// A GIF picture: no archive, but a kind detection must tell before any
// archive bid, since the name alone decides it.
#include "door/formats/archive_detector.h"
#include "door/formats/format_table.h"

namespace mx {
namespace {

constexpr std::string_view kGifExtensions[] = {"GIF"};

Bid GifBid(const FileProbe& probe) {
  return IsGifName(probe.Path()) ? Bid{bid::kPictureName, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kGifFormat{
    .kind = ArchiveKind::Gif,
    .name = "GIF",
    .extensions = kGifExtensions,
    .bid = &GifBid,
};

}  // namespace mx
