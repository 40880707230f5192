#pragma once
// The prompt store MXTEXT.DAT: the door's numbered texts, which the sysop may
// reword and recolour, and its plain-text form MXTEXT.ASC (one prompt a line)
// written and read back by the EXPORT and IMPORT command-line forms.
//
// MXTEXT.DAT is a file of 256-byte records without a header; record k holds
// prompt k+1: a length byte L, then L characters each stored XORed with its
// 1-based position, then 255-L bytes of no meaning.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shared/safe_file.h"

namespace mx {

inline constexpr std::size_t kPromptRecordBytes = 256;
inline constexpr std::size_t kPromptTextMax = 255;
inline constexpr std::string_view kPromptStoreName = "MXTEXT.DAT";
inline constexpr std::string_view kPromptTextName = "MXTEXT.ASC";

// One record: the text in the clear. Decode unscrambles; Encode scrambles
// into `record`, whose bytes after the text are left as they are.
std::string DecodePromptRecord(std::span<const std::uint8_t, kPromptRecordBytes> record);
void EncodePromptRecord(std::string_view text, std::span<std::uint8_t, kPromptRecordBytes> record);

// The warning that takes the place of a prompt the store does not hold.
std::string MissingPromptText(int n);

class PromptStore {
 public:
  // Opens `dir` + "/MXTEXT.DAT" for reading (other programs may read and
  // write it meanwhile); empty when it cannot be opened.
  static std::unique_ptr<PromptStore> Open(std::string_view dir);

  // Prompt n (1-based), with one blank appended unless the text ends in "@"
  // (so a question is followed by a space, while a text ending in a code
  // such as "@N@" gets none; the blank is lost at 255 characters). A number
  // the store does not hold gives MissingPromptText(n) and the door goes on;
  // a read error of the file is the error "Invalid prompt file, unable to
  // load prompt: <n>".
  Result<std::string> GetPrompt(int n);

  // Whole records in the file.
  std::int64_t RecordCount() const;

  explicit PromptStore(OwnedFd fd) : fd_(std::move(fd)) {}

 private:
  OwnedFd fd_;
  std::array<std::uint8_t, kPromptRecordBytes> buffer_{};
};

// PromptStore::Open, or the error "Unable to open MXTEXT.DAT to load
// prompts." when the store cannot be opened.
Result<std::unique_ptr<PromptStore>> OpenPromptStore(std::string_view dir);

// The EXPORT form: MXTEXT.DAT in `dir` to MXTEXT.ASC there, progress on
// `console`. The error "Unable to find MXTEXT.DAT in current directory."
// (said on `console` too) when it is missing. Lines end in LF. A line break inside a text (possible only in a
// store not made by ImportPrompts) is written as a blank, so that every later
// prompt keeps its number. I/O errors are faults.
Result<void> ExportPrompts(std::FILE* console, std::string_view dir = ".");

// The IMPORT form: MXTEXT.ASC in `dir` to MXTEXT.DAT there. Lines end in LF
// or CR LF; a Ctrl-Z alone on the last line is a DOS end-of-file mark, not a
// prompt; lines are cut to 255 characters. The error "Unable to find
// MXTEXT.ASC in current directory." (said on `console`) when it is missing. The new store
// replaces the old one only when it is complete. I/O errors are faults.
Result<void> ImportPrompts(std::FILE* console, std::string_view dir = ".");

}  // namespace mx
