// The download window on the sysop's screen while a file goes to the caller.
//
//   col 5                                                               col 75
//   row  6  +------------- Download Active, Ctrl-X to abort -------------+
//   row  8  | File  <name>          Protocol     <name>                  |
//   row 11  | Bytes total <n>       Blocks total <n>     Time elapsed <t>  |
//   row 12  | Bytes sent  <n>       Blocks sent  <n>     ++ Remaining <t>  |
//   row 13  | Error count <n>       Block size   <n>     Chars/second <n>  |
//   row 15  | Status msgs <text>                                         |
//   row 16  | Completion  <%> <bar>                                      |
//   row 18  +------------------------------------------------------------+
#include <algorithm>
#include <cassert>
#include <cstdio>

#include "door/transfer/download_transfer.h"
#include "door/services/graph_bar.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

constexpr std::uint8_t kBackground = 0x1E;  // yellow on blue: labels
constexpr std::uint8_t kValue = 0x1F;       // white on blue
constexpr std::uint8_t kFrame = 0x13;
constexpr std::uint8_t kTitle = 0x3F;
constexpr const char* kTitleText = " Download Active, Ctrl-X to abort ";

constexpr int kBarWidth = 50;
constexpr int kStatusWidth = 50;

// Single-line box characters of CP437.
constexpr FrameGlyphs kSingleLine{.topLeft = 0xDA, .topRight = 0xBF, .bottomLeft = 0xC0, .bottomRight = 0xD9,
                                  .horizontal = 0xC4, .vertical = 0xB3};

std::string Fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Whole seconds of a tick count as the window has always shown them
// (1675/92 ticks a second, to the nearest second).
std::chrono::seconds ElapsedTime(Ticks ticks) { return std::chrono::seconds((ticks.count() + 9) * 92 / 1675); }

}  // namespace

TransferStatusWindow::TransferStatusWindow(Screen& screen, std::function<void(std::chrono::milliseconds)> delay,
                                           std::function<void(bool)> show)
    : screen_(screen), delay_(std::move(delay)), show_(std::move(show)) {}

void TransferStatusWindow::Draw(const FileTransfer& t) {
  saved_.reset();
  try {
    saved_ = std::make_unique<Screen::Block>(screen_.SaveBlock(kPlace));
  } catch (const std::bad_alloc&) {
    // Without a copy the screen is cleared at the end instead.
  }
  cursor_ = screen_.Cursor();
  cursorVisible_ = screen_.CursorVisible();
  screen_.SetCursorVisible(false);

  screen_.Fill(kPlace, ' ', kBackground);
  screen_.DrawFrame(kPlace, kSingleLine, kFrame);
  const int titleLength = static_cast<int>(std::string_view(kTitleText).size());
  screen_.WriteString({.row = kPlace.Top(), .col = kPlace.Left() + (kPlace.Width() - titleLength) / 2}, kTitleText,
                      kTitle);

  struct Label {
    ScreenPos at;
    const char* text;
  };
  static constexpr Label kLabels[] = {
      {{8, 7}, "File"},          {{8, 29}, "Protocol"},
      {{11, 7}, "Bytes total"},  {{11, 29}, "Blocks total"}, {{11, 52}, "Time elapsed"},
      {{12, 7}, "Bytes sent"},   {{12, 29}, "Blocks sent"},  {{12, 52}, "++ Remaining"},
      {{13, 7}, "Error count"},  {{13, 29}, "Block size"},   {{13, 52}, "Chars/second"},
      {{15, 7}, "Status msgs"},  {{16, 7}, "Completion"},
  };
  for (const Label& l : kLabels) screen_.WriteString(l.at, l.text, kBackground);
  screen_.WriteString({.row = 8, .col = 42}, t.ProtocolName(), kValue);
}

void TransferStatusWindow::Values(const FileTransfer& t) {
  const std::int64_t sent = t.BytesTransferred();
  const std::int64_t total = sent + t.BytesRemaining();
  const std::chrono::seconds elapsed = ElapsedTime(t.ElapsedTicks());
  const std::int64_t cps = elapsed.count() > 0 ? sent / elapsed.count() : 0;
  const int blockSize = t.BlockSize();

  // The file's name without its directory, cut at the window's edge.
  const std::string name = BaseName(t.FileName());
  screen_.WriteString({.row = 8, .col = 13}, Fitted(name, 29 - 13 - 1), kValue);

  screen_.WriteString({.row = 11, .col = 19}, NumberField(total, 8), kValue);
  screen_.WriteString({.row = 11, .col = 42}, NumberField(blockSize > 0 ? total / blockSize : 0, 8), kValue);
  screen_.WriteString({.row = 11, .col = 65}, SecondsToClock(elapsed), kValue);
  screen_.WriteString({.row = 12, .col = 19}, NumberField(sent, 8), kValue);
  screen_.WriteString({.row = 12, .col = 42}, NumberField(t.BlockNumber(), 8), kValue);
  screen_.WriteString({.row = 12, .col = 65},
                      SecondsToClock(t.EstimatedTime(total) - elapsed), kValue);
  screen_.WriteString({.row = 13, .col = 19}, NumberField(t.TotalErrors(), 10), kValue);
  screen_.WriteString({.row = 13, .col = 42}, NumberField(blockSize, 10), kValue);
  screen_.WriteString({.row = 13, .col = 65}, NumberField(cps, 10), kValue);

  screen_.WriteString({.row = 15, .col = 19}, Fitted(FileTransfer::StatusText(t.Status()), kStatusWidth), kValue);

  std::string percent = "0%";
  if (sent > 0 && total > 0) percent = std::to_string((sent * 100 + total / 2) / total) + "% ";
  screen_.WriteString({.row = 16, .col = 19}, Fitted(percent, 5), kValue);
  // The bar's scale is kept within 32 bits, the proportion stays.
  const std::int64_t shift = total > INT32_MAX ? total / INT32_MAX + 1 : 1;
  const GraphBar bar(kBarWidth, static_cast<std::int32_t>(total / shift), '\xB0', '\xDB');
  screen_.WriteString({.row = 16, .col = 24}, bar.Bar(static_cast<std::int32_t>(sent / shift)), kValue);
}

void TransferStatusWindow::operator()(const FileTransfer& t, bool starting, bool ending) {
  // One transfer at a time: started once, ended once.
  assert(!(starting && ending) && !(starting && open_));
  if (starting || !open_) {
    Draw(t);
    open_ = true;
  }
  Values(t);
  if (show_) show_(starting || ending);
  if (t.Status() != TransferStatus::Ok && delay_) delay_(std::chrono::milliseconds(1000));  // long enough to be read
  if (!ending) return;
  if (saved_) {
    screen_.RestoreBlock(*saved_);
  } else {
    screen_.Fill(screen_.Whole(), ' ', 0x07);
  }
  saved_.reset();
  screen_.SetCursor(cursor_);
  screen_.SetCursorVisible(true);
  open_ = false;
  if (show_) show_(true);
}

}  // namespace mx
