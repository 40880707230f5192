#pragma once
// The sysop's local screen as an in-memory grid of text cells, the way a PC's
// colour text screen holds them: a CP437 character and a PC attribute per
// cell (bits 0-3 foreground, 4-6 background, 7 blink). Everything the door
// reads back from screen memory comes from here; a renderer shows it on a
// real terminal when there is one.
//
// Positions are 1-based, as on the PC. Cell, block and window calls take
// absolute screen positions (ScreenPos, ScreenRect); GotoXY/WhereXY take a
// WindowPos, relative to the text window. Teletype output (Write) runs inside the window in the current
// attribute, scrolling the window at its bottom.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A screen's size, rows first as in every position; written with its
// names where it is not the default: ScreenSize{.rows = 24, .cols = 80}.
struct ScreenSize {
  int rows = 25;
  int cols = 80;
  bool operator==(const ScreenSize&) const = default;
};

// A cell's place on the screen, 1-based from the top left as on the PC,
// row first; written with its names where the values are not plainly a row
// and a column: ScreenPos{.row = 3, .col = 10}.
struct ScreenPos {
  int row = 1;
  int col = 1;
  bool operator==(const ScreenPos&) const = default;
};

// A place relative to the text window's top left (1, 1): what GotoXY takes
// and WhereXY gives, as the DOS text calls counted. A type of its own, so a
// window-relative place is never taken for an absolute one.
struct WindowPos {
  int row = 1;
  int col = 1;
  bool operator==(const WindowPos&) const = default;
};

// A rectangle of cells between two corners, both inclusive:
// ScreenRect{.topLeft = {.row = 5, .col = 10}, .bottomRight = {.row = 20, .col = 70}}.
struct ScreenRect {
  ScreenPos topLeft;
  ScreenPos bottomRight;
  constexpr int Top() const { return topLeft.row; }
  constexpr int Left() const { return topLeft.col; }
  constexpr int Bottom() const { return bottomRight.row; }
  constexpr int Right() const { return bottomRight.col; }
  constexpr int Width() const { return bottomRight.col - topLeft.col + 1; }
  constexpr int Height() const { return bottomRight.row - topLeft.row + 1; }
  bool operator==(const ScreenRect&) const = default;
};

// The characters of a frame drawn with Screen::DrawFrame.
struct FrameGlyphs {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight;
  std::uint8_t horizontal, vertical;
};

class Screen {
 public:
  static constexpr int kDefaultCols = ScreenSize{}.cols;
  static constexpr int kDefaultRows = ScreenSize{}.rows;

  explicit Screen(ScreenSize size = {});

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // The whole screen as a rectangle.
  ScreenRect Whole() const { return {{.row = 1, .col = 1}, {.row = rows_, .col = cols_}}; }
  // One whole row as a rectangle.
  ScreenRect WholeRow(int row) const { return {{.row = row, .col = 1}, {.row = row, .col = cols_}}; }

  // Direct cell access (absolute); positions off the screen are ignored on
  // write and read back as a blank in attribute 7.
  Cell At(ScreenPos pos) const;
  void WriteCell(ScreenPos pos, std::uint8_t ch, std::uint8_t attr);
  // Writes a run of characters in one attribute from `pos`, cut at the right
  // edge of the screen. Moves no cursor.
  void WriteString(ScreenPos pos, std::string_view text, std::uint8_t attr);
  // The characters of `len` cells from `pos` on one row.
  std::string ReadText(ScreenPos pos, int len) const;
  // Fills a rectangle (absolute, cut to the screen) with one character and attribute.
  void Fill(ScreenRect rect, std::uint8_t ch, std::uint8_t attr);
  // A frame on the rectangle's edge; its inside is left as it is.
  void DrawFrame(ScreenRect rect, const FrameGlyphs& glyphs, std::uint8_t attr);

  // The text window (absolute). Bad rectangles are refused.
  bool SetWindow(ScreenRect rect);
  ScreenRect Window() const { return window_; }

  // Cursor, absolute and window-relative.
  ScreenPos Cursor() const { return cursor_; }
  void SetCursor(ScreenPos pos);  // clamped to the window
  void GotoXY(WindowPos pos);
  WindowPos WhereXY() const {
    return {.row = cursor_.row - window_.Top() + 1, .col = cursor_.col - window_.Left() + 1};
  }
  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible);

  // Attribute of teletype output.
  std::uint8_t Attr() const { return attr_; }
  void SetAttr(std::uint8_t attr) { attr_ = attr; }

  // Teletype output inside the window: the character is written at the
  // cursor, which moves right. Reaching the right edge leaves the cursor
  // there until the next character (as terminals do), so a full-width line
  // followed by CR LF makes no blank line. No control characters are
  // interpreted here: every byte is a glyph.
  void Write(std::uint8_t ch);
  void Write(std::string_view text);
  void CarriageReturn();
  void LineFeed();  // next row of the window, scrolling at its bottom
  void NewLine() {
    CarriageReturn();
    LineFeed();
  }
  void Backspace();  // one column left, never past the window's left edge

  // Clearing and scrolling, in the current attribute, within the window.
  void ClearWindow();      // and cursor to the window's top left
  void ClearToEndOfLine();  // from the cursor to the window's right edge
  void ClearToStartOfLine();
  void ClearLine();
  void ClearToEndOfWindow();
  void ClearToStartOfWindow();
  void ScrollUp(int lines = 1);    // window content moves up, blank rows at the bottom
  void ScrollDown(int lines = 1);  // window content moves down, blank rows at the top
  void InsertLines(int n);  // at the cursor row, within the window
  void DeleteLines(int n);
  void InsertChars(int n);  // at the cursor, within the window row
  void DeleteChars(int n);

  // A saved rectangle of cells (absolute, inclusive) and its restore.
  struct Block {
    ScreenRect rect{{.row = 1, .col = 1}, {.row = 0, .col = 0}};
    std::vector<Cell> cells;
  };
  Block SaveBlock(ScreenRect rect) const;
  void RestoreBlock(const Block& block);

  // Grows on every change of cells or cursor, so a renderer can skip work.
  std::uint64_t Generation() const { return generation_; }

 private:
  Cell& Ref(ScreenPos pos) { return cells_[Index(pos)]; }
  std::size_t Index(ScreenPos pos) const { return static_cast<std::size_t>((pos.row - 1) * cols_ + pos.col - 1); }
  bool OnScreen(ScreenPos pos) const { return pos.row >= 1 && pos.row <= rows_ && pos.col >= 1 && pos.col <= cols_; }
  ScreenRect Clipped(ScreenRect rect) const;
  void Touch() { ++generation_; }
  void MoveRows(int from, int to, int count);
  void ClearRows(int top, int bottom);

  int cols_;
  int rows_;
  std::vector<Cell> cells_;
  ScreenRect window_;
  ScreenPos cursor_;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  std::uint8_t attr_ = 0x07;
  std::uint64_t generation_ = 0;
};

}  // namespace mx
