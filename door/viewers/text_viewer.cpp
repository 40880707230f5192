#include "door/viewers/text_viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "door/viewers/hex_line_source.h"
#include "door/viewers/mod_info.h"
#include "door/viewers/text_line_source.h"
#include "platform/cp437.h"
#include "platform/owned_fd.h"
#include "shared/home_dir.h"
#include "shared/text_scan.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

constexpr std::size_t kLineMax = 255;
constexpr std::size_t kShownMax = 80;  // what a shifted line keeps
constexpr std::size_t kProbeBytes = 256;
// A search looks at the space bar every this many lines: asking costs a
// look at the line and the keyboard.
constexpr int kAbortCheckLines = 512;

std::string Hex2(std::uint8_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[v >> 4], kHex[v & 0xF]};
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpCase437(c);
  return out;
}

}  // namespace

TextViewer::TextViewer(DoorIo& io, PromptText prompt, int screenLines, std::string fileName,
                       std::int64_t maxLines)
    : io_(io), prompt_(std::move(prompt)), fileName_(std::move(fileName)), maxLines_(maxLines),
      screenLines_(std::max(screenLines, 1)), pageLength_(screenLines_), filter_(io.TextAttribute()) {}

int TextViewer::PageLines() {
  // A page and the prompt under it fill the caller's screen.
  const int rows = io_.ScreenRows();
  return rows > 1 ? rows - 1 : screenLines_;
}

void TextViewer::SetSearch(std::string_view text, std::int64_t line) {
  searchText_ = UpperCase(text.substr(0, kSearchMax));
  startLine_ = line;
}

bool TextViewer::IsTextFile() {
  OwnedFd fd(open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  unsigned char head[kProbeBytes];
  ssize_t n;
  do n = pread(fd.get(), head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  for (ssize_t i = 0; i < n; ++i) {
    if (head[i] >= 127 && head[i] <= 174) {
      io_.DoorWrite("@N@" + prompt_(kHexDumpQuestionPrompt));
      return io_.AskKey("YN", 'Y') == 'N';
    }
  }
  return true;
}

void TextViewer::Run() {
  if (ShowModInfo(io_, prompt_, fileName_)) return;
  if (IsTextFile()) {
    source_ = std::make_unique<TextLineSource>(fileName_, kTextBuffer);
  } else {
    source_ = HexLineSource::Init(fileName_);
  }
  if (!source_ || source_->AtEnd()) return;
  pageLength_ = PageLines();
  if (startLine_ > 0) SetLine(startLine_ - pageLength_ / 2 + 1);
  io_.DoorWrite("@C@@0B@");
  filter_.Reset(0x0B);
  std::string line;
  for (;;) {
    // Each page takes the screen's size anew: the caller may resize.
    if (linesOnPage_ == 0) pageLength_ = PageLines();
    source_->ReadLine(line);
    ++linesOnPage_;
    ++currentLine_;
    io_.DoorWrite(FilterLine(line));
    io_.DoorWrite("@N@");
    if (linesOnPage_ == pageLength_ || source_->AtEnd() || io_.AbortRequested()) {
      if (MorePrompt() == 'S') break;
    }
    if (maxLines_ > 0 && currentLine_ >= maxLines_) {
      io_.ShowError("You have reached the maximum line limit.");
      break;
    }
    if (source_->AtEnd()) break;
  }
}

void TextViewer::SetLine(std::int64_t line) {
  if (line < 0) line = 0;
  source_->GotoLine(line);
  currentLine_ = line;
}

std::string TextViewer::FilterLine(std::string_view in) {
  // Tabs to the next 1-based column that is a multiple of 8.
  std::string s;
  s.reserve(in.size());
  for (char c : in) {
    if (c == '\t') {
      s += TabSpaces(static_cast<int>(s.size()) + 1);
    } else {
      s += c;
    }
    if (s.size() >= kLineMax) break;
  }
  if (s.size() > kLineMax) s.resize(kLineMax);
  if (horizontalShift_ > 0) {
    const auto from = static_cast<std::size_t>(horizontalShift_ - 1);
    s = from < s.size() ? s.substr(from, kShownMax) : std::string();
  }
  ReplaceChar(s, '\f', ' ');
  ReplaceChar(s, '\a', ' ');
  return filter_.Line(s, searchText_);
}

std::string TextViewer::PercentText() const {
  const std::int64_t count = source_ ? source_->LineCount() : 0;
  if (count <= 0) return "EOF";
  const std::string text =
      PercentNumber(static_cast<double>(currentLine_) / static_cast<double>(count) * 100.0);
  return text.size() >= 5 ? "EOF" : text + "%";
}

void TextViewer::SaveColour() { savedColour_ = io_.TextAttribute(); }

void TextViewer::RestoreColour() {
  io_.DoorWrite("@" + Hex2(savedColour_) + "@");
  filter_.Reset(savedColour_);
}

char TextViewer::MorePrompt() {
  SaveColour();
  const std::string percent = PercentText();
  WriteWithValues(io_, prompt_(kViewerStatusPrompt), {{"#FILENAME#", title_.empty() ? BaseName(fileName_) : title_}, {"#PERCENT#", percent}});
  std::string keys = "CSNFJ";
  if (currentLine_ - 1 > pageLength_) keys += 'P';
  if (horizontalScroll_) {
    if (horizontalShift_ > 0) keys += '<';
    if (horizontalShift_ < kShiftMax) keys += '>';
  }
  const char key = io_.AskKey(keys, 'C');
  io_.DoorWrite("@W@");
  RestoreColour();
  switch (key) {
    case 'C': linesOnPage_ = 0; break;
    case 'N': linesOnPage_ = pageLength_; break;
    case 'F':
      linesOnPage_ = 0;
      Search();
      break;
    case 'J':
      linesOnPage_ = 0;
      JumpToLine();
      break;
    case 'P': PreviousPage(); break;
    case '>':
    case '<':
      linesOnPage_ = 0;
      SetLine(currentLine_ - pageLength_);
      horizontalShift_ += key == '>' ? kShiftStep : -kShiftStep;
      io_.DoorWrite("@C@");
      break;
    default: break;
  }
  return key;
}

void TextViewer::PreviousPage() {
  io_.DoorWrite("@C@");
  SetLine(currentLine_ - 2 * static_cast<std::int64_t>(pageLength_));
  linesOnPage_ = 0;
}

void TextViewer::Search() {
  const std::int64_t returnTo = currentLine_;
  SaveColour();
  bool ask = searchText_.empty();
  if (!ask) {
    io_.DoorWrite("@W@");
    WriteWithValues(io_, prompt_(kSearchAgainPrompt), {{"#SEARCHTEXT#", searchText_}});
    ask = io_.AskKey("YN", 'Y') == 'N';
    RestoreColour();
  }
  if (ask && !AskSearchText()) return;
  io_.DoorWrite("@W@");
  WriteWithValues(io_, prompt_(kSearchingPrompt), {{"#SEARCHTEXT#", searchText_}});
  io_.Flush();

  const CaseFreeFinder finder(searchText_);
  std::string line;
  bool found = false;
  for (int n = 0;; ++n) {
    if (source_->AtEnd()) break;
    if (line.size() >= searchText_.size() && finder.Find(line.data(), line.data() + line.size())) {
      found = true;
      break;
    }
    if (n % kAbortCheckLines == 0 && n > 0 && io_.AbortRequested()) break;
    source_->ReadLine(line);
    ++currentLine_;
  }
  if (found) {
    SetLine(currentLine_ - pageLength_ / 2 + 1);
    io_.DoorWrite("@C@");
  } else {
    io_.DoorWrite("@W@" + prompt_(kTextNotFoundPrompt));
    searchText_.clear();
    SetLine(returnTo - pageLength_);
    io_.DoorWrite("@D@@C@");
  }
  RestoreColour();
}

bool TextViewer::AskSearchText() {
  io_.DoorWrite("@W@" + prompt_(kSearchForPrompt));
  io_.ShowInputField(static_cast<int>(kSearchMax));
  searchText_ = UpperCase(io_.InputLine(static_cast<int>(kSearchMax), searchText_, true).substr(0, kSearchMax));
  if (searchText_.empty()) {
    io_.DoorWrite("@C@");
    SetLine(currentLine_ - pageLength_);
    return false;
  }
  io_.DoorWrite("@W@" + prompt_(kSearchFromPrompt));
  if (io_.AskKey("CT", 'C') == 'T') SetLine(0);
  return true;
}

void TextViewer::JumpToLine() {
  SaveColour();
  const std::int64_t count = source_->LineCount();
  const std::string total = std::to_string(count);
  io_.DoorWrite("@W@");
  WriteWithValues(io_, prompt_(kJumpToLinePrompt), {{"#TOTALLINES#", total}});
  const int width = static_cast<int>(total.size());
  io_.ShowInputField(width);
  const std::string answer = io_.InputLine(width, "", true);
  std::int64_t target;
  if (answer == "T") {
    target = 1;
  } else if (answer == "E") {
    target = count - pageLength_;
  } else {
    target = 0;
    for (char c : answer) {
      if (c < '0' || c > '9') {
        target = 0;
        break;
      }
      target = target * 10 + (c - '0');
    }
  }
  if (target < 1 || target > count - pageLength_) {
    SetLine(currentLine_ - pageLength_);
  } else {
    SetLine(target);
  }
  io_.DoorWrite("@C@");
  RestoreColour();
}

}  // namespace mx
