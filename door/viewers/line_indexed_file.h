#pragma once
// A BlockReader with a table of checkpoints, built by reading the whole file
// once, so that any line is reached with one seek and a forward read of at
// most one block. A checkpoint is the first line that starts in a block of
// the file: the table has one entry per block at most, so its size grows
// with the file (16 bytes a block) and nothing else does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/viewers/block_reader.h"

namespace mx {

struct Checkpoint {
  std::int64_t firstLine;  // number of the line (from 1)
  std::int64_t position;   // where reading that line starts
};

class LineIndexedFile {
 public:
  // Smallest buffer the file is read through.
  static constexpr std::size_t kMinBuffer = 256;

  // Opens `name` and builds the index. Empty when the buffer would be under
  // kMinBuffer. A file that cannot be opened or read gives an object whose
  // Status() says why, with no lines.
  static std::unique_ptr<LineIndexedFile> Init(const std::string& name, std::size_t bufferSize);

  LineIndexedFile(const LineIndexedFile&) = delete;
  LineIndexedFile& operator=(const LineIndexedFile&) = delete;

  // Leaves line `line` as the last read, so the next ReadLine gives line+1.
  // A line past the last sets Status() to kBeyondData.
  void GotoLine(std::int64_t line);
  // The next line (see BlockReader::ReadLine); counts CurrentLine on.
  int ReadLine(std::string& line);

  std::int64_t LineCount() const { return lineCount_; }
  std::int64_t CurrentLine() const { return currentLine_; }
  // The line GotoLine read last.
  const std::string& LineText() const { return lineText_; }
  int Status() const { return reader_.Status(); }
  const std::string& FileName() const { return fileName_; }
  // Entries the table may hold: file size div buffer size + 1.
  std::int64_t CheckpointCapacity() const { return capacity_; }
  const std::vector<Checkpoint>& Checkpoints() const { return checkpoints_; }
  BlockReader& Reader() { return reader_; }

 private:
  LineIndexedFile() = default;
  // One pass over the file: line count, checkpoints, the text's end.
  int BuildIndex();

  BlockReader reader_;
  std::string fileName_;
  std::int64_t currentLine_ = 0;
  std::string lineText_;
  std::int64_t lineCount_ = 0;
  std::int64_t capacity_ = 0;
  std::vector<Checkpoint> checkpoints_;
};

}  // namespace mx
