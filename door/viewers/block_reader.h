#pragma once
// Reads a file through one buffer, a block at a time, and cuts it into
// lines; it can move to any byte position and tell where it is.
//
// Lines end at CR LF, LF alone or CR alone (a pair split by a refill is
// still one line end); a line keeps at most 255 characters, the rest up to
// its end is skipped. A Ctrl-Z ends the text, as in a DOS text file.
// Positions are 64-bit: a file of any size reads the same.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/owned_fd.h"

namespace mx {

class BlockReader {
 public:
  // Status values; any other is the system's error number.
  static constexpr int kOk = 0;
  static constexpr int kEndOfFile = -1;
  static constexpr int kNoBuffer = 12;     // Open with a buffer size of 0
  static constexpr int kBeyondData = 100;  // a position at or past the data of its block
  static constexpr int kNotOpen = 200;     // Seek on a reader that is not open

  static constexpr std::size_t kLineMax = 255;

  BlockReader() = default;
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Opens a regular file read-only. A directory, FIFO or device is refused
  // (EISDIR / EINVAL), so a read can never wait for a writer.
  int Open(const std::string& name, std::size_t bufferSize);
  void Close();
  bool IsOpen() const { return !buffer_.empty(); }

  // The next line into `line`; kEndOfFile (and an empty line) when none is
  // left. A last line without a line end reads with kOk.
  int ReadLine(std::string& line);
  // The same without keeping the text.
  int SkipLine();
  int Seek(std::int64_t position);
  void Rewind() { Seek(0); }
  // Position of the next unread byte.
  std::int64_t Tell() const;
  // The file's size now; -1 (and the error in Status) when it cannot be
  // taken.
  std::int64_t FileSize();
  // Reads never go past this position (the text's end found by an index),
  // the block already held included.
  void SetDataEnd(std::int64_t end);

  int Status() const { return status_; }
  // For the index above it: a line past the last, or a failed build.
  void SetStatus(int status) { status_ = status; }
  std::size_t BufferSize() const { return buffer_.size(); }
  // Blocks read so far: the buffer holds block BlockCount() (from 1).
  std::int64_t BlockCount() const { return blockCount_; }
  int Fd() const { return fd_.get(); }

 private:
  int ReadBlock();
  int NextLine(std::string* line);

  OwnedFd fd_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;   // next unread byte in the buffer
  std::size_t valid_ = 0;  // bytes of the block held
  std::int64_t blockCount_ = 0;
  std::int64_t dataEnd_ = INT64_MAX;
  bool textEnded_ = false;  // the block held ends at a Ctrl-Z
  bool skipLf_ = false;     // the last line ended with a CR: an LF next belongs to it
  int status_ = kOk;
};

}  // namespace mx
