#pragma once
// The table of formats: one descriptor per kind of file the door knows by
// its bytes. Detection asks every descriptor for a bid and takes the
// highest; the listing opens the winner's reader; the archiver commands
// find the winner's configured lines through it. A new format is its own
// file defining a descriptor, plus one line in format_table.cpp.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "door/formats/archive_kind.h"
#include "door/formats/archive_reader.h"
#include "platform/result.h"
#include "shared/door_config.h"

namespace mx {

// What a bid may look at: the file's first bytes (read once, on demand,
// as far as the furthest bid asks) and its name's extension.
class FileProbe {
 public:
  // Bytes the first-byte rules look at, and bytes searched for an archive
  // inside a DOS self-extracting program.
  static constexpr std::size_t kHeadSize = 100;
  static constexpr std::size_t kSearchSize = 40000;

  // `fd` stays owned by the caller and must outlive the probe.
  FileProbe(int fd, std::string path, std::uint64_t fileSize);

  // Up to kHeadSize bytes from the start.
  std::string_view Head() const { return Start(kHeadSize); }
  // Up to `size` bytes from the start (fewer when the file is shorter, or
  // after a read error, which ReadError() then holds).
  std::string_view Start(std::size_t size) const;
  // The first read error (a fault, code 100), kept so that the bids stay
  // plain and detection reports it once they are done.
  const std::optional<Error>& ReadError() const { return readError_; }
  // First position > 0 of `signature` in the first `window` bytes; 0 when
  // there is none (a match at 0 is the plain archive, no self-extractor).
  std::size_t Find(std::string_view signature, std::size_t window = kSearchSize) const;

  const std::string& Path() const { return path_; }
  // Upper case, without the dot; empty when the name has none.
  const std::string& Extension() const { return extension_; }
  // The whole file name part, upper case ("DATA.TAR.GZ").
  const std::string& UpperName() const { return upperName_; }
  std::uint64_t FileSize() const { return fileSize_; }
  // A DOS program (".EXE"): only self-extractor bids apply to it.
  bool IsProgram() const { return extension_ == "EXE"; }

 private:
  int fd_;
  std::string path_;
  std::string extension_;
  std::string upperName_;
  std::uint64_t fileSize_;
  mutable std::string start_;      // the bytes read so far
  mutable std::size_t asked_ = 0;  // the most asked for so far
  mutable std::optional<Error> readError_;
};

// A descriptor's answer: how sure it is that the file is its format (0:
// not at all) and where the format's data begin (a self-extractor's stub
// comes before them).
struct Bid {
  int confidence = 0;
  std::uint32_t offset = 0;
};

// The confidences the bids give, highest first. Each level says why it
// outranks the next; within a level the bids cannot both match one file,
// or the table's order decides (the first wins).
namespace bid {
// The name alone makes a picture: GIF headers are not checked here (the
// picture display reads them), and a picture's bytes could pass for
// anything else.
inline constexpr int kPictureName = 100;
// A self-extracting program named .EXE whose stub names its archiver and
// whose archive was found behind it: the program's own bytes are never
// taken for an archive of another kind.
inline constexpr int kSelfExtractor = 90;
// A compression mark at the start of a file whose name says a tar is
// inside (".TAR.GZ", ".TGZ"): the name tells more than the mark alone.
inline constexpr int kCompressedTarName = 85;
// A signature of six or more bytes at the start that text cannot hold (7z,
// RAR, xz, CAB, bzip2 with its block mark).
inline constexpr int kLongSignature = 80;
// Four signature bytes at the start (ZIP's local header, zstd's frame).
inline constexpr int kFourByteSignature = 70;
// Two signature bytes at the start that a check confirms or that text
// cannot begin with (ARJ's header id, gzip's mark and method).
inline constexpr int kTwoByteSignature = 60;
// A signature far into the file, confirmed by a checksum or its volume
// layout (tar's ustar header, ISO 9660's volume descriptor): weaker than
// a mark at the start, which another format's data could not hold there.
inline constexpr int kDistantSignature = 55;
// ARC's lone 0x1A mark, but the name says PAK: the name picks between two
// formats of one layout, so it outranks the plain ARC bid.
inline constexpr int kSingleByteByName = 41;
// ARC's lone 0x1A mark at the start.
inline constexpr int kSingleByte = 40;
// "UC2" at the start: plain letters, so after every binary mark.
inline constexpr int kLetters = 30;
// "-lh" anywhere in the head: the weakest rule, tried after every mark
// that stands at a fixed place.
inline constexpr int kTextAnywhere = 20;
}  // namespace bid

// A self-extractor's bid: the first `mark` behind the stub (never at the
// very start, which the plain bid covers) at which `headerChecks(data, at)`
// confirms the archive's header.
template <typename HeaderCheck>
Bid SelfExtractorBid(std::string_view data, std::string_view mark, HeaderCheck headerChecks) {
  for (std::size_t at = data.find(mark, 1); at != std::string_view::npos; at = data.find(mark, at + 1)) {
    if (headerChecks(data, at)) return Bid{bid::kSelfExtractor, static_cast<std::uint32_t>(at)};
  }
  return {};
}

using BidFunction = Bid (*)(const FileProbe& probe);
using OpenFunction = OpenedReader (*)(const std::string& path, std::uint32_t startOffset);

// Why an in-process extraction did not give the file.
enum class ExtractFailure {
  None,
  NotFound,     // no entry has that stored name
  TooLarge,     // the data ran past the byte limit (the header may have lied)
  Encrypted,    // the entry needs a password
  Unsupported,  // a method or feature the library cannot decode
  MultiVolume,  // the entry continues in another volume
  Damaged,      // a CRC error, a cut or broken archive
  CannotWrite,  // the destination could not be created or written
};

// The one line a caller is told for a failed extraction.
std::string_view ExtractFailureText(ExtractFailure failure);

struct ExtractResult {
  ExtractFailure failure = ExtractFailure::None;
  std::uint64_t written = 0;
  bool ok() const { return failure == ExtractFailure::None; }
};

// Writes the data of the entry stored under `storedName` (the whole name,
// "/" between folders) to `destination`, never more than `byteLimit` bytes;
// on any failure nothing is left at `destination`.
using ExtractFunction = ExtractResult (*)(const std::string& archive, std::uint32_t startOffset,
                                          std::string_view storedName, const std::string& destination,
                                          std::uint64_t byteLimit);

// Every entry's data read through, each checksum the format keeps checked.
// An entry whose data run past `entryLimit` fails the test: the door would
// not extract it either, and a bomb is not read through to its end.
enum class TestOutcome { Passed, Failed };
using TestFunction = TestOutcome (*)(const std::string& archive, std::uint32_t startOffset, std::uint64_t entryLimit);

struct FormatDescriptor {
  ArchiveKind kind;
  std::string_view name;  // "ZIP", "7-Zip", shown where the format is named
  // The name's usual extensions, upper case; a pack line is found by the
  // first (the one the packer writes).
  std::span<const std::string_view> extensions;
  BidFunction bid;
  // The directory reader; nullptr for a kind the door does not list itself
  // (UC2 goes through its external lister, a picture is no archive).
  OpenFunction open = nullptr;
  // The method names (MethodNames indexes) its entries may show.
  std::span<const std::uint8_t> methods{};
  // Its configured archiver lines; nullptr: none (read in-process only).
  const ArchiverSlots* slots = nullptr;
  // In-process extraction and integrity test; nullptr: the configured
  // lines do that.
  ExtractFunction extract = nullptr;
  TestFunction test = nullptr;
};

// The whole table, in bid order for ties.
std::span<const FormatDescriptor* const> Formats();
// The descriptor of a kind; nullptr for the text kinds and Unrecognised.
const FormatDescriptor* FindFormat(ArchiveKind kind);
// The highest bid on the probed file, with its format; format nullptr when
// nothing bid.
struct Detection {
  const FormatDescriptor* format = nullptr;
  Bid bid;
};
Detection BestBid(const FileProbe& probe);

// A reader whose factory answers only "reader or nothing": nothing means the
// file could not be opened or its first header is not valid.
template <typename Reader>
OpenedReader OpenPlain(const std::string& path, std::uint32_t startOffset) {
  std::unique_ptr<ArchiveReader> reader = Reader::Open(path, startOffset);
  if (!reader) return Error::Because(OpenFailure::CannotOpen, "Cannot open " + path);
  return reader;
}

// True when the extension is one of the descriptor's.
bool HasExtension(const FormatDescriptor& format, std::string_view upperExtension);

}  // namespace mx
