#pragma once
// UC2 archives: no Linux program reads them, and the door does not parse
// them either. The reader runs the sysop's UC2 list line, which writes the
// directory as text into UC2$TEMP.MX in the work directory, and takes the
// entries from that text by fixed character positions (counted from 1):
//
//   marker      4..7    "FILE"
//   marker + 1  13..24  the name, ended by "]"
//   marker + 3  12..23  the uncompressed size in decimal
//   marker + 5  17..26  the date, "MM DD YYYY"
//   marker + 6  17..24  the time, "HH MM SS"
//
// Lines are read up to 80 characters (LF or CR LF ends). The text file and
// U$~RESLT.OK are deleted when the reader goes.
#include <cstdio>
#include <memory>
#include <string>

#include "door/archive/archive_reader.h"
#include "door/archive/run_command.h"

namespace mx {

inline constexpr const char* kUc2TempName = "UC2$TEMP.MX";
inline constexpr const char* kUc2ResultName = "U$~RESLT.OK";

class Uc2Reader final : public ArchiveReader {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Proves the archive can be opened, then runs the list line (its "!"
  // form ends the door: FatalExit "UC2 archives not installed in
  // MXCONFIG"). Empty when the line cannot be run, is too long once filled,
  // or leaves no UC2$TEMP.MX.
  static std::unique_ptr<Uc2Reader> Open(const std::string& path, const Uc2ListSettings& settings);
  Uc2Reader(Key, std::string workDir, std::FILE* text) : workDir_(std::move(workDir)), text_(text) {}
  ~Uc2Reader() override;

  bool Next(ArchiveEntry& entry) override;

 private:
  bool ReadLine(std::string& line);

  std::string workDir_;
  std::FILE* text_;
};

// Day number of "MM DD YYYY" (digits under M, D, Y), -1 when not a date;
// seconds of "HH MM SS", -1 when not a time.
std::int32_t Uc2Date(std::string_view text);
std::int32_t Uc2Time(std::string_view text);

}  // namespace mx
