#pragma once
// The text reader: one file shown to the caller a page at a time, with a
// more-prompt between pages (continue, stop, non-stop, find, previous page,
// jump, horizontal shift), a line limit, search with highlighting, and a hex
// dump for files that look binary. A MOD module gets its information screen
// instead.
//
// Lines go through DoorWrite, so the colour codes and ANSI colours of a BBS
// text take effect. Text from a file is outside input, though: each line
// passes a TextFilter (text_filter.h) first, so a file cannot make the
// caller's terminal answer, retitle, remap keys or switch character sets,
// cannot pause the visit or clear the screen with a control code, and
// cannot hide text in colours equal to their background.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "door/services/door_io.h"
#include "door/viewers/line_source.h"
#include "door/viewers/text_filter.h"

namespace mx {

using PromptText = std::function<std::string(int number)>;

class TextViewer {
 public:
  static constexpr std::size_t kSearchMax = 50;
  static constexpr int kShiftStep = 10;
  static constexpr int kShiftMax = 70;
  // Read buffer of the text source; also the index's block size.
  static constexpr std::size_t kTextBuffer = 64 * 1024;

  // `screenLines` as the caller's record keeps it (the screen length less
  // one): the lines of a page, the prompt under them, when the line tells
  // no screen size (DoorIo::ScreenRows). `maxLines` 0: no limit.
  TextViewer(DoorIo& io, PromptText prompt, int screenLines, std::string fileName, std::int64_t maxLines);
  TextViewer(const TextViewer&) = delete;
  TextViewer& operator=(const TextViewer&) = delete;

  // A text to highlight, and the line to centre the first page on.
  void SetSearch(std::string_view text, std::int64_t line);
  // The name the status line shows (an archive entry's whole stored name);
  // without one, the file's own name.
  void SetTitle(std::string title) { title_ = std::move(title); }
  // Shows the file until the caller stops, the file ends or the limit is
  // reached. Nothing is shown for a file that cannot be read or is empty.
  void Run();

  // One line made ready to show (tabs, shift, form feeds and bells, then
  // the TextFilter: unsafe bytes, hiding colours, the 79-column cut, the
  // highlight). Lines are filtered in the order they are shown: the
  // colours one leaves are judged with the next.
  std::string FilterLine(std::string_view line);
  // How far into the file the caller is: "50.0%", or "EOF" from 100 on.
  std::string PercentText() const;
  // False when the first 256 bytes hold 127..174 and the caller wants a hex
  // dump (prompt 70), or when the file cannot be opened.
  bool IsTextFile();

  std::int64_t CurrentLine() const { return currentLine_; }
  int HorizontalShift() const { return horizontalShift_; }
  const std::string& SearchText() const { return searchText_; }
  int PageLength() const { return pageLength_; }

 private:
  void SetLine(std::int64_t line);
  int PageLines();
  char MorePrompt();
  void PreviousPage();
  void Search();
  bool AskSearchText();
  void JumpToLine();
  void SaveColour();
  void RestoreColour();

  DoorIo& io_;
  PromptText prompt_;
  std::string fileName_;
  std::string title_;
  std::int64_t linesOnPage_ = 0;
  bool horizontalScroll_ = true;
  std::int64_t currentLine_ = 0;
  std::int64_t maxLines_;
  std::string searchText_;
  int screenLines_;
  int pageLength_;
  int horizontalShift_ = 0;
  std::unique_ptr<LineSource> source_;
  std::uint8_t savedColour_ = 0x07;
  std::int64_t startLine_ = 0;
  TextFilter filter_;
};

}  // namespace mx
