#include "door/formats/uc2_listing.h"

#include "shared/text_utils.h"

namespace mx {

namespace {

constexpr std::size_t kLineMax = 80;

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
  std::FILE* text = std::fopen(textPath.c_str(), "re");
  if (text == nullptr) return nullptr;
  return std::make_unique<Uc2ListingReader>(Key{}, text);
}

Uc2ListingReader::~Uc2ListingReader() {
  if (text_ != nullptr) std::fclose(text_);
}

bool Uc2ListingReader::ReadLine(std::string& line) {
  line.clear();
  int c = std::fgetc(text_);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() < kLineMax) line += static_cast<char>(c);
    c = std::fgetc(text_);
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
  ReadLine(line);
  ReadLine(line);
  entry.origSize = StrToLong(Columns(line, 12, 23));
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

}  // namespace mx
