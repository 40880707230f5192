#include "mxconfig/widgets.h"

#include <algorithm>
#include <fstream>

namespace mx {

namespace {

std::string Fit(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// Characters a field takes: printable ones; control keys and keys without
// a character do nothing.
bool Typable(const Key& k) { return k.ch >= 32 && k.ch != 127; }

}  // namespace

void StatusLine(Ui& ui, std::string_view text) { ui.screen().WriteString(25, 1, Fit(text, 80), 0x74); }

void MessageBox(Ui& ui, std::string_view text) {
  Screen& s = ui.screen();
  // The window is text + 4 columns wide and starts half the spare room in.
  const std::size_t fits = static_cast<std::size_t>(std::max(0, s.Cols() - 6));
  text = text.substr(0, std::min<std::size_t>(fits, 80));
  const int len = static_cast<int>(text.size());
  const int left = std::max(1, (s.Cols() - len) / 2);
  const int top = s.Rows() / 2;
  ScreenWindow box(s, left, top, left + len + 3, top + 2, 0x31, " Press any key ");
  s.WriteString(top + 1, left + 2, text, 0x3F);
  if (auto k = ui.WaitKeyFor(kMessageBoxWaitMs)) {
    // A painting pass steers by the last key; a key that only closes a box
    // must not change it.
    if (!ui.painting) ui.lastKey = *k;
  }
}

namespace {

// Both editors: the fixed one is a scrolling one whose width is its length
// (it never scrolls), with an insert mode of its own.
void Edit(Ui& ui, int col, int row, int width, int maxLength, std::string& text, std::uint8_t editAttr,
          std::uint8_t restAttr, bool& insert, bool scrolls) {
  Screen& s = ui.screen();
  const auto max = static_cast<std::size_t>(maxLength);
  s.SetCursorVisible(true);
  int pos = 1;
  int first = 1;
  for (;;) {
    const std::string_view shown =
        first - 1 < static_cast<int>(text.size()) ? std::string_view(text).substr(static_cast<std::size_t>(first - 1))
                                                   : std::string_view();
    s.WriteString(row, col, Fit(shown, static_cast<std::size_t>(width)), editAttr);
    s.SetCursor(row, col + pos - first);
    ui.WaitKey();
    const Key k = ui.lastKey;
    const int len = static_cast<int>(text.size());
    switch (k.scan) {
      case scan::kEsc:
      case scan::kEnter:
      case scan::kUp:
      case scan::kDown:
        first = 1;
        s.WriteString(row, col, Fit(text, static_cast<std::size_t>(width)), restAttr);
        s.SetCursorVisible(false);
        return;
      case scan::kLeft: --pos; break;
      case scan::kRight: ++pos; break;
      case scan::kHome:
        pos = 1;
        first = 1;
        break;
      case scan::kEnd:
        pos = len + 1;
        if (scrolls && len > width) first = len - width + 1;
        break;
      case scan::kDel:
        if (pos <= len) text.erase(static_cast<std::size_t>(pos - 1), 1);
        break;
      case scan::kBackspace:
        if (pos > 1) {
          --pos;
          text.erase(static_cast<std::size_t>(pos - 1), 1);
        }
        break;
      case scan::kIns: insert = !insert; break;
      case scan::kF1: ShowHelp(ui); break;
      default:
        if (!Typable(k)) break;
        if (!insert && pos <= len) text.erase(static_cast<std::size_t>(pos - 1), 1);
        text.insert(static_cast<std::size_t>(pos - 1), 1, static_cast<char>(k.ch));
        if (pos < maxLength) ++pos;
        if (text.size() > max) text.resize(max);
        break;
    }
    const int n = static_cast<int>(text.size());
    pos = std::clamp(pos, 1, n + 1);
    if (scrolls) {
      if (pos > width && first <= n - width + 1 && k.scan != scan::kBackspace && k.scan != scan::kLeft &&
          pos - first == width)
        ++first;
      if (pos < first) --first;
    }
  }
}

}  // namespace

void EditFixedField(Ui& ui, int col, int row, int maxLength, std::string& text, std::uint8_t editAttr,
                    std::uint8_t restAttr) {
  Edit(ui, col, row, maxLength, maxLength, text, editAttr, restAttr, ui.fixedInsert, false);
}

void EditScrollingField(Ui& ui, int col, int row, int width, int maxLength, std::string& text,
                        std::uint8_t editAttr, std::uint8_t restAttr) {
  Edit(ui, col, row, width, maxLength, text, editAttr, restAttr, ui.scrollInsert, true);
}

PickList::PickList(Ui& ui, int left, int top, int right, int bottom, std::uint8_t windowAttr,
                   std::uint8_t cursorAttr, std::string_view title)
    : ui_(ui), window_(ui.screen(), left, top, right, bottom, windowAttr, title), cursorAttr_(cursorAttr) {}

void PickList::Add(std::string item) {
  longest_ = std::max(longest_, item.size());
  items_.push_back(std::move(item));
}

void PickList::Draw(bool allowMarks) {
  const int count = static_cast<int>(items_.size());
  const int rows = ShownRows();
  current = count == 0 ? 0 : std::clamp(current, 0, count - 1);
  while (top_ + rows - 1 < current) ++top_;
  while (current < top_) --top_;
  Screen& s = ui_.screen();
  for (int i = 0; i < rows; ++i) {
    const int item = top_ + i;
    std::string line;
    if (item < count) {
      if (allowMarks) line = marks.Contains(item) ? std::string("(\x07) ") : std::string("( ) ");
      const std::string& text = items_[static_cast<std::size_t>(item)];
      if (static_cast<std::size_t>(firstColumn_ - 1) < text.size())
        line += text.substr(static_cast<std::size_t>(firstColumn_ - 1));
    }
    const bool here = item == current && item < count;
    s.WriteString(window_.top() + i + 1, window_.left() + 2, Fit(line, static_cast<std::size_t>(ShownWidth())),
                  here ? cursorAttr_ : window_.attr());
  }
}

int PickList::Run(bool allowMarks) {
  if (current > 0) --current;
  ui_.painting = false;
  firstColumn_ = 1;
  top_ = 0;
  const int count = static_cast<int>(items_.size());
  for (;;) {
    Draw(allowMarks);
    ui_.WaitKey();
    switch (ui_.lastKey.scan) {
      case scan::kUp: --current; break;
      case scan::kDown: ++current; break;
      case scan::kPgUp: current -= ShownRows(); break;
      case scan::kPgDn: current += ShownRows(); break;
      case scan::kHome: current = 0; break;
      case scan::kEnd: current = count; break;
      case scan::kLeft: firstColumn_ = std::max(1, firstColumn_ - 1); break;
      case scan::kRight:
        if (longest_ > static_cast<std::size_t>(firstColumn_)) ++firstColumn_;
        break;
      case scan::kSpace:
        if (allowMarks && count > 0) marks.Set(current, !marks.Contains(current));
        break;
      case scan::kF1:
        if (!ui_.helpShowing) ShowHelp(ui_);
        break;
      case scan::kEnter:
      case scan::kIns:
      case scan::kDel:
        current += 1;
        return current;
      case scan::kEsc:
        current = 0;
        return 0;
      default: break;
    }
  }
}

int ChoiceDialog(Ui& ui, std::string_view question, std::string_view first, std::string_view second) {
  PickList list(ui, 2, 5, static_cast<int>(question.size()) + 6, 8, 0x1F, 0x3F,
                " " + std::string(question) + " ");
  list.Add(std::string(first.substr(0, 40)));
  list.Add(std::string(second.substr(0, 40)));
  return list.Run(false);
}

void ShowHelp(Ui& ui) {
  std::ifstream in(ui.HelpPath(), std::ios::binary);
  if (!in) {
    MessageBox(ui, "Cannot find help file: " + ui.helpFile);
    return;
  }
  ui.helpShowing = true;
  struct Clear {
    Ui& ui;
    ~Clear() { ui.helpShowing = false; }
  } clear{ui};
  PickList list(ui, 1, 4, 80, 25, 0x5E, 0x5F, " HELP ");
  bool showing = ui.helpTopic.empty();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    if (!showing && line.find(ui.helpTopic) != std::string::npos) showing = true;
    if (!showing) continue;
    if (!line.empty() && line.front() == '$') break;
    list.Add(line);
  }
  in.close();
  list.Run(false);
}

}  // namespace mx
