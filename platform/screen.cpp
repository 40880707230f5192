#include "platform/screen.h"

#include <algorithm>

namespace mx {

Screen::Screen(ScreenSize size)
    : cols_(std::max(1, size.cols)),
      rows_(std::max(1, size.rows)),
      cells_(static_cast<std::size_t>(cols_ * rows_)),
      winBottom_(rows_),
      winRight_(cols_) {}

Cell Screen::At(int row, int col) const {
  if (!OnScreen(row, col)) return {};
  return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)];
}

void Screen::WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (!OnScreen(row, col)) return;
  Ref(row, col) = {ch, attr};
  Touch();
}

void Screen::WriteString(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > rows_) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > cols_) break;
    if (c >= 1) Ref(row, c) = {static_cast<std::uint8_t>(text[i]), attr};
  }
  Touch();
}

std::string Screen::ReadText(int row, int col, int len) const {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(At(row, col + i).ch));
  return s;
}

void Screen::Fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attr) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, rows_);
  right = std::min(right, cols_);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) Ref(r, c) = {ch, attr};
  Touch();
}

bool Screen::SetWindow(int top, int left, int bottom, int right) {
  if (top < 1 || left < 1 || bottom > rows_ || right > cols_ || top > bottom || left > right)
    return false;
  winTop_ = top;
  winLeft_ = left;
  winBottom_ = bottom;
  winRight_ = right;
  SetCursor(top, left);
  return true;
}

void Screen::SetCursor(int row, int col) {
  curRow_ = std::clamp(row, winTop_, winBottom_);
  curCol_ = std::clamp(col, winLeft_, winRight_);
  wrapPending_ = false;
  Touch();
}

void Screen::GotoXY(int x, int y) { SetCursor(winTop_ + y - 1, winLeft_ + x - 1); }

void Screen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  Touch();
}

void Screen::Write(std::uint8_t ch) {
  if (wrapPending_) {
    wrapPending_ = false;
    curCol_ = winLeft_;
    LineFeed();
  }
  Ref(curRow_, curCol_) = {ch, attr_};
  if (curCol_ < winRight_)
    ++curCol_;
  else
    wrapPending_ = true;
  Touch();
}

void Screen::Write(std::string_view text) {
  for (char c : text) Write(static_cast<std::uint8_t>(c));
}

void Screen::CarriageReturn() {
  curCol_ = winLeft_;
  wrapPending_ = false;
  Touch();
}

void Screen::LineFeed() {
  wrapPending_ = false;
  if (curRow_ < winBottom_)
    ++curRow_;
  else
    ScrollUp(1);
  Touch();
}

void Screen::Backspace() {
  wrapPending_ = false;
  if (curCol_ > winLeft_) --curCol_;
  Touch();
}

void Screen::ClearRows(int top, int bottom) {
  for (int r = top; r <= bottom; ++r)
    for (int c = winLeft_; c <= winRight_; ++c) Ref(r, c) = {' ', attr_};
}

void Screen::ClearWindow() {
  ClearRows(winTop_, winBottom_);
  SetCursor(winTop_, winLeft_);
}

void Screen::ClearToEndOfLine() {
  for (int c = curCol_; c <= winRight_; ++c) Ref(curRow_, c) = {' ', attr_};
  Touch();
}

void Screen::ClearToStartOfLine() {
  for (int c = winLeft_; c <= curCol_; ++c) Ref(curRow_, c) = {' ', attr_};
  Touch();
}

void Screen::ClearLine() {
  ClearRows(curRow_, curRow_);
  Touch();
}

void Screen::ClearToEndOfWindow() {
  ClearToEndOfLine();
  if (curRow_ < winBottom_) ClearRows(curRow_ + 1, winBottom_);
  Touch();
}

void Screen::ClearToStartOfWindow() {
  ClearToStartOfLine();
  if (curRow_ > winTop_) ClearRows(winTop_, curRow_ - 1);
  Touch();
}

// Copies `count` window rows starting at row `from` to row `to`, inside the
// window's columns; overlapping moves are safe in either direction.
void Screen::MoveRows(int from, int to, int count) {
  // Whole row runs at once: scrolling is the most frequent screen change.
  const int width = winRight_ - winLeft_ + 1;
  auto copyRow = [this, width](int src, int dst) {
    const Cell* from = &Ref(src, winLeft_);
    std::copy(from, from + width, &Ref(dst, winLeft_));
  };
  if (to < from) {
    for (int i = 0; i < count; ++i) copyRow(from + i, to + i);
  } else {
    for (int i = count - 1; i >= 0; --i) copyRow(from + i, to + i);
  }
}

void Screen::ScrollUp(int lines) {
  const int height = winBottom_ - winTop_ + 1;
  lines = std::clamp(lines, 0, height);
  if (lines == 0) return;
  MoveRows(winTop_ + lines, winTop_, height - lines);
  ClearRows(winBottom_ - lines + 1, winBottom_);
  Touch();
}

void Screen::ScrollDown(int lines) {
  const int height = winBottom_ - winTop_ + 1;
  lines = std::clamp(lines, 0, height);
  if (lines == 0) return;
  MoveRows(winTop_, winTop_ + lines, height - lines);
  ClearRows(winTop_, winTop_ + lines - 1);
  Touch();
}

void Screen::InsertLines(int n) {
  const int below = winBottom_ - curRow_ + 1;
  n = std::clamp(n, 0, below);
  if (n == 0) return;
  MoveRows(curRow_, curRow_ + n, below - n);
  ClearRows(curRow_, curRow_ + n - 1);
  curCol_ = winLeft_;
  wrapPending_ = false;
  Touch();
}

void Screen::DeleteLines(int n) {
  const int below = winBottom_ - curRow_ + 1;
  n = std::clamp(n, 0, below);
  if (n == 0) return;
  MoveRows(curRow_ + n, curRow_, below - n);
  ClearRows(winBottom_ - n + 1, winBottom_);
  curCol_ = winLeft_;
  wrapPending_ = false;
  Touch();
}

void Screen::InsertChars(int n) {
  const int right = winRight_ - curCol_ + 1;
  n = std::clamp(n, 0, right);
  for (int c = winRight_; c >= curCol_ + n; --c) Ref(curRow_, c) = Ref(curRow_, c - n);
  for (int c = curCol_; c < curCol_ + n; ++c) Ref(curRow_, c) = {' ', attr_};
  wrapPending_ = false;
  Touch();
}

void Screen::DeleteChars(int n) {
  const int right = winRight_ - curCol_ + 1;
  n = std::clamp(n, 0, right);
  for (int c = curCol_; c <= winRight_ - n; ++c) Ref(curRow_, c) = Ref(curRow_, c + n);
  for (int c = winRight_ - n + 1; c <= winRight_; ++c) Ref(curRow_, c) = {' ', attr_};
  wrapPending_ = false;
  Touch();
}

Screen::Block Screen::SaveBlock(int top, int left, int bottom, int right) const {
  Block b;
  b.top = std::max(top, 1);
  b.left = std::max(left, 1);
  b.bottom = std::min(bottom, rows_);
  b.right = std::min(right, cols_);
  for (int r = b.top; r <= b.bottom; ++r)
    for (int c = b.left; c <= b.right; ++c) b.cells.push_back(At(r, c));
  return b;
}

void Screen::RestoreBlock(const Block& b) {
  const int width = b.right - b.left + 1;
  if (width <= 0 || b.bottom < b.top) return;
  std::size_t i = 0;
  for (int r = b.top; r <= b.bottom; ++r)
    for (int c = b.left; c <= b.right; ++c, ++i)
      if (i < b.cells.size() && OnScreen(r, c)) Ref(r, c) = b.cells[i];
  Touch();
}

}  // namespace mx
