// The fixed and the scrolling one-line field editors.
#include "mxconfig/widgets.h"

#include <algorithm>

#include "mxconfig/widgets_text.h"

namespace mx {

namespace {

// Characters a field takes: printable ones; control keys and keys without
// a character do nothing.
bool Typable(const Key& k) { return k.ch >= 32 && k.ch != 127; }

// Both editors: the fixed one is a scrolling one whose width is its length
// (it never scrolls), with an insert mode of its own.
void Edit(Ui& ui, ScreenPos at, int width, int maxLength, std::string& text, std::uint8_t editAttr,
          std::uint8_t restAttr, bool& insert, bool scrolls, bool digitsOnly = false) {
  Screen& s = ui.screen();
  const auto max = static_cast<std::size_t>(maxLength);
  s.SetCursorVisible(true);
  int pos = 1;
  int first = 1;
  for (;;) {
    const std::string_view shown =
        first - 1 < static_cast<int>(text.size()) ? std::string_view(text).substr(static_cast<std::size_t>(first - 1))
                                                   : std::string_view();
    s.WriteString(at, Fit(shown, static_cast<std::size_t>(width)), editAttr);
    s.SetCursor({.row = at.row, .col = at.col + pos - first});
    ui.WaitKey();
    const Key k = ui.lastKey;
    const int len = static_cast<int>(text.size());
    switch (k.scan) {
      case scan::kEsc:
      case scan::kEnter:
      case scan::kUp:
      case scan::kDown:
        first = 1;
        s.WriteString(at, Fit(text, static_cast<std::size_t>(width)), restAttr);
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
        if (!Typable(k) || (digitsOnly && (k.ch < '0' || k.ch > '9'))) break;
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

void RunFields(Ui& ui, int count, const std::function<void(int field)>& edit) {
  ui.painting = true;
  ui.lastKey = Key{13, scan::kEnter};
  int field = 0;
  for (;;) {
    edit(field);
    if (ui.painting) {
      if (field == count - 1) {
        ui.painting = false;
        ui.lastKey = Key{};
        field = 0;
      } else {
        ++field;
      }
      continue;
    }
    const std::uint8_t k = ui.lastKey.scan;
    if (k == scan::kEsc) break;
    if (k == scan::kEnter || k == scan::kDown) field = std::min(field + 1, count - 1);
    if (k == scan::kUp) field = std::max(field - 1, 0);
  }
}

void EditFixedField(Ui& ui, ScreenPos at, int maxLength, std::string& text, std::uint8_t editAttr,
                    std::uint8_t restAttr) {
  Edit(ui, at, maxLength, maxLength, text, editAttr, restAttr, ui.fixedInsert, false);
}

void EditNumberField(Ui& ui, ScreenPos at, int maxLength, std::string& text, std::uint8_t editAttr,
                     std::uint8_t restAttr) {
  Edit(ui, at, maxLength, maxLength, text, editAttr, restAttr, ui.fixedInsert, false, true);
}

void EditScrollingField(Ui& ui, ScreenPos at, int width, int maxLength, std::string& text, std::uint8_t editAttr,
                        std::uint8_t restAttr) {
  Edit(ui, at, width, maxLength, text, editAttr, restAttr, ui.scrollInsert, true);
}

}  // namespace mx
