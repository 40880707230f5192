#pragma once
// The sysop's local screen as an in-memory grid of text cells, the way a PC's
// colour text screen holds them: a CP437 character and a PC attribute per
// cell (bits 0-3 foreground, 4-6 background, 7 blink). Everything the door
// reads back from screen memory comes from here; a renderer shows it on a
// real terminal when there is one.
//
// Coordinates are 1-based, as on the PC. Cell, block and window calls take
// absolute screen positions; GotoXY/WhereX/WhereY are relative to the text
// window. Teletype output (Write) runs inside the window in the current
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

// A screen's size, rows first as in every (row, col) position; written with
// its names where it is not the default: ScreenSize{.rows = 24, .cols = 80}.
struct ScreenSize {
  int rows = 25;
  int cols = 80;
};

class Screen {
 public:
  static constexpr int kDefaultCols = ScreenSize{}.cols;
  static constexpr int kDefaultRows = ScreenSize{}.rows;

  explicit Screen(ScreenSize size = {});

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // Direct cell access (absolute, 1-based); positions off the screen are
  // ignored on write and read back as a blank in attribute 7.
  Cell At(int row, int col) const;
  void WriteCell(int row, int col, std::uint8_t ch, std::uint8_t attr);
  // Writes a run of characters in one attribute from (row, col), cut at the
  // right edge of the screen. Moves no cursor.
  void WriteString(int row, int col, std::string_view text, std::uint8_t attr);
  // The characters of `len` cells from (row, col) on one row.
  std::string ReadText(int row, int col, int len) const;
  // Fills a rectangle (absolute, inclusive) with one character and attribute.
  void Fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attr);

  // The text window (absolute, inclusive). Bad rectangles are refused.
  bool SetWindow(int top, int left, int bottom, int right);
  int WindowTop() const { return winTop_; }
  int WindowLeft() const { return winLeft_; }
  int WindowBottom() const { return winBottom_; }
  int WindowRight() const { return winRight_; }

  // Cursor, absolute and window-relative.
  int CursorRow() const { return curRow_; }
  int CursorCol() const { return curCol_; }
  void SetCursor(int row, int col);  // clamped to the window
  void GotoXY(int x, int y);          // column x, row y within the window
  int WhereX() const { return curCol_ - winLeft_ + 1; }
  int WhereY() const { return curRow_ - winTop_ + 1; }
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
    int top = 1, left = 1, bottom = 0, right = 0;
    std::vector<Cell> cells;
  };
  Block SaveBlock(int top, int left, int bottom, int right) const;
  void RestoreBlock(const Block& block);

  // Grows on every change of cells or cursor, so a renderer can skip work.
  std::uint64_t Generation() const { return generation_; }

 private:
  Cell& Ref(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]; }
  bool OnScreen(int row, int col) const { return row >= 1 && row <= rows_ && col >= 1 && col <= cols_; }
  void Touch() { ++generation_; }
  void MoveRows(int from, int to, int count);
  void ClearRows(int top, int bottom);

  int cols_;
  int rows_;
  std::vector<Cell> cells_;
  int winTop_ = 1, winLeft_ = 1, winBottom_, winRight_;
  int curRow_ = 1, curCol_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  std::uint8_t attr_ = 0x07;
  std::uint64_t generation_ = 0;
};

}  // namespace mx
