#include "door/formats/uc2_listing.h"
#include "door/formats/format_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shared/text_utils.h"

namespace mx {

namespace {

constexpr std::size_t kLineMax = 80;

// A size column: digits after leading blanks, up to 4294967295; anything
// else (a sign, a letter, a larger number) gives 0.
std::uint32_t SizeField(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// Characters first..last (1-based, inclusive) of a line; shorter lines give
// what they have.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// The two-or-four digit number under a picture's letters; -1 when any of
// them is not a digit.
int DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::int32_t Uc2Date(std::string_view text) {
  int month = DigitsAt(text, 0, 2), day = DigitsAt(text, 3, 2), year = DigitsAt(text, 6, 4);
  if (month < 0 || day < 0 || year < 0) return -1;
  return DayNumber(day, month, year);
}

std::int32_t Uc2Time(std::string_view text) {
  int h = DigitsAt(text, 0, 2), m = DigitsAt(text, 3, 2), s = DigitsAt(text, 6, 2);
  if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) return -1;
  return h * 3600 + m * 60 + s;
}

std::unique_ptr<Uc2ListingReader> Uc2ListingReader::Open(const std::string& textPath) {
  OwnedFd text(::open(textPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!text.valid()) return nullptr;
  return std::make_unique<Uc2ListingReader>(Key{}, std::move(text));
}

int Uc2ListingReader::NextByte() {
  if (bufferAt_ == bufferLength_) {
    ssize_t got;
    do {
      got = ::read(text_.get(), buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return -1;
    bufferAt_ = 0;
    bufferLength_ = static_cast<std::size_t>(got);
  }
  return static_cast<unsigned char>(buffer_[bufferAt_++]);
}

bool Uc2ListingReader::ReadLine(std::string& line) {
  line.clear();
  int c = NextByte();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    if (line.size() < kLineMax) line += static_cast<char>(c);
    c = NextByte();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

NextResult Uc2ListingReader::Next(ArchiveEntry& entry) {
  BeginEntry(entry);
  if (Finished()) return EndResult();
  std::string line;
  do {
    if (!ReadLine(line)) return Finish(NextResult::End);
  } while (Columns(line, 4, 7) != "FILE");

  ReadLine(line);
  std::string_view name = Columns(line, 13, 24);
  entry.name = std::string(name.substr(0, name.find(']')));
  KeepStoredName(entry.name);
  ReadLine(line);
  ReadLine(line);
  entry.origSize = SizeField(Columns(line, 12, 23));
  ReadLine(line);
  ReadLine(line);
  entry.date = Uc2Date(Columns(line, 17, 26));
  ReadLine(line);
  entry.time = Uc2Time(Columns(line, 17, 24));
  entry.compSize = 0;
  entry.methodIndex = kMethodUc2;
  entry.ratio = 255;
  entry.crc = 0;
  ValidateEntry(entry);
  return NextResult::Entry;
}

// --- the format's descriptor ----------------------------------------------

namespace {

constexpr std::string_view kUc2Extensions[] = {"UC2"};
constexpr std::uint8_t kUc2Methods[] = {kMethodUc2};

Bid Uc2Bid(const FileProbe& probe) {
  return !probe.IsProgram() && probe.Head().substr(0, 3) == "UC2" ? Bid{bid::kLetters, 0} : Bid{};
}

}  // namespace

// Listed through the sysop's UC2 list line (the archivers layer), so no
// reader of its own here.
extern const FormatDescriptor kUc2Format{
    .kind = ArchiveKind::Uc2,
    .name = "UC2",
    .extensions = kUc2Extensions,
    .bid = &Uc2Bid,
    .open = nullptr,
    .methods = kUc2Methods,
    .slots = &kUc2Slots,
};

}  // namespace mx
