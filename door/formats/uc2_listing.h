#pragma once
// The directory text of a UC2 archive, as the UC2 lister writes it (no
// Linux program reads UC2 archives, and the door does not parse them). The
// entries are taken by fixed character positions (counted from 1):
//
//   marker      4..7    "FILE"
//   marker + 1  13..24  the name, ended by "]"
//   marker + 3  12..23  the uncompressed size in decimal
//   marker + 5  17..26  the date, "MM DD YYYY"
//   marker + 6  17..24  the time, "HH MM SS"
//
// Lines are read up to 80 characters (LF or CR LF ends).
#include <array>
#include <memory>
#include <string>

#include "door/formats/archive_reader.h"

namespace mx {

class Uc2ListingReader final : public ArchiveReader {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Empty when the text file cannot be opened.
  static std::unique_ptr<Uc2ListingReader> Open(const std::string& textPath);
  Uc2ListingReader(Key, OwnedFd text) : text_(std::move(text)) {}

  NextResult Next(ArchiveEntry& entry) override;

 private:
  bool ReadLine(std::string& line);
  // The next byte of the text, or -1 at its end (a read error ends it too).
  int NextByte();

  OwnedFd text_;
  std::array<char, 4096> buffer_{};
  std::size_t bufferAt_ = 0, bufferLength_ = 0;
};

// Day number of "MM DD YYYY" (digits under M, D, Y), -1 when not a date;
// seconds of "HH MM SS", -1 when not a time.
std::int32_t Uc2Date(std::string_view text);
std::int32_t Uc2Time(std::string_view text);

}  // namespace mx
