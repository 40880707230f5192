#include "platform/screen.h"

#include <algorithm>

namespace mx {

Screen::Screen(ScreenSize size)
    : cols_(std::max(1, size.cols)),
      rows_(std::max(1, size.rows)),
      cells_(static_cast<std::size_t>(cols_ * rows_)),
      window_(Whole()) {}

Cell Screen::At(ScreenPos pos) const {
  if (!OnScreen(pos)) return {};
  return cells_[Index(pos)];
}

void Screen::WriteCell(ScreenPos pos, std::uint8_t ch, std::uint8_t attr) {
  if (!OnScreen(pos)) return;
  Ref(pos) = {ch, attr};
  Touch();
}

void Screen::WriteString(ScreenPos pos, std::string_view text, std::uint8_t attr) {
  if (pos.row < 1 || pos.row > rows_) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = pos.col + static_cast<int>(i);
    if (c > cols_) break;
    if (c >= 1) Ref({pos.row, c}) = {static_cast<std::uint8_t>(text[i]), attr};
  }
  Touch();
}

std::string Screen::ReadText(ScreenPos pos, int len) const {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(At({pos.row, pos.col + i}).ch));
  return s;
}

ScreenRect Screen::Clipped(ScreenRect rect) const {
  return {{.row = std::max(rect.Top(), 1), .col = std::max(rect.Left(), 1)},
          {.row = std::min(rect.Bottom(), rows_), .col = std::min(rect.Right(), cols_)}};
}

void Screen::Fill(ScreenRect rect, std::uint8_t ch, std::uint8_t attr) {
  rect = Clipped(rect);
  for (int r = rect.Top(); r <= rect.Bottom(); ++r)
    for (int c = rect.Left(); c <= rect.Right(); ++c) Ref({r, c}) = {ch, attr};
  Touch();
}

void Screen::DrawFrame(ScreenRect rect, const FrameGlyphs& glyphs, std::uint8_t attr) {
  const int top = rect.Top(), left = rect.Left(), bottom = rect.Bottom(), right = rect.Right();
  for (int c = left + 1; c < right; ++c) {
    WriteCell({top, c}, glyphs.horizontal, attr);
    WriteCell({bottom, c}, glyphs.horizontal, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    WriteCell({r, left}, glyphs.vertical, attr);
    WriteCell({r, right}, glyphs.vertical, attr);
  }
  WriteCell(rect.topLeft, glyphs.topLeft, attr);
  WriteCell({top, right}, glyphs.topRight, attr);
  WriteCell({bottom, left}, glyphs.bottomLeft, attr);
  WriteCell(rect.bottomRight, glyphs.bottomRight, attr);
}

bool Screen::SetWindow(ScreenRect rect) {
  if (rect.Top() < 1 || rect.Left() < 1 || rect.Bottom() > rows_ || rect.Right() > cols_ ||
      rect.Top() > rect.Bottom() || rect.Left() > rect.Right())
    return false;
  window_ = rect;
  SetCursor(rect.topLeft);
  return true;
}

void Screen::SetCursor(ScreenPos pos) {
  cursor_ = {.row = std::clamp(pos.row, window_.Top(), window_.Bottom()),
             .col = std::clamp(pos.col, window_.Left(), window_.Right())};
  wrapPending_ = false;
  Touch();
}

void Screen::GotoXY(WindowPos pos) {
  SetCursor({.row = window_.Top() + pos.row - 1, .col = window_.Left() + pos.col - 1});
}

void Screen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  Touch();
}

void Screen::Write(std::uint8_t ch) {
  if (wrapPending_) {
    wrapPending_ = false;
    cursor_.col = window_.Left();
    LineFeed();
  }
  Ref(cursor_) = {ch, attr_};
  if (cursor_.col < window_.Right())
    ++cursor_.col;
  else
    wrapPending_ = true;
  Touch();
}

void Screen::Write(std::string_view text) {
  for (char c : text) Write(static_cast<std::uint8_t>(c));
}

void Screen::CarriageReturn() {
  cursor_.col = window_.Left();
  wrapPending_ = false;
  Touch();
}

void Screen::LineFeed() {
  wrapPending_ = false;
  if (cursor_.row < window_.Bottom())
    ++cursor_.row;
  else
    ScrollUp(1);
  Touch();
}

void Screen::Backspace() {
  wrapPending_ = false;
  if (cursor_.col > window_.Left()) --cursor_.col;
  Touch();
}

void Screen::ClearRows(int top, int bottom) {
  for (int r = top; r <= bottom; ++r)
    for (int c = window_.Left(); c <= window_.Right(); ++c) Ref({r, c}) = {' ', attr_};
}

void Screen::ClearWindow() {
  ClearRows(window_.Top(), window_.Bottom());
  SetCursor(window_.topLeft);
}

void Screen::ClearToEndOfLine() {
  for (int c = cursor_.col; c <= window_.Right(); ++c) Ref({cursor_.row, c}) = {' ', attr_};
  Touch();
}

void Screen::ClearToStartOfLine() {
  for (int c = window_.Left(); c <= cursor_.col; ++c) Ref({cursor_.row, c}) = {' ', attr_};
  Touch();
}

void Screen::ClearLine() {
  ClearRows(cursor_.row, cursor_.row);
  Touch();
}

void Screen::ClearToEndOfWindow() {
  ClearToEndOfLine();
  if (cursor_.row < window_.Bottom()) ClearRows(cursor_.row + 1, window_.Bottom());
  Touch();
}

void Screen::ClearToStartOfWindow() {
  ClearToStartOfLine();
  if (cursor_.row > window_.Top()) ClearRows(window_.Top(), cursor_.row - 1);
  Touch();
}

// Copies `count` window rows starting at row `from` to row `to`, inside the
// window's columns; overlapping moves are safe in either direction.
void Screen::MoveRows(int from, int to, int count) {
  // Whole row runs at once: scrolling is the most frequent screen change.
  const int width = window_.Width();
  auto copyRow = [this, width](int src, int dst) {
    const Cell* from = &Ref({src, window_.Left()});
    std::copy(from, from + width, &Ref({dst, window_.Left()}));
  };
  if (to < from) {
    for (int i = 0; i < count; ++i) copyRow(from + i, to + i);
  } else {
    for (int i = count - 1; i >= 0; --i) copyRow(from + i, to + i);
  }
}

void Screen::ScrollUp(int lines) {
  const int height = window_.Height();
  lines = std::clamp(lines, 0, height);
  if (lines == 0) return;
  MoveRows(window_.Top() + lines, window_.Top(), height - lines);
  ClearRows(window_.Bottom() - lines + 1, window_.Bottom());
  Touch();
}

void Screen::ScrollDown(int lines) {
  const int height = window_.Height();
  lines = std::clamp(lines, 0, height);
  if (lines == 0) return;
  MoveRows(window_.Top(), window_.Top() + lines, height - lines);
  ClearRows(window_.Top(), window_.Top() + lines - 1);
  Touch();
}

void Screen::InsertLines(int n) {
  const int below = window_.Bottom() - cursor_.row + 1;
  n = std::clamp(n, 0, below);
  if (n == 0) return;
  MoveRows(cursor_.row, cursor_.row + n, below - n);
  ClearRows(cursor_.row, cursor_.row + n - 1);
  cursor_.col = window_.Left();
  wrapPending_ = false;
  Touch();
}

void Screen::DeleteLines(int n) {
  const int below = window_.Bottom() - cursor_.row + 1;
  n = std::clamp(n, 0, below);
  if (n == 0) return;
  MoveRows(cursor_.row + n, cursor_.row, below - n);
  ClearRows(window_.Bottom() - n + 1, window_.Bottom());
  cursor_.col = window_.Left();
  wrapPending_ = false;
  Touch();
}

void Screen::InsertChars(int n) {
  const int right = window_.Right() - cursor_.col + 1;
  n = std::clamp(n, 0, right);
  for (int c = window_.Right(); c >= cursor_.col + n; --c) Ref({cursor_.row, c}) = Ref({cursor_.row, c - n});
  for (int c = cursor_.col; c < cursor_.col + n; ++c) Ref({cursor_.row, c}) = {' ', attr_};
  wrapPending_ = false;
  Touch();
}

void Screen::DeleteChars(int n) {
  const int right = window_.Right() - cursor_.col + 1;
  n = std::clamp(n, 0, right);
  for (int c = cursor_.col; c <= window_.Right() - n; ++c) Ref({cursor_.row, c}) = Ref({cursor_.row, c + n});
  for (int c = window_.Right() - n + 1; c <= window_.Right(); ++c) Ref({cursor_.row, c}) = {' ', attr_};
  wrapPending_ = false;
  Touch();
}

Screen::Block Screen::SaveBlock(ScreenRect rect) const {
  Block b{.rect = Clipped(rect), .cells = {}};
  for (int r = b.rect.Top(); r <= b.rect.Bottom(); ++r)
    for (int c = b.rect.Left(); c <= b.rect.Right(); ++c) b.cells.push_back(At({r, c}));
  return b;
}

void Screen::RestoreBlock(const Block& b) {
  if (b.rect.Width() <= 0 || b.rect.Height() <= 0) return;
  std::size_t i = 0;
  for (int r = b.rect.Top(); r <= b.rect.Bottom(); ++r)
    for (int c = b.rect.Left(); c <= b.rect.Right(); ++c, ++i)
      if (i < b.cells.size() && OnScreen({r, c})) Ref({r, c}) = b.cells[i];
  Touch();
}

}  // namespace mx
